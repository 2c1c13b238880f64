/*
 * Keeps a map of named members as one data object, leaving the member-by-member work of hashing,
 * sizing, copying and comparing to the same Detail helpers that CompoundObject uses.
 */
#include "Vorcel/CompoundData.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( CompoundData )

void Detail::DataValue<CompoundDataMap>::hash( MurmurHash &h, const CompoundDataMap &v )
{
	Detail::hashMembers( h, v );
}

size_t Detail::DataValue<CompoundDataMap>::memory( const CompoundDataMap &v )
{
	return Detail::membersMemory( v );
}

CompoundData::CompoundData()
	:	TypedData<CompoundDataMap>( DerivedTag() )
{
}

CompoundData::CompoundData( const CompoundDataMap &members )
	:	TypedData<CompoundDataMap>( DerivedTag(), members )
{
}

CompoundData::~CompoundData()
{
}

ObjectPtr CompoundData::copy() const
{
	CompoundDataPtr result = new CompoundData;
	Detail::copyMembers( m_data, result->writable() );
	return result;
}

bool CompoundData::isEqualTo( const Object *other ) const
{
	// The static_cast below relies on this base check having matched the types first.
	if( !Data::isEqualTo( other ) )
	{
		return false;
	}
	return Detail::membersEqual( m_data, static_cast<const CompoundData *>( other )->m_data );
}
