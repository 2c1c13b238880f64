// Cache hits on one 1 MB array from several threads, against hashing the array alone.
//
// The array is converted once, on the GL thread, before the benchmarks run; every timed call is
// a hit, which makes no GL call and may run on any thread.

#include "GLBenchmark.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

using namespace VorcelGL;

namespace
{

const size_t g_bytes = 1024 * 1024;

Vorcel::FloatVectorDataPtr g_data;
CachedConverterPtr g_cache;

void hashOnly( benchmark::State &state )
{
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( g_data->hash() );
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * g_bytes );
}

void cacheHit( benchmark::State &state )
{
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( g_cache->convert( g_data.get() ) );
	}
	state.SetItemsProcessed( state.iterations() );
	state.SetBytesProcessed( int64_t( state.iterations() ) * g_bytes );
}

} // namespace

// Hashing alone on as many threads: what the machine allows, against which the hits scale.
BENCHMARK( hashOnly )->Threads( 1 )->Threads( 2 )->Threads( 4 )->Threads( 8 )->UseRealTime();
BENCHMARK( cacheHit )->Threads( 1 )->Threads( 2 )->Threads( 4 )->Threads( 8 )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] {
			g_data = new Vorcel::FloatVectorData( std::vector<float>( g_bytes / sizeof( float ) ) );
			for( size_t i = 0; i < g_data->readable().size(); ++i )
			{
				g_data->writable()[i] = float( i );
			}
			g_cache = new CachedConverter( 64 * g_bytes );
			// The one miss, here on the GL thread: it makes the buffer.
			g_cache->convert( g_data.get() );
		},
		// The buffer dies here, with the context current.
		[] { g_cache = nullptr; }
	);
}
