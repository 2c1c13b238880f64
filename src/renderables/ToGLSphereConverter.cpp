#include "VorcelGL/ToGLSphereConverter.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/ObjectParameter.h"

#include "boost/format.hpp"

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
	const VorcelScene::SpherePrimitive &sphere = static_cast<const VorcelScene::SpherePrimitive &>( *src );

	SpherePrimitivePtr result = new SpherePrimitive( sphere.radius(), sphere.zMin(), sphere.zMax(), sphere.thetaMax() );
	for( const auto &variable : sphere.variables )
	{
		if( !variable.second.data )
		{
			Vorcel::msg( Vorcel::Msg::Warning, "ToGLSphereConverter", boost::format( "No data given for primvar \"%s\"" ) % variable.first );
			continue;
		}
		result->addPrimitiveVariable( variable.first, variable.second );
	}
	return result;
}
