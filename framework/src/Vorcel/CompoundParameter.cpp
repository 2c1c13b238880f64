/*
 * Groups child parameters so that they are read, set and checked as one CompoundObject keyed by
 * child name. The compound stores no value of its own: setting hands each member to its child, and
 * getting builds a new CompoundObject from the children's current values. Validation runs through
 * the children too, so a refusal deep in a nested compound surfaces with the member names leading
 * to it.
 */
#include "Vorcel/CompoundParameter.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( CompoundParameter )

struct CompoundParameter::MemberData
{
	// Both containers hold the same children: the map for lookup by name, the vector for the order
	// in which they were added.
	ParameterMap parameters;
	ParameterVector ordered;
};

CompoundParameter::CompoundParameter( const std::string &name, const std::string &description, const ParameterVector &members )
	:	Parameter( name, description, new CompoundObject() ), m_data( new MemberData )
{
	for( const auto &p : members )
	{
		addParameter( p );
	}
}

CompoundParameter::~CompoundParameter()
{
}

void CompoundParameter::addParameter( ParameterPtr parameter )
{
	if( !parameter )
	{
		throw InvalidArgumentException( "Parameter \"" + name() + "\" cannot take a null child parameter." );
	}
	// For a duplicate name emplace() changes nothing, so the throw comes before either container
	// is touched.
	if( !m_data->parameters.emplace( parameter->internedName(), parameter ).second )
	{
		throw InvalidArgumentException( "Parameter \"" + name() + "\" already has a child parameter \"" + parameter->name() + "\"." );
	}
	m_data->ordered.push_back( parameter );
}

const CompoundParameter::ParameterMap &CompoundParameter::parameters() const
{
	return m_data->parameters;
}

const CompoundParameter::ParameterVector &CompoundParameter::orderedParameters() const
{
	return m_data->ordered;
}

ConstObjectPtr CompoundParameter::defaultValue() const
{
	CompoundObjectPtr result = new CompoundObject();
	for( const auto &p : m_data->ordered )
	{
		ConstObjectPtr d = p->defaultValue();
		// Copied because the new compound holds its members as non-const, and editing them must
		// not reach the child's own default.
		result->members()[p->internedName()] = d ? d->copy() : nullptr;
	}
	return result;
}

// Members may be left out, and their children then keep their present values; valueValid() is
// stricter and wants a member for each child.
void CompoundParameter::setValue( ObjectPtr value )
{
	const CompoundObject *compound = runTimeCast<const CompoundObject>( value.get() );
	if( !compound )
	{
		throw InvalidArgumentException(
			"Parameter \"" + name() + "\" takes a CompoundObject, not " + ( value ? value->typeName() : "null" ) + "."
		);
	}

	// Every member is checked before any child changes, so a refusal leaves all as it was.
	for( const auto &member : compound->members() )
	{
		if( !m_data->parameters.count( member.first ) )
		{
			throw InvalidArgumentException( "Parameter \"" + name() + "\" has no child parameter \"" + member.first.string() + "\"." );
		}
	}
	for( const auto &member : compound->members() )
	{
		// The loop above has shown that the key exists; otherwise operator[] would insert a null
		// parameter here.
		m_data->parameters[member.first]->setValue( member.second );
	}
}

ObjectPtr CompoundParameter::getValue()
{
	CompoundObjectPtr result = new CompoundObject();
	for( const auto &p : m_data->ordered )
	{
		result->members()[p->internedName()] = p->getValue();
	}
	return result;
}

ObjectPtr CompoundParameter::getValidatedValue()
{
	CompoundObjectPtr result = new CompoundObject();
	for( const auto &p : m_data->ordered )
	{
		// Each child checks its own value, so the first invalid one throws and the message names
		// that child, not this compound.
		result->members()[p->internedName()] = p->getValidatedValue();
	}
	return result;
}

bool CompoundParameter::valueValid( const Object *value, std::string *reason ) const
{
	if( !value )
	{
		return Parameter::valueValid( value, reason );
	}

	const CompoundObject *compound = runTimeCast<const CompoundObject>( value );
	if( !compound )
	{
		if( reason )
		{
			*reason = std::string( "Value is of type " ) + value->typeName() + ", not CompoundObject.";
		}
		return false;
	}

	for( const auto &p : m_data->ordered )
	{
		auto it = compound->members().find( p->internedName() );
		if( it == compound->members().end() )
		{
			if( reason )
			{
				*reason = "Member \"" + p->name() + "\" is missing.";
			}
			return false;
		}
		std::string childReason;
		// Nested reasons chain up, as in: Member "a": Member "b": Value is null.
		if( !p->valueValid( it->second.get(), &childReason ) )
		{
			if( reason )
			{
				*reason = "Member \"" + p->name() + "\": " + childReason;
			}
			return false;
		}
	}

	// The loop over the children cannot notice surplus members, so these are looked for
	// separately.
	for( const auto &member : compound->members() )
	{
		if( !m_data->parameters.count( member.first ) )
		{
			if( reason )
			{
				*reason = "Member \"" + member.first.string() + "\" has no parameter.";
			}
			return false;
		}
	}

	return Parameter::valueValid( value, reason );
}
