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

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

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
/// all of them. Threads naming at once would move a lock's cache line from core to core at every
/// lookup, so a lookup takes none and writes nothing: an open-addressed table whose slots are
/// filled once and never emptied, read with acquiring loads. Entries go in only under the writer
/// lock of the name table, once they are in it; a full table is copied into one twice its size,
/// which then replaces it, and the old one stays for whoever is still reading it (a reader that
/// misses there finds the name through the locked table). Entries and their texts never move, so
/// a view of the text keys the entry.
struct NameStateComponent::NameIndex
{

	NameIndex()
	{
		tables.emplace_back( new Table( 1024 ) );
		table.store( tables.back().get(), std::memory_order_release );
	}

	static size_t hash( std::string_view name )
	{
		return std::hash<std::string_view>()( name );
	}

	const Entry *find( std::string_view name, size_t nameHash ) const
	{
		const Table *t = table.load( std::memory_order_acquire );
		for( size_t i = nameHash & t->mask;; i = ( i + 1 ) & t->mask )
		{
			const Slot &slot = t->slots[i];
			const Entry *entry = slot.entry.load( std::memory_order_acquire );
			if( !entry )
			{
				return nullptr;
			}
			// Written before the entry was published.
			if( slot.hash.load( std::memory_order_relaxed ) == nameHash && entry->name.string() == name )
			{
				return entry;
			}
		}
	}

	/// Under the name table's writer lock, for an entry the index lacks.
	void insert( const Entry *entry )
	{
		const std::string_view name( entry->name.string() );
		Table *t = tables.back().get();
		// At most half full, so that a search soon meets an empty slot.
		if( 2 * ( count + 1 ) > t->mask + 1 )
		{
			tables.emplace_back( new Table( 2 * ( t->mask + 1 ) ) );
			Table *grown = tables.back().get();
			for( size_t i = 0; i <= t->mask; ++i )
			{
				if( const Entry *e = t->slots[i].entry.load( std::memory_order_relaxed ) )
				{
					place( *grown, e, t->slots[i].hash.load( std::memory_order_relaxed ) );
				}
			}
			table.store( grown, std::memory_order_release );
			t = grown;
		}
		place( *t, entry, hash( name ) );
		++count;
	}

	private :

		struct Slot
		{
			std::atomic<size_t> hash{ 0 };
			std::atomic<const Entry *> entry{ nullptr };
		};

		struct Table
		{
			explicit Table( size_t size )
				:	mask( size - 1 ), slots( new Slot[size] )
			{
			}

			const size_t mask;
			std::unique_ptr<Slot[]> slots;
		};

		static void place( Table &t, const Entry *entry, size_t nameHash )
		{
			size_t i = nameHash & t.mask;
			while( t.slots[i].entry.load( std::memory_order_relaxed ) )
			{
				i = ( i + 1 ) & t.mask;
			}
			t.slots[i].hash.store( nameHash, std::memory_order_relaxed );
			t.slots[i].entry.store( entry, std::memory_order_release );
		}

		std::atomic<const Table *> table{ nullptr };
		/// Every table made, the current one last; changed under the writer lock only.
		std::vector<std::unique_ptr<Table>> tables;
		size_t count = 0;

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
	const size_t nameHash = NameIndex::hash( name );
	if( const Entry *entry = g_nameIndex.find( name, nameHash ) )
	{
		return *entry;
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
	// read under the writer lock, and the name table refuses a second entry and hands back the
	// first, so each name gets one GL name and the GL names stay 1 to the number of entries.
	lock.upgrade_to_writer();
	const auto inserted = g_nameMap.insert( Entry{ internedName, GLuint( g_nameMap.size() + 1 ) } );
	if( inserted.second )
	{
		g_nameIndex.insert( &*inserted.first );
	}
	return *inserted.first;
}
