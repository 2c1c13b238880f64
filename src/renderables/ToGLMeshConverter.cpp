#include "VorcelGL/ToGLMeshConverter.h"

#include "PrimitiveVariableHandOver.h"

#include "VorcelScene/FaceVaryingPromotionOp.h"
#include "VorcelScene/MeshAlgo.h"
#include "VorcelScene/MeshNormalsOp.h"

#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include <map>
#include <string>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLMeshConverter )

ToGLConverter::ConverterDescription<ToGLMeshConverter> ToGLMeshConverter::g_description;

ToGLMeshConverter::ToGLMeshConverter( VorcelScene::ConstMeshPrimitivePtr toConvert )
	:	ToGLConverter( "Converts VorcelScene::MeshPrimitive objects to VorcelGL::MeshPrimitive objects.", VorcelScene::MeshPrimitive::staticTypeId() )
{
	srcParameter()->setValue( boost::const_pointer_cast<VorcelScene::MeshPrimitive>( toConvert ) );
}

ToGLMeshConverter::~ToGLMeshConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLMeshConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	// Checked on the source, so that a mesh without positions is refused before it is copied.
	Detail::requireVertexPositions( static_cast<const VorcelScene::MeshPrimitive &>( *src ) );

	// Everything below changes the mesh, so it works on a copy: the source may be shared.
	VorcelScene::MeshPrimitivePtr mesh = boost::static_pointer_cast<VorcelScene::MeshPrimitive>( src->copy() );

	// Any "N" at all is the caller's choice of normals, whatever its interpolation or data.
	if( mesh->variables.find( "N" ) == mesh->variables.end() )
	{
		VorcelScene::MeshNormalsOpPtr normalsOp = new VorcelScene::MeshNormalsOp;
		normalsOp->inputParameter()->setValue( mesh );
		normalsOp->copyParameter()->setTypedValue( false );
		normalsOp->interpolationParameter()->setTypedValue(
			mesh->interpolation() == "linear" ? VorcelScene::PrimitiveVariable::Uniform : VorcelScene::PrimitiveVariable::Vertex
		);
		normalsOp->operate();
	}

	VorcelScene::MeshPrimitivePtr triangles = VorcelScene::MeshAlgo::triangulate( mesh.get() );
	mesh = nullptr;

	// The promotion spreads the values at the vertices over the corners; kept, they are the
	// values of the mesh primitive's distinct vertices.
	std::map<std::string, Vorcel::ConstDataPtr> vertexValues;
	for( const auto &variable : triangles->variables )
	{
		const VorcelScene::PrimitiveVariable &v = variable.second;
		if( v.data && !v.indices && ( v.interpolation == VorcelScene::PrimitiveVariable::Vertex || v.interpolation == VorcelScene::PrimitiveVariable::Varying ) )
		{
			vertexValues[variable.first] = v.data;
		}
	}

	VorcelScene::FaceVaryingPromotionOpPtr promotionOp = new VorcelScene::FaceVaryingPromotionOp;
	promotionOp->inputParameter()->setValue( triangles );
	promotionOp->copyParameter()->setTypedValue( false );
	promotionOp->operate();

	MeshPrimitivePtr result = new MeshPrimitive( static_cast<unsigned int>( triangles->numFaces() ) );
	// The triangle mesh is ours alone and goes when we return, so its arrays need no copying.
	result->keepGivenData( true );
	result->startFromMeshVertices( triangles->vertexIds()->readable(), vertexValues );
	Detail::handOverPrimitiveVariables( triangles->variables, result.get(), "ToGLMeshConverter" );
	result->keepGivenData( false );
	return result;
}
