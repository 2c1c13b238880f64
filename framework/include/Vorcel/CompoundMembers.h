#ifndef VORCEL_COMPOUNDMEMBERS_H
#define VORCEL_COMPOUNDMEMBERS_H

#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/MurmurHash.h"
#include "Vorcel/RunTimeTyped.h"
#include "Vorcel/TypeIds.h"

#include "boost/format.hpp"
#include "boost/intrusive_ptr.hpp"

#include <cstddef>
#include <cstdint>

namespace Vorcel
{

namespace Detail
{

// What CompoundData and CompoundObject do with their maps of named members, written once: `Map`
// maps InternedString names to intrusive pointers, any of which may be null.

/// The member of that name if it is a T; otherwise null, or with throwExceptions an Exception
/// naming the compound (`compoundName`) and what was wrong.
template<class T, class Map>
const T *compoundMember( const Map &members, const char *compoundName, const InternedString &name, bool throwExceptions )
{
	auto it = members.find( name );
	if( it == members.end() )
	{
		if( throwExceptions )
		{
			throw Exception( boost::str( boost::format( "%s has no child named \"%s\"." ) % compoundName % name.string() ) );
		}
		return nullptr;
	}
	const T *result = runTimeCast<T>( it->second.get() );
	if( !result && throwExceptions )
	{
		throw Exception( boost::str( boost::format( "%s child \"%s\" is not of type \"%s\"." ) % compoundName % name.string() % T::staticTypeName() ) );
	}
	return result;
}

/// Adds deep copies of the members of `from` to `to`.
template<class Map>
void copyMembers( const Map &from, Map &to )
{
	typedef typename Map::mapped_type Pointer;
	for( const auto &member : from )
	{
		to.emplace_hint(
			to.end(), member.first,
			member.second ? boost::static_pointer_cast<typename Pointer::element_type>( member.second->copy() ) : Pointer()
		);
	}
}

/// The same names in the same order, each pair of members the same object or equal by content.
template<class Map>
bool membersEqual( const Map &a, const Map &b )
{
	if( a.size() != b.size() )
	{
		return false;
	}
	for( auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j )
	{
		if( i->first != j->first )
		{
			return false;
		}
		if( i->second != j->second && ( !i->second || !i->second->isEqualTo( j->second.get() ) ) )
		{
			return false;
		}
	}
	return true;
}

/// The count, then the names and the members' own hashes in name order.
template<class Map>
void hashMembers( MurmurHash &h, const Map &members )
{
	h.append( uint64_t( members.size() ) );
	for( const auto &member : members )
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

/// The map's nodes and the members' own memory.
template<class Map>
size_t membersMemory( const Map &members )
{
	size_t result = 0;
	for( const auto &member : members )
	{
		// A map node: the key and value and the tree's links and colour.
		result += sizeof( typename Map::value_type ) + 4 * sizeof( void * );
		if( member.second )
		{
			result += member.second->memoryUsage();
		}
	}
	return result;
}

} // namespace Detail

} // namespace Vorcel

#endif // VORCEL_COMPOUNDMEMBERS_H
