// ToGLBufferConverter on 64 MB of floats against a raw glBufferData of the same bytes. Both make,
// fill and delete one buffer per iteration and wait for GL to finish.

#include "GLBenchmark.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/ToGLBufferConverter.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

using namespace VorcelGL;

namespace
{

const size_t g_bytes = 64 * 1024 * 1024;

Vorcel::FloatVectorDataPtr g_data;

void rawOnce()
{
	GLuint buffer = 0;
	glGenBuffers( 1, &buffer );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glBufferData( GL_ARRAY_BUFFER, g_bytes, g_data->readable().data(), GL_STATIC_DRAW );
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	glDeleteBuffers( 1, &buffer );
	glFinish();
}

void converterOnce()
{
	{
		ToGLBufferConverterPtr converter = new ToGLBufferConverter( g_data );
		benchmark::DoNotOptimize( converter->convert() );
	}
	glFinish();
}

void rawBufferData( benchmark::State &state )
{
	for( auto _ : state )
	{
		rawOnce();
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * g_bytes );
}

void bufferConverter( benchmark::State &state )
{
	for( auto _ : state )
	{
		converterOnce();
	}
	state.SetBytesProcessed( int64_t( state.iterations() ) * g_bytes );
}

} // namespace

BENCHMARK( rawBufferData )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( bufferConverter )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] {
			g_data = new Vorcel::FloatVectorData( std::vector<float>( g_bytes / sizeof( float ), 0.5f ) );
			// The first stores of this size fault their pages in; neither side should pay for that.
			for( int i = 0; i < 3; ++i )
			{
				rawOnce();
				converterOnce();
			}
		}
	);
}
