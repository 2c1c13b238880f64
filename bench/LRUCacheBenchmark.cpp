#include "framework/LRUCacheTestKey.h"

#include "Vorcel/LRUCache.h"

#include "benchmark/benchmark.h"

#include <cstdint>
#include <memory>
#include <vector>

using VorcelGLTest::TestKey;
using VorcelGLTest::TestKeyHash;
using VorcelGLTest::testKey;

namespace
{

typedef std::shared_ptr<const std::vector<char>> Value;
typedef Vorcel::LRUCache<TestKey, Value, Vorcel::LRUCachePolicy::Parallel, TestKey, TestKeyHash> Cache;

Value makeValue( const TestKey &, size_t &cost )
{
	cost = 1024;
	return std::make_shared<std::vector<char>>( 1024 );
}

// Shared by every thread of a benchmark, as the library's one cache is.
Cache &sharedCache()
{
	static Cache cache( makeValue, size_t( 1 ) << 30 );
	return cache;
}

// Every thread hits the same key, so all of them share its bin's and its item's reader locks:
// the worst case for scaling.
void hitOneKey( benchmark::State &state )
{
	Cache &cache = sharedCache();
	const TestKey k = testKey( 0 );
	cache.get( k );
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( cache.get( k ) );
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( hitOneKey )->Threads( 1 )->Threads( 2 )->Threads( 4 )->Threads( 8 )->UseRealTime();

// Each thread hits keys of its own, spread over the bins.
void hitManyKeys( benchmark::State &state )
{
	Cache &cache = sharedCache();
	const uint64_t keysPerThread = 256;
	std::vector<TestKey> keys;
	for( uint64_t i = 0; i < keysPerThread; ++i )
	{
		keys.push_back( testKey( 1000 + state.thread_index() * keysPerThread + i ) );
		cache.get( keys.back() );
	}
	size_t i = 0;
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( cache.get( keys[i++ % keysPerThread] ) );
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( hitManyKeys )->Threads( 1 )->Threads( 2 )->Threads( 4 )->Threads( 8 )->UseRealTime();

// Every request is new content in a full cache: the getter, the insertion and one eviction.
void missAndEvict( benchmark::State &state )
{
	static Cache cache( makeValue, 1024 * 1024 );
	uint64_t next = uint64_t( state.thread_index() ) << 40;
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( cache.get( testKey( next++ ) ) );
	}
	state.SetItemsProcessed( state.iterations() );
}
BENCHMARK( missAndEvict )->Threads( 1 )->Threads( 4 )->UseRealTime();

} // namespace

BENCHMARK_MAIN();
