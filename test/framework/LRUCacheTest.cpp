#include "LRUCacheTestKey.h"

#include "Vorcel/LRUCache.h"

#include "tbb/concurrent_queue.h"

#include "gtest/gtest.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGLTest;

namespace
{

// What the getter is given: the key and something to compute the value from, as the library's
// getter is given the object along with its hash.
struct Request
{
	TestKey key;
	int payload;

	operator TestKey() const
	{
		return key;
	}
};

Request request( uint64_t index, int payload = 0 )
{
	return Request{ testKey( index ), payload };
}

// Counts the values alive, so that tests can see what the cache still holds.
struct Tracked
{
	explicit Tracked( int v )
		:	value( v )
	{
		++live;
	}

	~Tracked()
	{
		--live;
	}

	const int value;
	static std::atomic<int> live;
};

std::atomic<int> Tracked::live( 0 );

typedef std::shared_ptr<const Tracked> TrackedPtr;
typedef Vorcel::LRUCache<TestKey, TrackedPtr, Vorcel::LRUCachePolicy::Parallel, Request, TestKeyHash> Cache;

class LRUCacheTest : public ::testing::Test
{

	protected :

		void TearDown() override
		{
			m_cache.reset();
			m_removed.clear();
			EXPECT_EQ( Tracked::live.load(), 0 );
		}

		// The getter counts its calls per key index and makes a value of the request's payload at
		// the cost given in `m_costs` (1 when none is given); a negative payload makes it throw.
		// The removal callback records what it is given.
		Cache &makeCache( size_t maxCost )
		{
			m_cache = std::make_unique<Cache>(
				[this]( const Request &r, size_t &cost ) -> TrackedPtr
				{
					{
						std::lock_guard<std::mutex> lock( m_mutex );
						++m_calls[r.key.h2];
						auto it = m_costs.find( r.key.h2 );
						cost = it != m_costs.end() ? it->second : 1;
					}
					if( m_compute )
					{
						return std::make_shared<Tracked>( m_compute( r ) );
					}
					if( r.payload < 0 )
					{
						throw std::runtime_error( "no value for " + std::to_string( r.key.h2 ) );
					}
					return std::make_shared<Tracked>( r.payload );
				},
				maxCost,
				[this]( const TestKey &key, const TrackedPtr &value )
				{
					std::lock_guard<std::mutex> lock( m_mutex );
					m_removed.emplace_back( key.h2, value );
				}
			);
			return *m_cache;
		}

		int calls( uint64_t index )
		{
			std::lock_guard<std::mutex> lock( m_mutex );
			return m_calls[index];
		}

		std::set<uint64_t> removedIndices()
		{
			std::lock_guard<std::mutex> lock( m_mutex );
			std::set<uint64_t> result;
			for( const auto &r : m_removed )
			{
				result.insert( r.first );
			}
			return result;
		}

