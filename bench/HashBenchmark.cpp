// Hashing a large array with Object::hash beside copying it with memcpy: every
// conversion-cache look-up hashes its object, so this sets the cache's speed.
// The goal is a hash no slower than memcpy of the same array.

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <cstring>
#include <numeric>

namespace
{

const size_t g_bytes = 16 * 1024 * 1024;
const size_t g_numFloats = g_bytes / sizeof( float );

Vorcel::FloatVectorDataPtr makeData()
{
	Vorcel::FloatVectorDataPtr data = new Vorcel::FloatVectorData;
	data->writable().resize( g_numFloats );
	std::iota( data->writable().begin(), data->writable().end(), 0.0f );
	return data;
}

void objectHash( benchmark::State &state )
{
	Vorcel::ConstFloatVectorDataPtr data = makeData();
	for( auto _ : state )
	{
		Vorcel::MurmurHash h = data->hash();
		benchmark::DoNotOptimize( h );
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * int64_t( g_bytes ) );
}

void memcpyOfTheSameArray( benchmark::State &state )
{
	Vorcel::ConstFloatVectorDataPtr data = makeData();
	std::vector<float> destination( g_numFloats );
	for( auto _ : state )
	{
		std::memcpy( destination.data(), data->readable().data(), g_bytes );
		benchmark::DoNotOptimize( destination.data() );
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * int64_t( g_bytes ) );
}

} // namespace

BENCHMARK( objectHash )->Unit( benchmark::kMillisecond );
BENCHMARK( memcpyOfTheSameArray )->Unit( benchmark::kMillisecond );

BENCHMARK_MAIN();
