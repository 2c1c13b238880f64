/*
 * Base for converters that take their input object through a single "src" parameter, restricted to
 * the type given.
 */
#include "Vorcel/FromCoreConverter.h"

#include "Vorcel/CompoundParameter.h"
#include "Vorcel/ObjectParameter.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( FromCoreConverter )

FromCoreConverter::FromCoreConverter( const std::string &description, TypeId supportedType )
	:	Converter( description ),
		m_srcParameter( new ObjectParameter( "src", "The object to be converted.", nullptr, supportedType ) )
{
	parameters()->addParameter( m_srcParameter );
}

FromCoreConverter::~FromCoreConverter()
{
}

ObjectParameter *FromCoreConverter::srcParameter()
{
	return m_srcParameter.get();
}

const ObjectParameter *FromCoreConverter::srcParameter() const
{
	return m_srcParameter.get();
}
