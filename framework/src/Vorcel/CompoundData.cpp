#include "Vorcel/CompoundData.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( CompoundData )

void Detail::DataValue<CompoundDataMap>::hash( MurmurHash &h, const CompoundDataMap &v )
{
	h.append( uint64_t( v.size() ) );
	for( const auto &member : v )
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

size_t Detail::DataValue<CompoundDataMap>::memory( const CompoundDataMap &v )
{
	size_t result = 0;
	for( const auto &member : v )
	{
		// A map node: the key and value and the tree's links and colour.
		result += sizeof( CompoundDataMap::value_type ) + 4 * sizeof( void * );
		if( member.second )
		{
			result += member.second->memoryUsage();
		}
	}
	return result;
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
	CompoundDataMap &members = result->writable();
	for( const auto &member : m_data )
	{
		members.emplace_hint(
			members.end(), member.first,
			member.second ? boost::static_pointer_cast<Data>( member.second->copy() ) : DataPtr()
		);
	}
	return result;
}

bool CompoundData::isEqualTo( const Object *other ) const
{
	if( !Data::isEqualTo( other ) )
	{
		return false;
	}
	const CompoundDataMap &otherMembers = static_cast<const CompoundData *>( other )->m_data;
	if( otherMembers.size() != m_data.size() )
	{
		return false;
	}
	for( auto a = m_data.begin(), b = otherMembers.begin(); a != m_data.end(); ++a, ++b )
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