		std::mutex m_mutex;
		std::map<uint64_t, int> m_calls;
		std::map<uint64_t, size_t> m_costs;
		std::function<int ( const Request & )> m_compute;
		std::vector<std::pair<uint64_t, TrackedPtr>> m_removed;
		std::unique_ptr<Cache> m_cache;

};

TEST_F( LRUCacheTest, HitsReturnTheStoredValueWithoutCallingTheGetter )
{
	Cache &cache = makeCache( 100 );
	m_costs[1] = 7;

	const TrackedPtr first = cache.get( request( 1, 10 ) );
	// A hit ignores what the getter would have been given.
	const TrackedPtr second = cache.get( request( 1, 99 ) );

	EXPECT_EQ( first->value, 10 );
	EXPECT_EQ( second, first );
	EXPECT_EQ( calls( 1 ), 1 );
	EXPECT_EQ( cache.currentCost(), 7u );

	// Keys differing in one word only are different keys.
	const TrackedPtr other = cache.get( Request{ TestKey{ testKey( 1 ).h1, 2 }, 20 } );
	EXPECT_EQ( other->value, 20 );
	EXPECT_EQ( cache.currentCost(), 8u );
}

TEST_F( LRUCacheTest, KeptExceptionsAreThrownAgainAsTheSameObjectWithoutCallingTheGetter )
{
	Cache &cache = makeCache( 100 );

	std::vector<const std::exception *> thrown;
	for( int i = 0; i < 3; ++i )
	{
		try
		{
			// Only the first request's payload reaches the getter.
			cache.get( request( 3, i == 0 ? -1 : 5 ) );
			ADD_FAILURE() << "get did not throw";
		}
		catch( const std::runtime_error &e )
		{
			EXPECT_EQ( std::string( e.what() ), "no value for 3" );
			thrown.push_back( &e );
		}
	}

	ASSERT_EQ( thrown.size(), 3u );
	EXPECT_EQ( thrown[1], thrown[0] );
	EXPECT_EQ( thrown[2], thrown[0] );
	EXPECT_EQ( calls( 3 ), 1 );
	EXPECT_EQ( cache.currentCost(), 0u );
}

TEST_F( LRUCacheTest, ValuesDearerThanTheBudgetAreReturnedButNotKept )
{
	struct Case
	{
		size_t budget;
		size_t residentCost; // of a value cached before
		size_t cost;
		bool kept;
	};
	const Case cases[] = {
		{ 10, 5, 11, false },
		{ 10, 5, 5, true },
		{ 10, 0, 10, true },
		{ 0, 0, 1, false },
		{ 0, 0, 0, true },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( "budget " + std::to_string( c.budget ) + ", cost " + std::to_string( c.cost ) );
		m_calls.clear();
		m_costs = { { 1, c.residentCost }, { 2, c.cost } };
		Cache &cache = makeCache( c.budget );
		const TrackedPtr resident = cache.get( request( 1, 1 ) );

		for( int i = 0; i < 2; ++i )
		{
			EXPECT_EQ( cache.get( request( 2, 2 ) )->value, 2 );
		}

		EXPECT_EQ( calls( 2 ), c.kept ? 1 : 2 );
		EXPECT_EQ( cache.currentCost(), c.residentCost + ( c.kept ? c.cost : 0 ) );
		// Nothing was pushed out to make room.
		EXPECT_EQ( cache.get( request( 1, 1 ) ), resident );
		EXPECT_EQ( calls( 1 ), 1 );
		EXPECT_TRUE( m_removed.empty() );
	}
}

TEST_F( LRUCacheTest, RecentlyUsedEntriesSurviveOneSweepLongerWhenTheBudgetIsLowered )
{
	const uint64_t count = 12;
	Cache &cache = makeCache( count );
	for( uint64_t i = 0; i < count; ++i )
	{
		cache.get( request( i, int( i ) ) );
	}
	ASSERT_EQ( cache.currentCost(), count );
	ASSERT_TRUE( m_removed.empty() );

	// Every new entry counts as used, so this sweep clears every flag in its first lap and takes
	// one entry in its second.
	cache.setMaxCost( count - 1 );
	ASSERT_EQ( m_removed.size(), 1u );
	EXPECT_EQ( cache.currentCost(), count - 1 );

	std::set<uint64_t> read;
	std::set<uint64_t> unread;
	for( uint64_t i = 0; i < count; ++i )
	{
		if( i == m_removed[0].first )
		{
			continue;
		}
		( read.size() < 4 ? read : unread ).insert( i );
	}
	for( uint64_t i : read )
	{
		EXPECT_EQ( cache.get( request( i ) )->value, int( i ) );
	}

	// Lowered to what the read entries cost: the unread ones go, the read ones get a second
	// chance, and by the time the sweep would come back to them the cost is within the budget.
	m_removed.clear();
	cache.setMaxCost( read.size() );
	EXPECT_EQ( removedIndices(), unread );
	EXPECT_EQ( cache.currentCost(), read.size() );
	for( uint64_t i : read )
	{
		EXPECT_EQ( cache.get( request( i ) )->value, int( i ) );
		EXPECT_EQ( calls( i ), 1 );
	}
}

TEST_F( LRUCacheTest, LoweringTheBudgetToZeroEvictsEveryValueAtOnce )
{
	// A handful of entries leaves most bins empty, and the sweep must not take an empty bin
	// where it started for an empty cache.
	for( uint64_t count : { 1, 2, 5 } )
	{
		SCOPED_TRACE( "entries " + std::to_string( count ) );
		m_removed.clear();
		Cache &cache = makeCache( 100 );
		for( uint64_t i = 0; i < count; ++i )
		{
			cache.get( request( i, int( i ) ) );
		}

		cache.setMaxCost( 0 );

		EXPECT_EQ( m_removed.size(), count );
		EXPECT_EQ( cache.currentCost(), 0u );
		EXPECT_EQ( cache.getMaxCost(), 0u );
	}
}

TEST_F( LRUCacheTest, RemovalCallbackGetsEvictedValuesButNotThoseReleasedAtDestruction )
{
	Cache &cache = makeCache( 2 );
	std::map<uint64_t, const Tracked *> made;
	for( uint64_t i = 0; i < 3; ++i )
	{
		made[i] = cache.get( request( i, int( 100 + i ) ) ).get();
	}

	// The third value pushed one out: the callback has it, and nothing else holds it.
	ASSERT_EQ( m_removed.size(), 1u );
	const uint64_t evicted = m_removed[0].first;
	EXPECT_EQ( m_removed[0].second.get(), made[evicted] );
	EXPECT_EQ( m_removed[0].second->value, int( 100 + evicted ) );
	EXPECT_EQ( m_removed[0].second.use_count(), 1 );
	EXPECT_EQ( cache.currentCost(), 2u );
	EXPECT_EQ( Tracked::live.load(), 3 );

	m_cache.reset();

	EXPECT_EQ( m_removed.size(), 1u );
	EXPECT_EQ( Tracked::live.load(), 1 );
}

TEST_F( LRUCacheTest, ClearPassesEveryValueToTheRemovalCallbackAndForgetsErrors )
{
	Cache &cache = makeCache( 100 );
	for( uint64_t i = 0; i < 4; ++i )
	{
		cache.get( request( i, int( i ) ) );
	}
	EXPECT_THROW( cache.get( request( 9, -1 ) ), std::runtime_error );

	cache.clear();

	EXPECT_EQ( removedIndices(), ( std::set<uint64_t>{ 0, 1, 2, 3 } ) );
	EXPECT_EQ( cache.currentCost(), 0u );
	// Everything is computed anew, the failed key included.
	EXPECT_EQ( cache.get( request( 0, 50 ) )->value, 50 );
	EXPECT_EQ( cache.get( request( 9, 51 ) )->value, 51 );
	EXPECT_EQ( calls( 0 ), 2 );
	EXPECT_EQ( calls( 9 ), 2 );
	EXPECT_EQ( cache.currentCost(), 2u );
}

TEST_F( LRUCacheTest, AHintFindsItsOwnKeyOnlyAndIsNotTrustedOnceItsBinHasLostAnItem )
{
	// A hint names a record in memory: used for another key, or after its record was evicted and
	// freed, it must give what a look-up gives, and never read the freed record.
	Cache &cache = makeCache( 100 );
	Cache::Hint first;
	EXPECT_EQ( cache.get( request( 1, 10 ), &first )->value, 10 );
	EXPECT_NE( first.item, nullptr );

	Cache::Hint hint = first;
	EXPECT_EQ( cache.get( request( 1, 99 ), &hint )->value, 10 );
	EXPECT_EQ( hint.item, first.item );

	hint = first;
	EXPECT_EQ( cache.get( request( 2, 20 ), &hint )->value, 20 );
	EXPECT_NE( hint.item, first.item );
	EXPECT_EQ( calls( 1 ), 1 );
	EXPECT_EQ( calls( 2 ), 1 );

	// Every record goes, and new ones may take their memory.
	cache.setMaxCost( 0 );
	cache.setMaxCost( 100 );
	for( uint64_t i = 3; i < 40; ++i )
	{
		cache.get( request( i, int( i ) ) );
	}
	hint = first;
	EXPECT_EQ( cache.get( request( 1, 11 ), &hint )->value, 11 );
	EXPECT_EQ( calls( 1 ), 2 );

	// A hint of another cache is not this one's.
	Cache::Hint other = hint;
	{
		Cache second( []( const Request &r, size_t &cost ) { cost = 1; return std::make_shared<Tracked>( r.payload ); }, 100 );
		EXPECT_EQ( second.get( request( 1, 12 ), &other )->value, 12 );
	}
	EXPECT_EQ( cache.get( request( 1, 13 ), &other )->value, 11 );
}

TEST_F( LRUCacheTest, GetterMayUseTheCacheForOtherKeys )
{
	// Each value is one more than the previous key's, so one request computes a whole chain
	// while every link's item stays locked by the same thread.
	Cache &cache = makeCache( 1000 );
	m_compute = [this]( const Request &r )
	{
		return r.key.h2 == 0 ? 0 : m_cache->get( request( r.key.h2 - 1 ) )->value + 1;
	};

	EXPECT_EQ( cache.get( request( 200 ) )->value, 200 );
	EXPECT_EQ( cache.get( request( 250 ) )->value, 250 );
	for( uint64_t i = 0; i <= 250; ++i )
	{
		EXPECT_EQ( calls( i ), 1 ) << "key " << i;
	}
	EXPECT_EQ( cache.currentCost(), 251u );
}

TEST_F( LRUCacheTest, ThreadsAskingForAKeyBeingComputedGetThatComputationsValue )
{
	Cache &cache = makeCache( 100 );
	m_compute = []( const Request &r )
	{
		// Long enough for the other threads to arrive while the value is being made.
		std::this_thread::sleep_for( std::chrono::milliseconds( 50 ) );
		return r.payload;
	};

	const int threadCount = 8;
	std::vector<TrackedPtr> results( threadCount );
	std::vector<std::thread> threads;
	for( int t = 0; t < threadCount; ++t )
	{
		threads.emplace_back( [&cache, &results, t] { results[t] = cache.get( request( 5, t ) ); } );
	}
	for( std::thread &thread : threads )
	{
		thread.join();
	}

	EXPECT_EQ( calls( 5 ), 1 );
	for( const TrackedPtr &result : results )
	{
		EXPECT_EQ( result, results[0] );
	}
}

// Many threads get, hit, fail, evict, lower the budget and clear at once. Afterwards every key's
// getter calls must match the evictions the callback saw plus the value still held, so no value
// was lost or computed while another of the same key was cached.
TEST( LRUCacheStressTest, ManyThreadsAtOnceLoseNothingAndComputeNoCachedKeyAgain )
{
	const size_t keyCount = 256;
	const size_t hotKeyCount = 32;
	const int threadCount = 16;
	const int iterations = 20000;
	const size_t budget = 128;

	auto fails = []( size_t i ) { return i % 17 == 0; };
	// Dearer than any budget: computed on every request, never kept.
	auto dear = []( size_t i ) { return i % 23 == 5; };
	auto costOf = [&dear]( size_t i ) { return dear( i ) ? 1000000000 : size_t( 1 + i % 3 ); };
	auto kept = [&]( size_t i ) { return !fails( i ) && !dear( i ); };
	// Some getters use the cache themselves, for a key that neither fails nor nests.
	auto nests = [&fails]( size_t i ) { return i % 5 == 1 && !fails( i - 1 ); };

	std::array<std::atomic<int>, keyCount> calls{};
	std::array<std::atomic<int>, keyCount> computing{};
	std::atomic<int> overlaps( 0 );
	std::array<std::atomic<int>, keyCount> evictions{};
	std::atomic<int> wrongValues( 0 );
	tbb::concurrent_queue<TrackedPtr> evicted;

	// Threads check the exceptions they catch by identity, not by reading them: the standard
	// library that counts references to a shared exception is not built for ThreadSanitizer, so a
	// read of an exception on one thread and its release on another would look like a race.
	struct KeyError
	{
	};
	std::mutex thrownMutex;
	std::map<const KeyError *, size_t> thrownFor;
	std::unique_ptr<Cache> cachePtr;

	cachePtr = std::make_unique<Cache>(
		[&]( const Request &r, size_t &cost ) -> TrackedPtr
		{
			const size_t i = r.key.h2;
			++calls[i];
			// One key is computed by one thread at a time, dear ones included.
			if( ++computing[i] != 1 )
			{
				++overlaps;
			}
			std::this_thread::yield();
			--computing[i];
			if( fails( i ) )
			{
				const std::exception_ptr error = std::make_exception_ptr( KeyError() );
				try
				{
					std::rethrow_exception( error );
				}
				catch( const KeyError &e )
				{
					// A live exception's address is its own, whatever lived there before.
					std::lock_guard<std::mutex> lock( thrownMutex );
					thrownFor[&e] = i;
				}
				std::rethrow_exception( error );
			}
			if( nests( i ) && cachePtr->get( request( i - 1 ) )->value != int( i - 1 ) )
			{
				++wrongValues;
			}
			cost = costOf( i );
			return std::make_shared<Tracked>( int( i ) );
		},
		budget,
		[&]( const TestKey &key, const TrackedPtr &value )
		{
			++evictions[key.h2];
			if( value->value != int( key.h2 ) )
			{
				++wrongValues;
			}
			// Kept alive elsewhere, as the library keeps GL objects for their own thread.
			evicted.push( value );
		}
	);
	Cache &cache = *cachePtr;

	std::atomic<bool> go( false );
	std::atomic<int> wrongErrors( 0 );
	std::vector<std::thread> threads;
	for( int t = 0; t < threadCount; ++t )
	{
		threads.emplace_back(
			[&, t]
			{
				std::mt19937 random( t );
				std::uniform_int_distribution<size_t> hot( 0, hotKeyCount - 1 );
				std::uniform_int_distribution<size_t> any( 0, keyCount - 1 );
				// Odd threads give hints, now and then another key's, while other threads evict.
				std::vector<Cache::Hint> hints( keyCount );
				while( !go.load() )
				{
					std::this_thread::yield();
				}
				for( int n = 0; n < iterations; ++n )
				{
					if( t == 0 && n % 1000 == 999 )
					{
						cache.setMaxCost( cache.getMaxCost() == budget ? budget / 2 : budget );
					}
					if( t == 1 && n % 5000 == 4999 )
					{
						cache.clear();
					}
					const size_t i = ( random() & 1 ) ? hot( random ) : any( random );
					try
					{
						Cache::Hint *hint = t % 2 ? &hints[n % 7 ? i : ( i + 1 ) % keyCount] : nullptr;
						if( cache.get( request( i ), hint )->value != int( i ) )
						{
							++wrongValues;
						}
						if( fails( i ) )
						{
							++wrongErrors;
						}
					}
					catch( const KeyError &e )
					{
						std::lock_guard<std::mutex> lock( thrownMutex );
						const auto it = thrownFor.find( &e );
						if( it == thrownFor.end() || it->second != i )
						{
							++wrongErrors;
						}
					}
					catch( ... )
					{
						++wrongErrors;
					}
				}
			}
		);
	}
	go = true;
	for( std::thread &thread : threads )
	{
		thread.join();
	}

	EXPECT_EQ( wrongValues.load(), 0 );
	EXPECT_EQ( wrongErrors.load(), 0 );
	EXPECT_EQ( overlaps.load(), 0 );

	// Raising the budget evicts nothing, so what follows sees the cache as the threads left it.
	cache.setMaxCost( 1000000 );
	size_t heldCost = 0;
	int totalCalls = 0;
	int totalEvictions = 0;
	std::vector<size_t> held;
	for( size_t i = 0; i < keyCount; ++i )
	{
		totalCalls += calls[i];
		if( !kept( i ) )
		{
			// Errors and values never kept leave without the callback.
			EXPECT_EQ( evictions[i].load(), 0 ) << "key " << i;
			continue;
		}
		totalEvictions += evictions[i];
		const int resident = calls[i] - evictions[i];
		EXPECT_TRUE( resident == 0 || resident == 1 ) << "key " << i << ": " << calls[i] << " calls, " << evictions[i] << " evictions";
		if( resident == 1 )
		{
			heldCost += costOf( i );
			held.push_back( i );
		}
	}
	EXPECT_EQ( cache.currentCost(), heldCost );
	// Not a quiet run: values were evicted, and many requests were hits.
	EXPECT_GT( totalEvictions, 0 );
	EXPECT_LT( totalCalls, threadCount * iterations * 3 / 4 );

	// What the accounting says is held is held.
	for( size_t i : held )
	{
		const int before = calls[i];
		EXPECT_EQ( cache.get( request( i ) )->value, int( i ) );
		EXPECT_EQ( calls[i], before ) << "key " << i;
	}

	// With the threads gone nothing is held, so lowering the budget gets down to it, and what goes
	// still reaches the callback.
	const int evictionsBefore = totalEvictions;
	cache.setMaxCost( budget / 4 );
	EXPECT_LE( cache.currentCost(), budget / 4 );
	size_t stillHeldCost = 0;
	totalEvictions = 0;
	for( size_t i = 0; i < keyCount; ++i )
	{
		if( kept( i ) )
		{
			totalEvictions += evictions[i];
			stillHeldCost += ( calls[i] - evictions[i] ) * costOf( i );
		}
	}
	if( heldCost > budget / 4 )
	{
		EXPECT_GT( totalEvictions, evictionsBefore );
	}
	EXPECT_EQ( cache.currentCost(), stillHeldCost );

	cachePtr.reset();
	TrackedPtr value;
	while( evicted.try_pop( value ) )
	{
	}
	value.reset();
	EXPECT_EQ( Tracked::live.load(), 0 );
}

} // namespace
