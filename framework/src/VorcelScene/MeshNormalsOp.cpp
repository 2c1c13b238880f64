/*
 * Computes normals for a mesh and stores them as its variable "N", either one per face or one
 * smooth normal per vertex. Face normals come first in both cases; the Uniform mode stores them
 * and stops. The Vertex mode goes on to measure the angle of every face corner, adds each face's
 * normal to its vertices weighted by that angle, and scales the sums to unit length. Both modes
 * need a valid topology and a per-vertex "P", and throw before changing the mesh when either is
 * missing.
 */
#include "VorcelScene/MeshNormalsOp.h"

#include "MeshTopology.h"
#include "PolygonTriangulator.h"

#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"

#include "tbb/blocked_range.h"
#include "tbb/parallel_for.h"

#include <cmath>

using namespace Vorcel;
using namespace Imath;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( MeshNormalsOp )

namespace
{

const size_t g_grainSize = 1 << 12;

// Gives zero for a zero vector instead of dividing by its length, so degenerate faces and unused
// vertices end up with a zero normal.
inline V3f unit( const V3f &v )
{
	const float length = v.length();
	return length > 0.0f ? v / length : V3f( 0.0f );
}

/// The angle between two edges, robust for angles near 0 and 180 degrees where
/// the arc cosine of a dot product loses its precision.
inline float angleBetween( const V3f &a, const V3f &b )
{
	// The cross product's length carries the sine and the dot product the cosine, both scaled by
	// the two edge lengths, so the edges need no normalising: (1,0,0) and (0,2,0) give atan2( 2, 0
	// ), a right angle. An edge of no length gives atan2( 0, 0 ), which is 0, so such a corner
	// adds nothing.
	return std::atan2( a.cross( b ).length(), a.dot( b ) );
}

} // namespace

MeshNormalsOp::MeshNormalsOp()
	:	ModifyOp(
			"Adds normals to a mesh, one per face or one per vertex.",
			new ObjectParameter( "input", "The mesh to add normals to.", new MeshPrimitive, MeshPrimitive::staticTypeId() )
		),
		m_interpolationParameter(
			new IntParameter(
				"interpolation", "Uniform for a normal per face, Vertex for smooth normals per vertex.",
				PrimitiveVariable::Vertex,
				{ { "Uniform", PrimitiveVariable::Uniform }, { "Vertex", PrimitiveVariable::Vertex } },
				/* presetsOnly = */ true
			)
		)
{
	parameters()->addParameter( m_interpolationParameter );
}

MeshNormalsOp::~MeshNormalsOp()
{
}

IntParameter *MeshNormalsOp::interpolationParameter()
{
	return m_interpolationParameter.get();
}

const IntParameter *MeshNormalsOp::interpolationParameter() const
{
	return m_interpolationParameter.get();
}

