#ifndef VORCELGLTEST_FRAMEWORKCUBE_H
#define VORCELGLTEST_FRAMEWORKCUBE_H

#include "VorcelScene/MeshPrimitive.h"
#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathVec.h"

#include <vector>

namespace VorcelGLTest
{

/// A framework cube of the given half size about the origin: four vertices per face, so that its
/// Vertex normals are the faces' own.
inline VorcelScene::MeshPrimitivePtr frameworkCube( float h )
{
	const Imath::V3f axes[3] = { Imath::V3f( 1, 0, 0 ), Imath::V3f( 0, 1, 0 ), Imath::V3f( 0, 0, 1 ) };
	std::vector<Imath::V3f> p, n;
	std::vector<int> ids;
	for( int axis = 0; axis < 3; ++axis )
	{
		for( float sign : { -1.0f, 1.0f } )
		{
			const Imath::V3f normal = axes[axis] * sign;
			// Two edge directions whose cross product is the outward normal.
			const Imath::V3f u = axes[( axis + 1 ) % 3] * sign;
			const Imath::V3f v = axes[( axis + 2 ) % 3];
			for( const Imath::V2f &c : { Imath::V2f( -1, -1 ), Imath::V2f( 1, -1 ), Imath::V2f( 1, 1 ), Imath::V2f( -1, 1 ) } )
			{
				ids.push_back( static_cast<int>( p.size() ) );
				p.push_back( ( normal + u * c.x + v * c.y ) * h );
				n.push_back( normal );
			}
		}
	}
	VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( std::vector<int>( 6, 4 ) ), new Vorcel::IntVectorData( ids ), "linear", new Vorcel::V3fVectorData( p )
	);
	mesh->variables["N"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( n ) );
	return mesh;
}

} // namespace VorcelGLTest

#endif // VORCELGLTEST_FRAMEWORKCUBE_H
