/*
 * Keeps a set of shaders by handle, plus the handle of the one that is the network's output.
 * Entries go in through `setShader()`, which refuses null, or through `copy()`, which duplicates
 * existing entries; the comparing, hashing and measuring loops therefore dereference them
 * unchecked. The output is stored as a plain handle and looked up on demand, so it may be set
 * before its shader is added.
 */
#include "VorcelScene/ShaderNetwork.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

using namespace Vorcel;
using namespace VorcelScene;

VORCEL_DEFINE_RUNTIMETYPED( ShaderNetwork )

struct ShaderNetwork::MemberData
{
	ShaderMap shaders;
	InternedString output;
};

ShaderNetwork::ShaderNetwork()
	:	m_data( new MemberData )
{
}

ShaderNetwork::ShaderNetwork( const ShaderMap &shaders, const InternedString &output )
	:	m_data( new MemberData )
{
	for( const auto &s : shaders )
	{
		// Going through `setShader()` applies the null check to each entry, and a null one makes
		// the construction throw.
		setShader( s.first, s.second );
	}
	m_data->output = output;
}

ShaderNetwork::~ShaderNetwork()
{
}

void ShaderNetwork::setShader( const InternedString &handle, ConstShaderPtr shader )
{
	if( !shader )
	{
		throw InvalidArgumentException( boost::str( boost::format( "ShaderNetwork::setShader : null shader for handle \"%s\"." ) % handle.string() ) );
	}
	// Replaces the shader already under this handle, if there is one. The network shares the
	// object with the caller rather than copying it.
	m_data->shaders[handle] = shader;
}

const Shader *ShaderNetwork::getShader( const InternedString &handle ) const
{
	const ShaderMap::const_iterator it = m_data->shaders.find( handle );
	return it != m_data->shaders.end() ? it->second.get() : nullptr;
}

void ShaderNetwork::removeShader( const InternedString &handle )
{
	// An unknown handle is ignored. The output handle is left as it is, so removing the output's
	// shader makes `outputShader()` return null until that handle is filled again.
	m_data->shaders.erase( handle );
}

const ShaderNetwork::ShaderMap &ShaderNetwork::shaders() const
{
	return m_data->shaders;
}

void ShaderNetwork::setOutput( const InternedString &handle )
{
	m_data->output = handle;
}

const InternedString &ShaderNetwork::getOutput() const
{
	return m_data->output;
}

const Shader *ShaderNetwork::outputShader() const
{
	return getShader( m_data->output );
}

ObjectPtr ShaderNetwork::copy() const
{
	ShaderNetworkPtr result = new ShaderNetwork;
	for( const auto &s : m_data->shaders )
	{
		// Each shader is copied too, so the two networks share none.
		result->m_data->shaders[s.first] = boost::static_pointer_cast<const Shader>( s.second->copy() );
	}
	result->m_data->output = m_data->output;
	return result;
}

bool ShaderNetwork::isEqualTo( const Object *other ) const
{
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	const MemberData &o = *static_cast<const ShaderNetwork *>( other )->m_data;
	// Equal sizes let the loop below advance both iterators while testing just one against its
	// end.
	if( m_data->output != o.output || m_data->shaders.size() != o.shaders.size() )
	{
		return false;
	}
	for( ShaderMap::const_iterator a = m_data->shaders.begin(), b = o.shaders.begin(); a != m_data->shaders.end(); ++a, ++b )
	{
		if( a->first != b->first || !a->second->isEqualTo( b->second.get() ) )
		{
			return false;
		}
	}
	return true;
}

void ShaderNetwork::hash( MurmurHash &h ) const
{
	Object::hash( h );
	h.append( uint64_t( m_data->shaders.size() ) );
	for( const auto &s : m_data->shaders )
	{
		h.append( s.first );
		s.second->hash( h );
	}
	// Networks with the same shaders but different outputs must hash differently, as `isEqualTo()`
	// tells them apart.
	h.append( m_data->output );
}

size_t ShaderNetwork::memoryUsage() const
{
	size_t result = Object::memoryUsage() + sizeof( MemberData );
	// A shader stored under two handles is counted twice.
	for( const auto &s : m_data->shaders )
	{
		// A map node: the value and the tree's three links and colour.
		result += sizeof( ShaderMap::value_type ) + 4 * sizeof( void * ) + s.second->memoryUsage();
	}
	return result;
}
