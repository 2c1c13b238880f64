#ifndef VORCEL_LRUCACHE_INL
#define VORCEL_LRUCACHE_INL

#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace Vorcel
{

namespace Detail
{

/// Lets go of the cache's evicting flag however the sweep or clear ends.
class LRUCacheEvictingFlag : private boost::noncopyable
{

	public :

		explicit LRUCacheEvictingFlag( std::atomic<bool> &flag )
			:	m_flag( &flag )
		{
		}

		~LRUCacheEvictingFlag()
		{
			release();
		}

		void release()
		{
			if( m_flag )
			{
				m_flag->store( false, std::memory_order_release );
				m_flag = nullptr;
			}
		}

	private :

		std::atomic<bool> *m_flag;

};

} // namespace Detail

//////////////////////////////////////////////////////////////////////////
// Entry
//////////////////////////////////////////////////////////////////////////

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
bool LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::empty() const
{
	return m_state.index() == 0;
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
const Value *LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::value() const
{
	return std::get_if<1>( &m_state );
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
const std::exception_ptr *LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::error() const
{
	return std::get_if<2>( &m_state );
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
typename LRUCache<Key, Value, Policy, GetterKey, Hash>::Cost LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::cost() const
{
	return m_cost;
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
void LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::setValue( const Value &value, Cost cost )
{
	m_state.template emplace<1>( value );
	m_cost = cost;
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
void LRUCache<Key, Value, Policy, GetterKey, Hash>::Entry::setError( const std::exception_ptr &error )
{
	m_state.template emplace<2>( error );
	m_cost = 0;
}

//////////////////////////////////////////////////////////////////////////
// LRUCache
//////////////////////////////////////////////////////////////////////////

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
LRUCache<Key, Value, Policy, GetterKey, Hash>::LRUCache( const GetterFunction &getter, Cost maxCost, const RemovalCallback &removalCallback )
	:	m_getter( getter ), m_removalCallback( removalCallback ), m_currentCost( 0 ), m_storage(), m_evicting( false ), m_maxCost( maxCost )
{
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
LRUCache<Key, Value, Policy, GetterKey, Hash>::~LRUCache()
{
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
Value LRUCache<Key, Value, Policy, GetterKey, Hash>::get( const GetterKey &getterKey, Hint *hint )
{
	const Key key = static_cast<Key>( getterKey );

	typename Storage::Handle handle;
	m_storage.acquire( key, handle, hint );
	Entry &entry = handle.entry();

	if( const Value *value = entry.value() )
	{
		handle.setRecentlyUsed();
		Value result = *value;
		handle.release();
		return result;
	}

	if( const std::exception_ptr *error = entry.error() )
	{
		// A failure is not a use: it earns no second chance.
		const std::exception_ptr e = *error;
		handle.release();
		std::rethrow_exception( e );
	}

	// Empty, and ours to fill: the handle holds the item as a writer. No bin lock is held, so the
	// getter may use the cache for other keys.
	Cost cost = 0;
	std::optional<Value> value;
	try
	{
		value.emplace( m_getter( getterKey, cost ) );
	}
	catch( ... )
	{
		entry.setError( std::current_exception() );
		handle.release();
		throw;
	}

	// A value dearer than the whole budget would only push everything else out and then be
	// evicted itself: hand it back without keeping it.
	if( cost <= m_maxCost.load() )
	{
		entry.setValue( *value, cost );
		// Counted before the item is let go, so the sweep never finds a value it has not paid for.
		m_currentCost += cost;
	}
	handle.setRecentlyUsed();
	handle.release();

	limitCost( m_maxCost.load(), /* wait = */ false );
	return std::move( *value );
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
void LRUCache<Key, Value, Policy, GetterKey, Hash>::setMaxCost( Cost maxCost )
{
	const Cost previous = m_maxCost.exchange( maxCost );
	if( maxCost < previous )
	{
		// Waits for a sweep already running, which may be working to the old budget.
		limitCost( maxCost, /* wait = */ true );
	}
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
typename LRUCache<Key, Value, Policy, GetterKey, Hash>::Cost LRUCache<Key, Value, Policy, GetterKey, Hash>::getMaxCost() const
{
	return m_maxCost.load();
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
typename LRUCache<Key, Value, Policy, GetterKey, Hash>::Cost LRUCache<Key, Value, Policy, GetterKey, Hash>::currentCost() const
{
	return m_currentCost.load();
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
void LRUCache<Key, Value, Policy, GetterKey, Hash>::clear()
{
	// The sweep's cursor may point at items that clearing removes, so wait for a running sweep.
	takeEvictingFlag( /* wait = */ true );
	Detail::LRUCacheEvictingFlag flag( m_evicting );

	std::vector<std::pair<Key, Entry>> removed;
	m_storage.clear( removed );
	for( const auto &r : removed )
	{
		m_currentCost -= r.second.cost();
	}
	flag.release();

	if( !m_removalCallback )
	{
		return;
	}
	for( const auto &r : removed )
	{
		if( const Value *value = r.second.value() )
		{
			m_removalCallback( r.first, *value );
		}
	}
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
bool LRUCache<Key, Value, Policy, GetterKey, Hash>::takeEvictingFlag( bool wait )
{
	while( true )
	{
		bool expected = false;
		if( m_evicting.compare_exchange_weak( expected, true, std::memory_order_acquire ) )
		{
			return true;
		}
		if( !expected )
		{
			// A spurious failure of the weak exchange.
			continue;
		}
		if( !wait )
		{
			return false;
		}
		// The sweeper never waits on anything but bin locks, which are only ever held briefly,
		// so this wait ends.
		std::this_thread::yield();
	}
}

template<typename Key, typename Value, template<typename, typename, typename> class Policy, typename GetterKey, typename Hash>
void LRUCache<Key, Value, Policy, GetterKey, Hash>::limitCost( Cost limit, bool wait )
{
	while( m_currentCost.load() > limit )
	{
		if( !takeEvictingFlag( wait ) )
		{
			// Another thread is sweeping, and goes on until the cost is within the budget.
			return;
		}
		Detail::LRUCacheEvictingFlag flag( m_evicting );

		std::optional<std::pair<Key, Entry>> victim = m_storage.evict();
		if( victim )
		{
			// Paid back before the flag goes, so the next sweeper does not see the cost too high
			// and take one value too many.
			m_currentCost -= victim->second.cost();
		}
		flag.release();

		if( !victim )
		{
			return;
		}
		// Outside every lock: the callback may do anything, the cache included.
		if( const Value *value = victim->second.value() )
		{
			if( m_removalCallback )
			{
				m_removalCallback( victim->first, *value );
			}
		}
	}
}

} // namespace Vorcel

#endif // VORCEL_LRUCACHE_INL
