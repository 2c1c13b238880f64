#ifndef VORCEL_LRUCACHEPOLICY_INL
#define VORCEL_LRUCACHEPOLICY_INL

#include "tbb/info.h"

#include <algorithm>
#include <thread>
#include <tuple>

namespace Vorcel
{

namespace LRUCachePolicy
{

//////////////////////////////////////////////////////////////////////////
// Item and Handle
//////////////////////////////////////////////////////////////////////////

template<typename Key, typename Entry, typename Hash>
Parallel<Key, Entry, Hash>::Item::Item( const Key &k )
	:	key( k ), entry(), mutex(), recentlyUsed( false )
{
}

template<typename Key, typename Entry, typename Hash>
Parallel<Key, Entry, Hash>::Handle::~Handle()
{
	release();
}

template<typename Key, typename Entry, typename Hash>
Entry &Parallel<Key, Entry, Hash>::Handle::entry() const
{
	return m_item->entry;
}

template<typename Key, typename Entry, typename Hash>
bool Parallel<Key, Entry, Hash>::Handle::isWriter() const
{
	return m_writer;
}

template<typename Key, typename Entry, typename Hash>
void Parallel<Key, Entry, Hash>::Handle::setRecentlyUsed()
{
	// Every hit lands here: look before storing, so that threads hitting the same item do not
	// keep taking its cache line from each other.
	if( !m_item->recentlyUsed.load( std::memory_order_relaxed ) )
	{
		m_item->recentlyUsed.store( true, std::memory_order_relaxed );
	}
}

template<typename Key, typename Entry, typename Hash>
void Parallel<Key, Entry, Hash>::Handle::release()
{
	if( !m_item )
	{
		return;
	}
	if( m_writer )
	{
		m_item->mutex.unlock();
	}
	else
	{
		m_item->mutex.unlock_shared();
	}
	m_item = nullptr;
	m_writer = false;
}

//////////////////////////////////////////////////////////////////////////
// Parallel
//////////////////////////////////////////////////////////////////////////

template<typename Key, typename Entry, typename Hash>
Parallel<Key, Entry, Hash>::Parallel( size_t binCount )
	:	m_serial( nextSerial() ), m_bins( std::max<size_t>( binCount, 1 ) ), m_sweepBin( 0 ), m_sweepCursor()
{
	// A hit costs a memory fetch for every item the look-up passes in its bucket, and a world of
	// many distinct objects reaches each item once, from memory: a sparse table passes few.
	for( Bin &bin : m_bins )
	{
		bin.items.max_load_factor( g_maxLoadFactor );
	}
}

template<typename Key, typename Entry, typename Hash>
Parallel<Key, Entry, Hash>::~Parallel()
{
}

template<typename Key, typename Entry, typename Hash>
size_t Parallel<Key, Entry, Hash>::defaultBinCount()
{
	const int concurrency = tbb::info::default_concurrency();
	return concurrency > 0 ? static_cast<size_t>( concurrency ) : 1;
}

template<typename Key, typename Entry, typename Hash>
size_t Parallel<Key, Entry, Hash>::binCount() const
{
	return m_bins.size();
}

template<typename Key, typename Entry, typename Hash>
bool Parallel<Key, Entry, Hash>::tryLock( const Item &item, bool inserted, Handle &handle )
{
	if( inserted )
	{
		// Nobody else can reach the item before the bin's write lock is let go.
		if( !item.mutex.try_lock() )
		{
			return false;
		}
		handle.m_item = &item;
		handle.m_writer = true;
		return true;
	}

	if( !item.mutex.try_lock_shared() )
	{
		return false;
	}
	if( !item.entry.empty() )
	{
		handle.m_item = &item;
		handle.m_writer = false;
		return true;
	}

	// An empty entry needs filling, so the item must be had as a writer. Upgrading in place would
	// wait for the other readers while this thread holds the bin lock, and one of them may be
	// about to fill the entry and use the same bin from its getter: let go and try for the write
	// lock instead.
	item.mutex.unlock_shared();
	if( !item.mutex.try_lock() )
	{
		return false;
	}
	handle.m_item = &item;
	handle.m_writer = true;
	return true;
}

template<typename Key, typename Entry, typename Hash>
uint64_t Parallel<Key, Entry, Hash>::nextSerial()
{
	static std::atomic<uint64_t> g_serial( 0 );
	return ++g_serial;
}

template<typename Key, typename Entry, typename Hash>
void Parallel<Key, Entry, Hash>::acquire( const Key &key, Handle &handle, Hint *hint )
{
	handle.release();
	const size_t binIndex = Hash()( key ) % m_bins.size();
	Bin &bin = m_bins[binIndex];
	while( true )
	{
		{
			tbb::spin_rw_mutex::scoped_lock binLock( bin.mutex, /* write = */ false );
			const Item *item = nullptr;
			bool inserted = false;
			if(
				hint && hint->item && hint->storage == m_serial && hint->bin == binIndex &&
				hint->removals == bin.removals && static_cast<const Item *>( hint->item )->key == key
			)
			{
				// Nothing has left the bin since the hint was given, so its item is still here.
				item = static_cast<const Item *>( hint->item );
			}
			else
			{
				ItemIterator it = bin.items.find( key );
				if( it == bin.items.end() )
				{
					// The upgrade may let go of the lock on the way, so another thread may have
					// inserted the key meanwhile: emplace then hands back its item.
					binLock.upgrade_to_writer();
					std::tie( it, inserted ) = bin.items.emplace( key );
				}
				item = &*it;
			}
			if( tryLock( *item, inserted, handle ) )
			{
				if( hint )
				{
					*hint = { item, m_serial, binIndex, bin.removals };
				}
				return;
			}
		}
		// Another thread is filling or evicting the item: let it get on before looking again.
		std::this_thread::yield();
	}
}

template<typename Key, typename Entry, typename Hash>
std::optional<std::pair<Key, Entry>> Parallel<Key, Entry, Hash>::evict()
{
	const size_t binCount = m_bins.size();
	const size_t startBin = m_sweepBin;

	Bin *bin = &m_bins[m_sweepBin];
	tbb::spin_rw_mutex::scoped_lock binLock( bin->mutex, /* write = */ true );
	ItemIterator cursor = m_sweepCursor ? *m_sweepCursor : bin->items.begin();

	std::optional<std::pair<Key, Entry>> victim;
	size_t binSteps = 0;
	bool sawItem = false;
	while( true )
	{
		if( cursor == bin->items.end() )
		{
			// Two laps are enough to clear every flag and come back for the items: going on
			// would only spin on items that other threads hold.
			if( binSteps == 2 * binCount )
			{
				break;
			}
			binLock.release();
			m_sweepBin = ( m_sweepBin + 1 ) % binCount;
			bin = &m_bins[m_sweepBin];
			binLock.acquire( bin->mutex, /* write = */ true );
			cursor = bin->items.begin();
			++binSteps;
			// Back where this sweep began without having met a single item: every bin is empty.
			// Having met only held or recently used items is not enough to stop, since those
			// flags are cleared now and the next lap may take them.
			if( m_sweepBin == startBin && !sawItem && cursor == bin->items.end() )
			{
				break;
			}
			continue;
		}

		sawItem = true;
		const Item &item = *cursor;
		if( !item.mutex.try_lock() )
		{
			// Being read or filled by another thread.
			++cursor;
			continue;
		}
		if( item.recentlyUsed.exchange( false, std::memory_order_relaxed ) )
		{
			item.mutex.unlock();
			++cursor;
			continue;
		}

		victim.emplace( item.key, std::move( item.entry ) );
		item.mutex.unlock();
		// Nobody can take the item's lock again without this bin's lock, so it can go now.
		cursor = bin->items.erase( cursor );
		++bin->removals;
		break;
	}

	m_sweepCursor = cursor;
	return victim;
}

template<typename Key, typename Entry, typename Hash>
void Parallel<Key, Entry, Hash>::clear( std::vector<std::pair<Key, Entry>> &removed )
{
	for( Bin &bin : m_bins )
	{
		tbb::spin_rw_mutex::scoped_lock binLock( bin.mutex, /* write = */ true );
		for( ItemIterator it = bin.items.begin(); it != bin.items.end(); )
		{
			if( !it->mutex.try_lock() )
			{
				// In use by another thread, which still relies on the item being there.
				++it;
				continue;
			}
			removed.emplace_back( it->key, std::move( it->entry ) );
			it->mutex.unlock();
			it = bin.items.erase( it );
			++bin.removals;
		}
	}
	// The cursor may have stood on an item that is gone.
	m_sweepCursor.reset();
}

} // namespace LRUCachePolicy

} // namespace Vorcel

#endif // VORCEL_LRUCACHEPOLICY_INL
