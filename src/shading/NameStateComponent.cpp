#include "VorcelGL/NameStateComponent.h"

#include "VorcelGL/Selector.h"

#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"

#include "boost/format.hpp"
#include "boost/multi_index/member.hpp"
#include "boost/multi_index/ordered_index.hpp"
#include "boost/multi_index/tag.hpp"
#include "boost/multi_index_container.hpp"

#include "tbb/spin_rw_mutex.h"

#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

using namespace VorcelGL;

struct NameStateComponent::Entry
{
	Vorcel::InternedString name;
	GLuint glName;
};

namespace
{

struct ByName
{
};

struct ByGLName
{
};

} // namespace

struct NameStateComponent::NameMap : public boost::multi_index_container<
	Entry,
	boost::multi_index::indexed_by<
		boost::multi_index::ordered_unique<
			boost::multi_index::tag<ByName>,
			boost::multi_index::member<Entry, Vorcel::InternedString, &Entry::name>
		>,
		boost::multi_index::ordered_unique<
			boost::multi_index::tag<ByGLName>,
			boost::multi_index::member<Entry, GLuint, &Entry::glName>
		>
	>
>
{
};

struct NameStateComponent::NameMapMutex : public tbb::spin_rw_mutex
{
};

/// The entries by their text, for the lookups that find a name already entered, which are nearly
/// all of them: sharded by the text's hash, so that threads naming at once neither queue on one
/// lock nor intern the text first. An entry goes in only once it is in the table, and neither
/// entries nor their texts ever move, so a view of the text keys the entry.
struct NameStateComponent::NameIndex
{
	static const size_t shardCount = 64;

	struct alignas( 64 ) Shard
	{
		std::shared_mutex mutex;
		std::unordered_map<std::string_view, const Entry *> entries;
	};

	Shard &shard( std::string_view name )
	{
		// The high bits pick the shard: the maps index by the low ones.
		return shards[( std::hash<std::string_view>()( name ) >> 16 ) % shardCount];
	}

	Shard shards[shardCount];
};

// In this order at load: the type, then the table and its lock, then the registration of the
// component with its creator, which enters the type again.
VORCEL_DEFINE_RUNTIMETYPED( NameStateComponent )

NameStateComponent::NameMap NameStateComponent::g_nameMap;
NameStateComponent::NameMapMutex NameStateComponent::g_nameMapMutex;
NameStateComponent::NameIndex NameStateComponent::g_nameIndex;

const StateComponent::Description<NameStateComponent> NameStateComponent::g_description;

namespace VorcelGL
{

template<>
StateComponentPtr StateComponent::Description<NameStateComponent>::creator()
{
	return new NameStateComponent( "unnamed" );
}

} // namespace VorcelGL

NameStateComponent::NameStateComponent( const std::string &name )
	:	m_entry( &iteratorFromName( name, true ) )
{
}

NameStateComponent::~NameStateComponent()
{
}

const std::string &NameStateComponent::name() const
{
	return m_entry->name.string();
}

GLuint NameStateComponent::glName() const
{
	return m_entry->glName;
}

void NameStateComponent::bind() const
{
	if( Selector *selector = Selector::currentSelector() )
	{
		selector->loadName( m_entry->glName );
	}
}

const std::string &NameStateComponent::nameFromGLName( GLuint glName )
{
	tbb::spin_rw_mutex::scoped_lock lock( g_nameMapMutex, /* write = */ false );
	const auto &byGLName = g_nameMap.get<ByGLName>();
	const auto it = byGLName.find( glName );
	if( it == byGLName.end() )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "NameStateComponent::nameFromGLName : Invalid glName (%1%)" ) % glName )
		);
	}
	return it->name.string();
}

GLuint NameStateComponent::glNameFromName( const std::string &name, bool createIfMissing )
{
	return iteratorFromName( name, createIfMissing ).glName;
}

const NameStateComponent::Entry &NameStateComponent::iteratorFromName( const std::string &name, bool createIfMissing )
{
	NameIndex::Shard &shard = g_nameIndex.shard( name );
	{
		std::shared_lock<std::shared_mutex> lock( shard.mutex );
		const auto it = shard.entries.find( name );
		if( it != shard.entries.end() )
		{
			return *it->second;
		}
	}

	const Vorcel::InternedString internedName( name );

	// Every exit, thrown or not, releases the lock in the mode it is held in.
	tbb::spin_rw_mutex::scoped_lock lock( g_nameMapMutex, /* write = */ false );
	const auto &byName = g_nameMap.get<ByName>();
	const auto it = byName.find( internedName );
	if( it != byName.end() )
	{
		return *it;
	}

	if( !createIfMissing )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "NameStateComponent::iteratorFromName : Invalid name (%1%)" ) % name )
		);
	}

	// The upgrade may let another writer in first, which may enter this very name. The size is
	// read under the writer lock, and the name index refuses a second entry and hands back the
	// first, so each name gets one GL name and the GL names stay 1 to the number of entries.
	lock.upgrade_to_writer();
	const Entry &entry = *g_nameMap.insert( Entry{ internedName, GLuint( g_nameMap.size() + 1 ) } ).first;
	{
		std::unique_lock<std::shared_mutex> shardLock( shard.mutex );
		shard.entries.emplace( std::string_view( entry.name.string() ), &entry );
	}
	return entry;
}
