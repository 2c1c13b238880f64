#ifndef VORCEL_LRUCACHE_H
#define VORCEL_LRUCACHE_H

#include "Vorcel/LRUCachePolicy.h"

#include "boost/functional/hash.hpp"
#include "boost/noncopyable.hpp"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <variant>

namespace Vorcel
{

/// A cache of values computed on demand, bounded by a total cost, from which values are evicted
/// by a second-chance (clock) sweep that spares recently used values for one pass.
///
/// A value missing from the cache is computed by the getter, which is given the `GetterKey` the
/// caller passed and sets the value's cost; the cache key is the `GetterKey` converted to `Key`.
/// A value whose cost alone exceeds the whole budget is returned but not kept. An exception thrown
/// by the getter is kept in place of the value and thrown again, as the same object, by every
/// later `get()` of that key until it is evicted. Evicted values are handed to the removal callback
/// outside every lock; values still held when the cache is cleared go to it too, those held when
/// the cache is destroyed do not.
///
/// `Policy` provides the storage and its locking: `LRUCachePolicy::Parallel` lets any number of
/// threads `get()` at once, computes each key on one thread at a time (the others wait for that
/// computation), and lets a getter use the cache itself for other keys. `Hash` maps a `Key` to a
/// size_t.
template<
	typename Key,
	typename Value,
	template<typename, typename, typename> class Policy = LRUCachePolicy::Parallel,
	typename GetterKey = Key,
	typename Hash = boost::hash<Key>
>
class LRUCache : private boost::noncopyable
{

	public :

		typedef Key KeyType;
		typedef Value ValueType;
		typedef GetterKey GetterKeyType;
		typedef size_t Cost;

		/// Computes the value for a key and sets its cost.
		typedef std::function<Value ( const GetterKey &key, Cost &cost )> GetterFunction;
		/// Told of every value that leaves the cache by eviction or `clear()`, outside every lock.
		/// What it throws passes to the caller of the operation that evicted.
		typedef std::function<void ( const Key &key, const Value &value )> RemovalCallback;

		LRUCache( const GetterFunction &getter, Cost maxCost, const RemovalCallback &removalCallback = RemovalCallback() );
		/// Releases every value and kept exception without calling the removal callback.
		virtual ~LRUCache();

		/// Sets the budget; when it is lower than before, evicts down to it before returning, as
		/// far as entries that other threads are using at that moment allow.
		void setMaxCost( Cost maxCost );
		Cost getMaxCost() const;
		/// The sum of the costs of the values held.
		Cost currentCost() const;

		/// Removes every entry, passing the values to the removal callback. Entries that other
		/// threads are reading or computing at that moment stay.
		void clear();

	private :

		/// One key's record: nothing yet, a value with its cost, or the exception its getter threw.
		class Entry
		{

			public :

				bool empty() const;
				/// Null unless the entry holds a value.
				const Value *value() const;
				/// Null unless the entry holds an exception.
				const std::exception_ptr *error() const;
				/// 0 unless the entry holds a value.
				Cost cost() const;

				void setValue( const Value &value, Cost cost );
				void setError( const std::exception_ptr &error );

			private :

				std::variant<std::monostate, Value, std::exception_ptr> m_state;
				Cost m_cost = 0;

		};

		typedef Policy<Key, Entry, Hash> Storage;

	public :

		typedef typename Storage::Hint Hint;

		/// The value for the key, from the cache or from the getter. Throws what the getter threw,
		/// now or when it was first asked for the key. With `hint`, the key's record is found
		/// without a look-up when the hint is one that an earlier `get()` of the same key gave
		/// and the record is known to be there still; the hint is then set to the record found.
		Value get( const GetterKey &key, Hint *hint = nullptr );

	private :

		/// Makes this the one thread that sweeps or clears. Without `wait`, fails when another
		/// thread holds that right.
		bool takeEvictingFlag( bool wait );
		/// Evicts until the current cost is at most `limit`, as far as entries other threads hold
		/// allow. When another thread is sweeping, waits for it to finish if `wait` is set, and
		/// otherwise leaves the sweep to it and returns at once.
		void limitCost( Cost limit, bool wait );

		GetterFunction m_getter;
		RemovalCallback m_removalCallback;
		std::atomic<Cost> m_currentCost;
		// The bins, and where the sweep stands in them.
		Storage m_storage;
		// Held by the one thread that is sweeping or clearing.
		std::atomic<bool> m_evicting;
		std::atomic<Cost> m_maxCost;

};

} // namespace Vorcel

#include "Vorcel/LRUCache.inl"

#endif // VORCEL_LRUCACHE_H
