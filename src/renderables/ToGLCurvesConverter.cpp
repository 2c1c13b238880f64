#include "VorcelGL/ToGLCurvesConverter.h"

#include "PrimitiveVariableHandOver.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLCurvesConverter )

ToGLConverter::ConverterDescription<ToGLCurvesConverter> ToGLCurvesConverter::g_description;

namespace
{

// A Constant float under the name, or null; indexed data throws from the lookup.
const Vorcel::FloatData *constantFloat( const VorcelScene::CurvesPrimitive &curves, const char *name )
{
	return curves.variableData<Vorcel::FloatData>( name, VorcelScene::PrimitiveVariable::Constant );
}

} // namespace

ToGLCurvesConverter::ToGLCurvesConverter( VorcelScene::ConstCurvesPrimitivePtr toConvert )
	:	ToGLConverter( "Converts VorcelScene::CurvesPrimitive objects to VorcelGL::CurvesPrimitiveObjects.", VorcelScene::CurvesPrimitive::staticTypeId() )
{
	srcParameter()->setValue( boost::const_pointer_cast<VorcelScene::CurvesPrimitive>( toConvert ) );
}

ToGLCurvesConverter::~ToGLCurvesConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLCurvesConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	const VorcelScene::CurvesPrimitive &curves = static_cast<const VorcelScene::CurvesPrimitive &>( *src );
	const size_t numPoints = Detail::requireVertexPositions( curves ).readable().size();
	// What the vertex counts claim, added up in 64 bits.
	const size_t numVertices = curves.variableSize( VorcelScene::PrimitiveVariable::Vertex );

	float width = 1.0f;
	if( const Vorcel::FloatData *w = constantFloat( curves, "width" ) )
	{
		width = w->readable();
	}
	else if( const Vorcel::FloatData *w = constantFloat( curves, "constantwidth" ) )
	{
		width = w->readable();
	}

	CurvesPrimitivePtr result = new CurvesPrimitive( curves.basis(), curves.periodic(), curves.verticesPerCurve(), width );

	Detail::forEachVariableWithData( curves.variables, "ToGLCurvesConverter", [&]( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) {
		switch( primVar.interpolation )
		{
			case VorcelScene::PrimitiveVariable::Constant :
			case VorcelScene::PrimitiveVariable::Vertex :
				result->addPrimitiveVariable( name, primVar );
				break;
			case VorcelScene::PrimitiveVariable::Uniform :
			{
				// The counts are claims, and nothing else bounds them: one count of 2^31 - 1 over ten
				// points would have the expansion allocate gigabytes. The GL curves draw only as far
				// as the points go, but take no vertex variable short of the claims, so an expansion
				// over more vertices than there are points is never made.
				if( numVertices > numPoints )
				{
					Vorcel::msg(
						Vorcel::Msg::Warning, "ToGLCurvesConverter",
						boost::format( "Primitive variable \"%s\" is ignored: the vertex counts claim %d vertices, but \"P\" has %d." ) % name % numVertices % numPoints
					);
					break;
				}
				Vorcel::DataPtr expanded = primVar.expandedData();
				ToVertexConverter converter( curves.verticesPerCurve()->readable(), numVertices, 1 );
				Vorcel::DataPtr vertexData = Vorcel::despatchTypedData<ToVertexConverter, Vorcel::TypeTraits::IsVectorTypedData>(
					expanded.get(), converter
				);
				if( vertexData )
				{
					result->addPrimitiveVariable( name, VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, vertexData ) );
				}
				break;
			}
			default :
				// Per-segment and per-face values have no place on the GL curves' vertices.
				break;
		}
	} );

	return result;
}