void MeshNormalsOp::modify( Object *object, const CompoundObject *operands )
{
	MeshPrimitive *mesh = runTimeCast<MeshPrimitive>( object );
	if( !mesh )
	{
		throw InvalidArgumentException( "MeshNormalsOp : The input is not a MeshPrimitive." );
	}
	Detail::MeshTopology::validate( mesh, "MeshNormalsOp" );

	const auto pIt = mesh->variables.find( "P" );
	ConstV3fVectorDataPtr pData;
	if( pIt != mesh->variables.end() && pIt->second.interpolation == PrimitiveVariable::Vertex )
	{
		// Vertex ids address the positions directly below, so indexed data is expanded to one
		// value per vertex first.
		pData = pIt->second.indices ?
			runTimeCast<V3fVectorData>( pIt->second.expandedData() ) :
			ConstV3fVectorDataPtr( runTimeCast<const V3fVectorData>( pIt->second.data.get() ) )
		;
	}
	if( !pData )
	{
		throw Exception( "MeshNormalsOp : The mesh needs \"P\" of type V3fVectorData and interpolation Vertex." );
	}

	const int interpolation = static_cast<const IntData *>( operands->member<IntData>( "interpolation", true ) )->readable();
	const std::vector<V3f> &points = pData->readable();
	const std::vector<int> &verticesPerFace = mesh->verticesPerFace()->readable();
	const std::vector<int> &vertexIds = mesh->vertexIds()->readable();
	const size_t numFaces = verticesPerFace.size();

	std::vector<size_t> faceStart( numFaces );
	size_t numCorners = 0;
	for( size_t f = 0; f < numFaces; ++f )
	{
		faceStart[f] = numCorners;
		numCorners += verticesPerFace[f];
	}

	V3fVectorDataPtr faceNormalsData = new V3fVectorData;
	faceNormalsData->setInterpretation( GeometricData::Normal );
	std::vector<V3f> &faceNormals = faceNormalsData->writable();
	faceNormals.resize( numFaces );
	tbb::parallel_for(
		tbb::blocked_range<size_t>( 0, numFaces, g_grainSize ),
		[&]( const tbb::blocked_range<size_t> &range )
		{
			for( size_t f = range.begin(); f != range.end(); ++f )
			{
				// Newell's sum runs over all edges of the face, so concave or slightly bent faces
				// also get a sensible normal. Its length grows with the face's area; unit()
				// removes that, so the area does not weigh in the vertex sums.
				faceNormals[f] = unit( Detail::newellNormal( points.data(), vertexIds.data() + faceStart[f], verticesPerFace[f] ) );
			}
		}
	);

	if( interpolation == PrimitiveVariable::Uniform )
	{
		mesh->variables["N"] = PrimitiveVariable( PrimitiveVariable::Uniform, faceNormalsData );
		return;
	}

	// Each corner's share: its face's normal times the face's angle there. The angles
	// are the costly part and independent, so they are found in parallel; summing
	// them into shared vertices is a cheap serial pass.
	std::vector<float> cornerAngles( numCorners );
	tbb::parallel_for(
		tbb::blocked_range<size_t>( 0, numFaces, g_grainSize ),
		[&]( const tbb::blocked_range<size_t> &range )
		{
			for( size_t f = range.begin(); f != range.end(); ++f )
			{
				const int n = verticesPerFace[f];
				const int *ids = vertexIds.data() + faceStart[f];
				for( int i = 0; i < n; ++i )
				{
					const V3f &p = points[ids[i]];
					// The modulo wraps round the face: in a quad, corner 0 has corner 3 before it
					// and corner 3 has corner 0 after it.
					const V3f toPrevious = points[ids[( i + n - 1 ) % n]] - p;
					const V3f toNext = points[ids[( i + 1 ) % n]] - p;
					cornerAngles[faceStart[f] + i] = angleBetween( toNext, toPrevious );
				}
			}
		}
	);

	V3fVectorDataPtr normalsData = new V3fVectorData;
	normalsData->setInterpretation( GeometricData::Normal );
	std::vector<V3f> &normals = normalsData->writable();
	// Sized by the mesh's vertex count rather than the highest id, so vertices that no face uses
	// keep a zero normal.
	normals.assign( mesh->variableSize( PrimitiveVariable::Vertex ), V3f( 0.0f ) );
	for( size_t f = 0; f < numFaces; ++f )
	{
		const V3f &faceNormal = faceNormals[f];
		for( size_t c = faceStart[f], e = faceStart[f] + verticesPerFace[f]; c < e; ++c )
		{
			normals[vertexIds[c]] += faceNormal * cornerAngles[c];
		}
	}
	tbb::parallel_for(
		tbb::blocked_range<size_t>( 0, normals.size(), g_grainSize ),
		[&]( const tbb::blocked_range<size_t> &range )
		{
			for( size_t i = range.begin(); i != range.end(); ++i )
			{
				normals[i] = unit( normals[i] );
			}
		}
	);

	mesh->variables["N"] = PrimitiveVariable( PrimitiveVariable::Vertex, normalsData );
}

} // namespace VorcelScene
