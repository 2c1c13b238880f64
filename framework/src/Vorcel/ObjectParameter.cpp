/*
 * A parameter that accepts objects of one or more listed types. The type test comes first, and a
 * value that passes it, or a null one, goes on to Parameter::valueValid() for the null and preset
 * checks.
 */
#include "Vorcel/ObjectParameter.h"

#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( ObjectParameter )

namespace
{

// Unregistered ids still read as something in a message.
std::string typeDisplayName( TypeId type )
{
	const char *name = RunTimeTyped::typeNameFromTypeId( type );
	return name && *name ? std::string( name ) : std::to_string( int( type ) );
}

} // namespace

ObjectParameter::ObjectParameter( const std::string &name, const std::string &description, ObjectPtr defaultValue, TypeId type, const PresetsContainer &presets, bool presetsOnly )
	:	ObjectParameter( name, description, defaultValue, TypeIdList{ type }, presets, presetsOnly )
{
}

// The default is not checked against the types here; a mismatch shows when the value is validated.
ObjectParameter::ObjectParameter( const std::string &name, const std::string &description, ObjectPtr defaultValue, const TypeIdList &types, const PresetsContainer &presets, bool presetsOnly )
	:	Parameter( name, description, defaultValue, presets, presetsOnly ), m_validTypes( types )
{
	if( m_validTypes.empty() )
	{
		throw InvalidArgumentException( "ObjectParameter \"" + name + "\" needs at least one accepted type." );
	}
}

ObjectParameter::~ObjectParameter()
{
}

const ObjectParameter::TypeIdList &ObjectParameter::validTypes() const
{
	return m_validTypes;
}

bool ObjectParameter::valueValid( const Object *value, std::string *reason ) const
{
	if( !value )
	{
		return Parameter::valueValid( value, reason );
	}

	for( TypeId type : m_validTypes )
	{
		if( value->isInstanceOf( type ) )
		{
			// A matching type is not enough, as the base may still limit the value to the presets.
			return Parameter::valueValid( value, reason );
		}
	}

	if( reason )
	{
		std::string expected;
		for( size_t i = 0; i < m_validTypes.size(); ++i )
		{
			if( i )
			{
				// Puts " or " before the last name and commas before the others: three types read
				// as "A, B or C".
				expected += i + 1 == m_validTypes.size() ? " or " : ", ";
			}
			expected += typeDisplayName( m_validTypes[i] );
		}
		*reason = std::string( "Value is of type " ) + value->typeName() + ", not " + expected + ".";
	}
	return false;
}
