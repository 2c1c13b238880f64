#include "Vorcel/InternedString.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

using namespace Vorcel;

namespace
{

// Plain maps under reader-writer locks, one of each per shard of the hashes: TBB's concurrent set
// (2021.8) hands racing inserts of one text different elements, which breaks identity, and one
// lock for every string has threads that only read queue on its cache line. A text is looked up
// by a view of it, so that a hit copies nothing; each text lives in a string of its own that
// never moves, which its key views.
struct alignas( 64 ) Shard
{
	std::shared_mutex mutex;
	std::unordered_map<std::string_view, std::unique_ptr<const std::string>> strings;
};

const size_t g_shards = 64;

struct StringSet
{
	Shard shards[g_shards];
};

// Never destroyed: interned strings made by static initialisers are used until
// the process ends, destructors included.
StringSet &stringSet()
{
	static StringSet *s = new StringSet;
	return *s;
}

} // namespace

const std::string *InternedString::internedString( const char *value, size_t length )
{
	const std::string_view key( value, length );
	// The high bits pick the shard: the maps index by the low ones.
	const size_t hash = std::hash<std::string_view>()( key );
	Shard &shard = stringSet().shards[( hash >> 16 ) % g_shards];
	{
		std::shared_lock<std::shared_mutex> lock( shard.mutex );
		auto it = shard.strings.find( key );
		if( it != shard.strings.end() )
		{
			return it->second.get();
		}
	}
	std::unique_lock<std::shared_mutex> lock( shard.mutex );
	// Another thread may have entered the text in between: the first copy stays.
	auto it = shard.strings.find( key );
	if( it != shard.strings.end() )
	{
		return it->second.get();
	}
	std::unique_ptr<const std::string> text( new std::string( key ) );
	const std::string *result = text.get();
	shard.strings.emplace( std::string_view( *result ), std::move( text ) );
	return result;
}

InternedString::InternedString()
{
	static const std::string *empty = internedString( "", 0 );
	m_value = empty;
}

InternedString::InternedString( const char *value )
	:	m_value( internedString( value ? value : "", value ? std::char_traits<char>::length( value ) : 0 ) )
{
}

InternedString::InternedString( const std::string &value )
	:	m_value( internedString( value.c_str(), value.size() ) )
{
}

InternedString::InternedString( const char *value, size_t length )
	:	m_value( internedString( value ? value : "", value ? length : 0 ) )
{
}

size_t InternedString::numUniqueStrings()
{
	size_t result = 0;
	for( Shard &shard : stringSet().shards )
	{
		std::shared_lock<std::shared_mutex> lock( shard.mutex );
		result += shard.strings.size();
	}
	return result;
}

std::ostream &Vorcel::operator<<( std::ostream &o, const InternedString &s )
{
	return o << s.string();
}
