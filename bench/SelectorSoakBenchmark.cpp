// How the process's resident memory grows as picking goes on, in each selector mode. A host that
// edits a scene and picks in it after every change picks from new buffers all the time: here every
// pick draws one named triangle from a buffer made for that pick (from positions no earlier pick
// had) and released after it, the conversion cache kept so small that it holds no buffer but the
// current one. Beside it, the same picks from one buffer made once. The buffers hold 3 vertices,
// or 1000 of which the triangle draws the first 3, to show what the growth is proportional to.
//
// The counter "residentBytesPerPick" is the growth of the resident set over the timed picks
// divided by their number, measured after as many untimed picks have warmed the allocators up.
// On Mesa (llvmpipe, 22.3) GL selection mode never frees a buffer it has drawn from: every new
// buffer adds its own size and some 0.6 KB, while occlusion queries and ID rendering stay flat.
//
// Run under a display (xvfb-run -a bench/SelectorSoakBenchmark); raise g_picks for a longer soak.

#include "GLBenchmark.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <unistd.h>

#include <fstream>
#include <memory>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_picks = 10000;
const unsigned g_viewportSize = 64;
const int g_largeBufferVertices = 1000;
// Enough for the one buffer a pick uses, so that every earlier one is evicted at once.
const size_t g_cacheMemory = g_largeBufferVertices * sizeof( Imath::V3f ) + 1024;

/// The resident set of the process in bytes.
double residentBytes()
{
	std::ifstream statm( "/proc/self/statm" );
	size_t size = 0;
	size_t resident = 0;
	statm >> size >> resident;
	return double( resident ) * double( sysconf( _SC_PAGESIZE ) );
}

/// The target of the whole run, bound from set-up to tear-down, and the cache's budget for it.
struct Target
{

	Target()
		:	frameBuffer( new FrameBuffer ), binding( bound( frameBuffer ), GL_FRAMEBUFFER ),
			cacheMemory( CachedConverter::defaultCachedConverter()->getMaxMemory() )
	{
		glViewport( 0, 0, g_viewportSize, g_viewportSize );
		CachedConverter::defaultCachedConverter()->setMaxMemory( g_cacheMemory );
	}

	~Target()
	{
		CachedConverter::defaultCachedConverter()->setMaxMemory( cacheMemory );
		CachedConverter::defaultCachedConverter()->clearUnused();
	}

	static FrameBuffer &bound( FrameBufferPtr &frameBuffer )
	{
		frameBuffer->setColor( new ColorTexture( g_viewportSize, g_viewportSize ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_viewportSize, g_viewportSize, nullptr ) );
		frameBuffer->validate();
		return *frameBuffer;
	}

	FrameBufferPtr frameBuffer;
	FrameBuffer::ScopedBinding binding;
	size_t cacheMemory;

};

std::unique_ptr<Target> g_target;

/// `vertices` positions whose first three make a triangle over the middle of the viewport, all of
/// them different for every `serial`.
Vorcel::V3fVectorDataPtr triangle( int vertices, int serial )
{
	const float z = float( serial % 100000 ) * 1e-6f;
	Vorcel::V3fVectorDataPtr result = new Vorcel::V3fVectorData( std::vector<Imath::V3f>( vertices, Imath::V3f( 0, 0, z ) ) );
	std::vector<Imath::V3f> &p = result->writable();
	p[0] = Imath::V3f( -0.5f, -0.5f, z );
	p[1] = Imath::V3f( 0.5f, -0.5f, z );
	p[2] = Imath::V3f( 0.0f, 0.5f, z );
	return result;
}

/// One pick of the whole viewport, drawing `positions` under `name`.
void pick( Selector::Mode mode, const Vorcel::ConstDataPtr &positions, const NameStateComponent &name, std::vector<HitRecord> &hits )
{
	// The selector leaves its pick matrix in the projection.
	glMatrixMode( GL_PROJECTION );
	glLoadIdentity();
	glMatrixMode( GL_MODELVIEW );
	glLoadIdentity();

	hits.clear();
	{
		Shader::SetupPtr setup = new Shader::Setup( ConstShaderPtr( mode == Selector::IDRender ? Selector::defaultIDShader() : Shader::constant() ) );
		setup->addVertexAttribute( "vertexP", positions );
		Selector selector( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), mode, hits );
		Shader::Setup::ScopedBinding binding( *setup );
		name.bind();
		glDrawArrays( GL_TRIANGLES, 0, 3 );
	}
	// The buffer is the cache's alone now, and evicted by the next pick's: delete it here, as a
	// host does between frames.
	CachedConverter::defaultCachedConverter()->clearUnused();
}

/// Arguments: the vertices of every buffer, and whether each pick draws from a new one.
void soak( benchmark::State &state, Selector::Mode mode )
{
	const int vertices = int( state.range( 0 ) );
	const bool newBufferEveryPick = state.range( 1 );
	const NameStateComponentPtr name = new NameStateComponent( "soak" );
	const Vorcel::V3fVectorDataPtr onlyBuffer = triangle( vertices, 0 );
	std::vector<HitRecord> hits;
	int serial = 1;
	const auto positions = [&]() -> Vorcel::ConstDataPtr {
		return newBufferEveryPick ? triangle( vertices, serial++ ) : onlyBuffer;
	};

	for( int i = 0; i < g_picks; ++i )
	{
		pick( mode, positions(), *name, hits );
	}
	glFinish();

	const double before = residentBytes();
	for( auto _ : state )
	{
		pick( mode, positions(), *name, hits );
	}
	glFinish();
	const double after = residentBytes();

	if( hits.size() != 1 )
	{
		state.SkipWithError( "the triangle was not picked" );
	}
	state.counters["residentBytesPerPick"] = ( after - before ) / double( state.iterations() );
	state.counters["bufferBytes"] = double( vertices * sizeof( Imath::V3f ) );
}

void arguments( benchmark::internal::Benchmark *benchmark )
{
	benchmark->ArgNames( { "vertices", "newBuffers" } );
	for( int vertices : { 3, g_largeBufferVertices } )
	{
		benchmark->Args( { vertices, 1 } );
	}
	benchmark->Args( { 3, 0 } );
	benchmark->Iterations( g_picks )->Unit( benchmark::kMicrosecond )->UseRealTime();
}

} // namespace

BENCHMARK_CAPTURE( soak, glSelect, Selector::GLSelect )->Apply( arguments );
BENCHMARK_CAPTURE( soak, occlusionQuery, Selector::OcclusionQuery )->Apply( arguments );
BENCHMARK_CAPTURE( soak, idRender, Selector::IDRender )->Apply( arguments );

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] { g_target.reset( new Target ); },
		[] { g_target.reset(); }
	);
}
