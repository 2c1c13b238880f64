/*
 * Cuts each face of a mesh into triangles and builds a new mesh from them, leaving the input
 * untouched. A serial pass first works out where each face's corners and triangles begin, which
 * lets the parallel pass fill two shared maps without locks. One map leads from new corners to old
 * corners, the other from triangles to faces. The vertex ids and the per-face and per-corner
 * variables are then gathered through these maps, while the vertices keep their numbering.
 */
#include "VorcelScene/MeshAlgo.h"

#include "MeshTopology.h"
#include "PolygonTriangulator.h"
#include "VectorDataAlgo.h"

#include "Vorcel/Exception.h"

#include "tbb/blocked_range.h"
#include "tbb/parallel_for.h"

using namespace Vorcel;
using namespace Imath;

namespace VorcelScene
{

MeshPrimitivePtr MeshAlgo::triangulate( const MeshPrimitive *mesh )
{
	if( !mesh )
	{
		throw InvalidArgumentException( "MeshAlgo::triangulate : No mesh given." );
	}
	// Everything below indexes by the topology and the variables' sizes unchecked.
	Detail::MeshTopology::validate( mesh, "MeshAlgo::triangulate" );

	const std::vector<int> &verticesPerFace = mesh->verticesPerFace()->readable();
	const std::vector<int> &vertexIds = mesh->vertexIds()->readable();
	const size_t numFaces = verticesPerFace.size();

	std::vector<size_t> faceStart( numFaces );
	std::vector<size_t> triangleStart( numFaces );
	size_t numCorners = 0;
	size_t numTriangles = 0;
	// A face of n corners yields n - 2 triangles; validation has refused faces under 3 corners, so
	// the difference is at least 1. Faces of 4, 3 and 5 corners give faceStart 0, 4, 7,
	// triangleStart 0, 2, 3 and 6 triangles in all.
	for( size_t f = 0; f < numFaces; ++f )
	{
		faceStart[f] = numCorners;
		triangleStart[f] = numTriangles;
		numCorners += verticesPerFace[f];
		numTriangles += verticesPerFace[f] - 2;
	}

	// Positions decide how concave faces are cut. Indexed "P" is expanded first so
	// that the triangulator can address it by vertex id.
	ConstV3fVectorDataPtr points;
	const auto pIt = mesh->variables.find( "P" );
	if( pIt != mesh->variables.end() && pIt->second.interpolation == PrimitiveVariable::Vertex )
	{
		if( pIt->second.indices )
		{
			points = runTimeCast<V3fVectorData>( pIt->second.expandedData() );
		}
		else
		{
			points = runTimeCast<const V3fVectorData>( pIt->second.data.get() );
		}
	}
	// A null address is allowed: the triangulator then cuts every face as a fan from its first
	// corner.
	const V3f *pointsAddress = points ? points->readable().data() : nullptr;

	// For every new corner the old corner it came from, and for every triangle its face.
	std::vector<int> cornerMap( numTriangles * 3 );
	std::vector<int> faceMap( numTriangles );
	tbb::parallel_for(
		tbb::blocked_range<size_t>( 0, numFaces, 1 << 12 ),
		[&]( const tbb::blocked_range<size_t> &range )
		{
			// Made per range because it keeps scratch buffers between faces, which threads must
			// not share.
			Detail::PolygonTriangulator triangulator;
			std::vector<int> triangles;
			for( size_t f = range.begin(); f != range.end(); ++f )
			{
				const int n = verticesPerFace[f];
				triangles.resize( 3 * ( n - 2 ) );
				triangulator.triangulate( pointsAddress, vertexIds.data() + faceStart[f], n, triangles.data() );
				int *corners = cornerMap.data() + 3 * triangleStart[f];
				for( int i = 0; i < 3 * ( n - 2 ); ++i )
				{
					// The triangulator answers in corners of the face, 0 to n - 1. For a quad
					// starting at corner 4, the cut 0 1 2, 0 2 3 becomes 4 5 6, 4 6 7.
					corners[i] = int( faceStart[f] ) + triangles[i];
				}
				std::fill( faceMap.begin() + triangleStart[f], faceMap.begin() + triangleStart[f] + n - 2, int( f ) );
			}
		}
	);

	MeshPrimitivePtr result = new MeshPrimitive;
	Detail::MeshTopology::adopt(
		result.get(),
		new IntVectorData( std::vector<int>( numTriangles, 3 ) ),
		Detail::gatherTyped( mesh->vertexIds(), cornerMap.data(), cornerMap.size() ),
		mesh->variableSize( PrimitiveVariable::Vertex ),
		mesh->interpolation()
	);

	for( const auto &v : mesh->variables )
	{
		const PrimitiveVariable &variable = v.second;
		if( variable.data && variable.interpolation == PrimitiveVariable::Uniform )
		{
			result->variables[v.first] = Detail::remapVariable( variable, PrimitiveVariable::Uniform, faceMap, /* copyIndexedData = */ true );
		}
		else if( variable.data && variable.interpolation == PrimitiveVariable::FaceVarying )
		{
			result->variables[v.first] = Detail::remapVariable( variable, PrimitiveVariable::FaceVarying, cornerMap, /* copyIndexedData = */ true );
		}
		else
		{
			// Per vertex and constant values do not depend on the faces.
			result->variables[v.first] = PrimitiveVariable( variable, /* deepCopy = */ true );
		}
	}

	return result;
}

} // namespace VorcelScene
