/*
 * Keeps named objects in a map and copies, compares, hashes and sizes them through the shared
 * Detail member helpers.
 */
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
	Detail::copyMembers( m_members, result->m_members );
	return result;
}

bool CompoundObject::isEqualTo( const Object *other ) const
{
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	return Detail::membersEqual( m_members, static_cast<const CompoundObject *>( other )->m_members );
}

void CompoundObject::hash( MurmurHash &h ) const
{
	// The base adds the type id first, so the hash depends on the type as well as the members.
	Object::hash( h );
	Detail::hashMembers( h, m_members );
}

size_t CompoundObject::memoryUsage() const
{
	return sizeof( CompoundObject ) + Detail::membersMemory( m_members );
}
