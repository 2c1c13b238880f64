/*
 * A named value with a default and optional presets. Setting stores whatever is given without a
 * check; getValidatedValue() is where a bad value is refused, by way of validate() and
 * valueValid(). Derived classes replace valueValid() to add their own rules and call this one for
 * the null and preset checks.
 */
#include "Vorcel/Parameter.h"

#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Parameter )

struct Parameter::MemberData
{
	// The constructor fills this struct by position, so the order of the fields must match it.
	InternedString name;
	std::string description;
	ObjectPtr defaultValue;
	ObjectPtr value;
	PresetsContainer presets;
	bool presetsOnly;
};

Parameter::Parameter( const std::string &name, const std::string &description, ObjectPtr defaultValue, const PresetsContainer &presets, bool presetsOnly )
	:	m_data( new MemberData{ name, description, defaultValue, defaultValue ? defaultValue->copy() : nullptr, presets, presetsOnly } )
{
}

Parameter::~Parameter()
{
}

const std::string &Parameter::name() const
{
	return m_data->name.string();
}

const InternedString &Parameter::internedName() const
{
	return m_data->name;
}

const std::string &Parameter::description() const
{
	return m_data->description;
}

ConstObjectPtr Parameter::defaultValue() const
{
	return m_data->defaultValue;
}

const Parameter::PresetsContainer &Parameter::presets() const
{
	return m_data->presets;
}

bool Parameter::presetsOnly() const
{
	return m_data->presetsOnly;
}

void Parameter::setPreset( const std::string &presetName )
{
	for( const auto &preset : m_data->presets )
	{
		if( preset.first == presetName )
		{
			// Copied so that later edits to the value cannot alter the stored preset.
			setValue( preset.second ? preset.second->copy() : nullptr );
			return;
		}
	}
	throw InvalidArgumentException( "Parameter \"" + name() + "\" has no preset \"" + presetName + "\"." );
}

// The first preset equal to the value wins; the result is empty when none matches or the value is
// null.
std::string Parameter::currentPresetName() const
{
	const ConstObjectPtr value = getValue();
	if( value )
	{
		for( const auto &preset : m_data->presets )
		{
			if( value->isEqualTo( preset.second.get() ) )
			{
				return preset.first;
			}
		}
	}
	return std::string();
}

void Parameter::setValue( ObjectPtr value )
{
	// The object is shared with the caller, not copied, so changes made through either pointer are
	// seen by both.
	m_data->value = value;
}

ObjectPtr Parameter::getValue()
{
	return m_data->value;
}

ConstObjectPtr Parameter::getValue() const
{
	// The virtual form builds the value for compounds; it changes nothing.
	return const_cast<Parameter *>( this )->getValue();
}

ObjectPtr Parameter::getValidatedValue()
{
	ObjectPtr value = getValue();
	validate( value.get() );
	return value;
}

ConstObjectPtr Parameter::getValidatedValue() const
{
	return const_cast<Parameter *>( this )->getValidatedValue();
}

bool Parameter::valueValid( const Object *value, std::string *reason ) const
{
	if( !value )
	{
		if( reason )
		{
			*reason = "Value is null.";
		}
		return false;
	}

	if( m_data->presetsOnly )
	{
		for( const auto &preset : m_data->presets )
		{
			// Compares by isEqualTo(), not by pointer, so the copy made by setPreset() still
			// counts as the preset.
			if( value->isEqualTo( preset.second.get() ) )
			{
				return true;
			}
		}
		if( reason )
		{
			*reason = "Value is not one of the presets.";
		}
		return false;
	}

	return true;
}

void Parameter::validate( const Object *value ) const
{
	std::string reason;
	if( !valueValid( value, &reason ) )
	{
		throw Exception( invalidValueMessage( reason ) );
	}
}

// A null "src" value gives: Invalid value for parameter "src". Value is null.
std::string Parameter::invalidValueMessage( const std::string &reason ) const
{
	return "Invalid value for parameter \"" + name() + "\". " + reason;
}
