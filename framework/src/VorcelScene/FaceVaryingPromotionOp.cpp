/*
 * Rewrites a mesh's variables in place so that each one varying over faces or vertices has a value
 * for every face corner. The topology is validated first because the index lists are used
 * unchecked afterwards. Each variable is then remapped through a list with one entry per corner:
 * its face for Uniform, its vertex for Vertex and Varying.
 */
#include "VorcelScene/FaceVaryingPromotionOp.h"

#include "MeshTopology.h"
#include "VectorDataAlgo.h"

#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"

#include "tbb/blocked_range.h"
#include "tbb/parallel_for.h"

using namespace Vorcel;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( FaceVaryingPromotionOp )

FaceVaryingPromotionOp::FaceVaryingPromotionOp()
	:	ModifyOp(
			"Makes every Uniform, Vertex and Varying variable of a mesh FaceVarying.",
			new ObjectParameter( "input", "The mesh whose variables are promoted.", new MeshPrimitive, MeshPrimitive::staticTypeId() )
		)
{
}

FaceVaryingPromotionOp::~FaceVaryingPromotionOp()
{
}

void FaceVaryingPromotionOp::modify( Object *object, const CompoundObject *operands )
{
	MeshPrimitive *mesh = runTimeCast<MeshPrimitive>( object );
	if( !mesh )
	{
		throw InvalidArgumentException( "FaceVaryingPromotionOp : The input is not a MeshPrimitive." );
	}
	Detail::MeshTopology::validate( mesh, "FaceVaryingPromotionOp" );

	const std::vector<int> &verticesPerFace = mesh->verticesPerFace()->readable();
	const std::vector<int> &vertexIds = mesh->vertexIds()->readable();

	// The face of every corner, made only when a Uniform variable needs it.
	std::vector<int> cornerFaces;
	// Built on the first call and reused by later Uniform variables. Faces of 4 and 3 corners give
	// 0, 0, 0, 0, 1, 1, 1. A mesh without corners gets the empty list.
	auto faceOfCorner = [&]() -> const std::vector<int> &
	{
		if( cornerFaces.empty() && !vertexIds.empty() )
		{
			std::vector<size_t> faceStart( verticesPerFace.size() );
			size_t numCorners = 0;
			for( size_t f = 0; f < verticesPerFace.size(); ++f )
			{
				// The running total is taken serially so that each face knows its own stretch of
				// cornerFaces. The stretches don't overlap, which lets the parallel tasks write
				// without locks.
				faceStart[f] = numCorners;
				numCorners += verticesPerFace[f];
			}
			cornerFaces.resize( numCorners );
			tbb::parallel_for(
				tbb::blocked_range<size_t>( 0, verticesPerFace.size(), 1 << 12 ),
				[&]( const tbb::blocked_range<size_t> &range )
				{
					for( size_t f = range.begin(); f != range.end(); ++f )
					{
						std::fill( cornerFaces.begin() + faceStart[f], cornerFaces.begin() + faceStart[f] + verticesPerFace[f], int( f ) );
					}
				}
			);
		}
		return cornerFaces;
	};

	for( auto &v : mesh->variables )
	{
		PrimitiveVariable &variable = v.second;
		if( !variable.data )
		{
			continue;
		}
		switch( variable.interpolation )
		{
			case PrimitiveVariable::Uniform :
				variable = Detail::remapVariable( variable, PrimitiveVariable::FaceVarying, faceOfCorner(), /* copyIndexedData = */ false );
				break;
			case PrimitiveVariable::Vertex :
			case PrimitiveVariable::Varying :
				// On a mesh both kinds hold one value per vertex, so vertexIds serves for either.
				variable = Detail::remapVariable( variable, PrimitiveVariable::FaceVarying, vertexIds, /* copyIndexedData = */ false );
				break;
			// Constant variables stay constant, and FaceVarying ones are already in the wanted
			// form.
			default :
				break;
		}
	}
}

} // namespace VorcelScene
