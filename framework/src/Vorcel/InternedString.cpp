#include "Vorcel/InternedString.h"

#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <unordered_set>

using namespace Vorcel;

namespace
{

// A plain set under a reader-writer lock: TBB's concurrent set (2021.8) hands
// racing inserts of one text different elements, which breaks identity.
// The nodes of an unordered_set never move, so element addresses stay valid
// through rehashing.
struct StringSet
{
	std::shared_mutex mutex;
	std::unordered_set<std::string> strings;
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
	StringSet &s = stringSet();
	std::string key( value, length );
	{
		std::shared_lock<std::shared_mutex> lock( s.mutex );
		auto it = s.strings.find( key );
		if( it != s.strings.end() )
		{
			return &*it;
		}
	}
	// insert() keeps the first copy if another thread got here in between.
	std::unique_lock<std::shared_mutex> lock( s.mutex );
	return &*s.strings.insert( std::move( key ) ).first;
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
	StringSet &s = stringSet();
	std::shared_lock<std::shared_mutex> lock( s.mutex );
	return s.strings.size();
}

std::ostream &Vorcel::operator<<( std::ostream &o, const InternedString &s )
{
	return o << s.string();
}
