#include "Vorcel/CompoundObject.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( CompoundObject )

CompoundObject::CompoundObject()
{
}

CompoundObject::~CompoundObject()
{
}

ObjectPtr CompoundObject::copy() const
{
	CompoundObjectPtr result = new CompoundObject;
	for( const auto &member : m_members )
	{
		result->m_members.emplace_hint( result->m_members.end(), member.first, member.second ? member.second->copy() : ObjectPtr() );
	}
	return result;
}

bool CompoundObject::isEqualTo( const Object *other ) const
{
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	const ObjectMap &otherMembers = static_cast<const CompoundObject *>( other )->m_members;
	if( otherMembers.size() != m_members.size() )
	{
		return false;
	}
	for( auto a = m_members.begin(), b = otherMembers.begin(); a != m_members.end(); ++a, ++b )
	{
		if( a->first != b->first )
		{
			return false;
		}
		if( a->second != b->second && ( !a->second || !a->second->isEqualTo( b->second.get() ) ) )
		{
			return false;
		}
	}
	return true;
}

void CompoundObject::hash( MurmurHash &h ) const
{
	Object::hash( h );
	h.append( uint64_t( m_members.size() ) );
	for( const auto &member : m_members )
	{
		h.append( member.first );
		if( member.second )
		{
			member.second->hash( h );
		}
		else
		{
			h.append( int( InvalidTypeId ) );
		}
	}
}

size_t CompoundObject::memoryUsage() const
{
	size_t result = sizeof( CompoundObject );
	for( const auto &member : m_members )
	{
		result += sizeof( ObjectMap::value_type ) + 4 * sizeof( void * );
		if( member.second )
		{
			result += member.second->memoryUsage();
		}
	}
	return result;
}
