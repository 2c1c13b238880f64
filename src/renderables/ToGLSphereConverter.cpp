/*
 * Builds a GL sphere from the four numbers that define the scene sphere, then hands the scene
 * sphere's primitive variables over to it.
 */
#include "VorcelGL/ToGLSphereConverter.h"

#include "PrimitiveVariableHandOver.h"

#include "Vorcel/ObjectParameter.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLSphereConverter )

ToGLConverter::ConverterDescription<ToGLSphereConverter> ToGLSphereConverter::g_description;

ToGLSphereConverter::ToGLSphereConverter( VorcelScene::ConstSpherePrimitivePtr toConvert )
	:	ToGLConverter( "Converts VorcelScene::SpherePrimitive objects to VorcelGL::SpherePrimitive objects.", VorcelScene::SpherePrimitive::staticTypeId() )
{
	srcParameter()->setValue( boost::const_pointer_cast<VorcelScene::SpherePrimitive>( toConvert ) );
}

ToGLSphereConverter::~ToGLSphereConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLSphereConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	// Unchecked, so src must be a non-null SpherePrimitive.
	const VorcelScene::SpherePrimitive &sphere = static_cast<const VorcelScene::SpherePrimitive &>( *src );

	// The shape comes wholly from these values, which is why no vertex positions are demanded
	// first. They are passed on as they are, with no range check here.
	SpherePrimitivePtr result = new SpherePrimitive( sphere.radius(), sphere.zMin(), sphere.zMax(), sphere.thetaMax() );
	Detail::handOverPrimitiveVariables( sphere.variables, result.get(), "ToGLSphereConverter" );
	return result;
}
