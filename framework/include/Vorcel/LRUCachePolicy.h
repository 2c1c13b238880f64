#ifndef VORCEL_LRUCACHEPOLICY_H
#define VORCEL_LRUCACHEPOLICY_H

#include "boost/multi_index/hashed_index.hpp"
#include "boost/multi_index/member.hpp"
#include "boost/multi_index_container.hpp"
#include "boost/noncopyable.hpp"

#include "tbb/spin_rw_mutex.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Vorcel
{

namespace LRUCachePolicy
{

/// Where a key's item was found in a `Parallel` storage: given back to `acquire()` for the same
/// key, it finds the item without a look-up as long as nothing has left the item's bin since. Its
/// item is read only while that holds; otherwise its address is good for prefetching alone.
struct ParallelHint
{
	const void *item = nullptr;
	uint64_t storage = 0;
	size_t bin = 0;
	uint64_t removals = 0;
};

/// The storage of an `LRUCache` that any number of threads may use at once.
///
/// Items are spread over bins, one per hardware thread, each a hash table under its own
/// reader-writer spin lock; every item has a lock of its own as well. A bin lock is held only for
/// short work that never waits on an item: item locks are always tried, and a thread that cannot
/// have an item lets go of the bin and tries again. So no two threads ever wait on each other,
/// and the thread that fills an item may itself use the cache while it holds it.
///
/// `Entry` is the cache's own record: default constructible, movable, with `bool empty() const`.
/// `Hash` maps a key to a size_t; it picks the bin (modulo the bin count) and hashes the tables.
template<typename Key, typename Entry, typename Hash>
class Parallel : private boost::noncopyable
{

	private :

		struct Item;

	public :

		/// One bin per hardware thread by default, at least one.
		explicit Parallel( size_t binCount = defaultBinCount() );
		~Parallel();

		static size_t defaultBinCount();
		size_t binCount() const;

		/// An item locked by `acquire()`, released at the latest when the handle dies.
		class Handle : private boost::noncopyable
		{

			public :

				Handle() = default;
				~Handle();

				/// The item's entry. Valid only while the handle holds the item; writable only when
				/// `isWriter()`.
				Entry &entry() const;
				bool isWriter() const;
				/// Gives the item a second chance at the next sweep.
				void setRecentlyUsed();
				void release();

			private :

				friend class Parallel;

				const Item *m_item = nullptr;
				bool m_writer = false;

		};

		typedef ParallelHint Hint;

		/// Finds the item for `key`, inserting an empty one when it is missing, and locks it: as a
		/// writer when its entry is empty (the entry may have been filled by the time the write lock
		/// is had, so read it again), as a reader otherwise. While another thread holds the item in
		/// a way that excludes this one, it retries. With `hint`, the item it names is taken when
		/// it is still this key's, and the hint is then set to the item found.
		void acquire( const Key &key, Handle &handle, Hint *hint = nullptr );

		/// One step of the second-chance sweep: moves the next victim out of the cache and returns
		/// its key and entry. Items that are locked are passed over, recently used ones lose their
		/// flag and are passed over once. Returns nothing when every bin is empty, or when two whole
		/// laps find nothing that can be taken. The sweep resumes where the last one stopped.
		/// Only one thread may sweep or `clear()` at a time: the caller ensures it.
		std::optional<std::pair<Key, Entry>> evict();

		/// Moves every item that no other thread holds out of the cache, into `removed`. The same
		/// one-thread rule as `evict()` applies.
		void clear( std::vector<std::pair<Key, Entry>> &removed );

	private :

		struct Item
		{
			explicit Item( const Key &k );

			Key key;
			// The table hands out only const elements; everything but the key changes in place
			// under the item's own lock.
			mutable Entry entry;
			mutable tbb::spin_rw_mutex mutex;
			mutable std::atomic<bool> recentlyUsed;
		};

		typedef boost::multi_index::multi_index_container<
			Item,
			boost::multi_index::indexed_by<
				boost::multi_index::hashed_unique<
					boost::multi_index::member<Item, Key, &Item::key>,
					Hash,
					std::equal_to<Key>
				>
			>
		> ItemContainer;

		typedef typename ItemContainer::iterator ItemIterator;

		// Bins sit on cache lines of their own, so that threads working in neighbouring bins do
		// not contend for their locks' line.
		struct alignas( 64 ) Bin
		{
			ItemContainer items;
			tbb::spin_rw_mutex mutex;
			// Items taken out of the bin so far, under its write lock: a hint of an equal count
			// names an item that is still here, since the table's nodes never move.
			uint64_t removals = 0;
		};

		static bool tryLock( const Item &item, bool inserted, Handle &handle );
		static uint64_t nextSerial();

		static constexpr float g_maxLoadFactor = 0.25f;

		// Tells hints of this storage from those of another made later at the same address.
		const uint64_t m_serial;
		std::vector<Bin> m_bins;
		// Where the sweep stands. Touched only by the one sweeping thread.
		size_t m_sweepBin;
		std::optional<ItemIterator> m_sweepCursor;

};

} // namespace LRUCachePolicy

} // namespace Vorcel

#include "Vorcel/LRUCachePolicy.inl"

#endif // VORCEL_LRUCACHEPOLICY_H
