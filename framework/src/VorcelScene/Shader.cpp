/*
 * Stores a shader's name, type and parameters in a private MemberData. Name and type are set at
 * construction, while the parameters can be edited in place through the non-const accessors.
 * Equality and hashing cover the same three fields, so a new field belongs in both, and in
 * `copy()`.
 */
#include "VorcelScene/Shader.h"

using namespace Vorcel;
using namespace VorcelScene;

VORCEL_DEFINE_RUNTIMETYPED( Shader )

struct Shader::MemberData
{
	std::string name;
	std::string type;
	CompoundDataPtr parameters;
};

Shader::Shader( const std::string &name, const std::string &type, const CompoundDataMap &parameters )
	:	m_data( new MemberData )
{
	m_data->name = name;
	m_data->type = type;
	// Creating the parameters here, even when the map is empty, lets the other methods dereference
	// them without a null check.
	m_data->parameters = new CompoundData( parameters );
}

Shader::~Shader()
{
}

const std::string &Shader::getName() const
{
	return m_data->name;
}

const std::string &Shader::getType() const
{
	return m_data->type;
}

// Edits made through this reference change the shader's hash and equality.
CompoundDataMap &Shader::parameters()
{
	return m_data->parameters->writable();
}

const CompoundDataMap &Shader::parameters() const
{
	return m_data->parameters->readable();
}

CompoundData *Shader::parametersData()
{
	return m_data->parameters.get();
}

const CompoundData *Shader::parametersData() const
{
	return m_data->parameters.get();
}

ObjectPtr Shader::copy() const
{
	ShaderPtr result = new Shader( m_data->name, m_data->type );
	// Replaces the empty parameters from the constructor with a deep copy, so editing one shader's
	// parameters leaves the other's alone.
	result->m_data->parameters = boost::static_pointer_cast<CompoundData>( m_data->parameters->copy() );
	return result;
}

bool Shader::isEqualTo( const Object *other ) const
{
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	// The cast relies on the base comparison above having passed.
	const MemberData &o = *static_cast<const Shader *>( other )->m_data;
	return m_data->name == o.name && m_data->type == o.type && m_data->parameters->isEqualTo( o.parameters.get() );
}

void Shader::hash( MurmurHash &h ) const
{
	Object::hash( h );
	h.append( m_data->name );
	h.append( m_data->type );
	m_data->parameters->hash( h );
}

size_t Shader::memoryUsage() const
{
	return Object::memoryUsage() + sizeof( MemberData ) + m_data->name.capacity() + m_data->type.capacity() + m_data->parameters->memoryUsage();
}
