#ifndef VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H

#include "FlatState.h"
#include "GLTestFixture.h"
#include "RenderTarget.h"

#include "VorcelGL/MeshPrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include <vector>

namespace VorcelGLTest
{

/// The size of `primitiveTarget`.
const int g_primitiveTargetSize = 64;

/// The target primitives are drawn into on their own: 64 x 64 pixels viewing x and y from -1 to 1
/// (or through the projection given) with +y up, depth tested, under a hostile host whose state
/// is checked afterwards, as is the state the passes change.
inline RenderTarget primitiveTarget( const Imath::M44f &projection = RenderTarget::orthographic( -1, 1, -1, 1 ) )
{
	return RenderTarget( g_primitiveTargetSize, projection, RenderTarget::DepthTested, RenderTarget::HostileHost );
}

/// Two triangles covering the rectangle x0..x1, y0..y1 at height z, facing +z.
inline std::vector<Imath::V3f> rectangleTriangles( float x0, float y0, float x1, float y1, float z = 0 )
{
	return {
		Imath::V3f( x0, y0, z ), Imath::V3f( x1, y0, z ), Imath::V3f( x1, y1, z ),
		Imath::V3f( x0, y0, z ), Imath::V3f( x1, y1, z ), Imath::V3f( x0, y1, z )
	};
}

/// A mesh of the rectangle as two face-varying triangles.
inline VorcelGL::MeshPrimitivePtr rectangleMesh( float x0, float y0, float x1, float y1, float z = 0 )
{
	VorcelGL::MeshPrimitivePtr mesh = new VorcelGL::MeshPrimitive( 2 );
	mesh->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( rectangleTriangles( x0, y0, x1, y1, z ) )
	) );
	return mesh;
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H
