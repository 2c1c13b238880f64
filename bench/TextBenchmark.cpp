// A text of 1,000 characters (20 lines of 50) in DejaVu Sans, drawn into a 512 x 512 target as
// glyph meshes and as atlas sprites. "First" draws start each iteration from a font just read from
// its file, so they include converting every glyph used (meshes) or uploading the atlas (sprites);
// "repeated" draws reuse one font, which is what every later frame costs.
//
// Run under a display (xvfb-run -a bench/TextBenchmark). The font is found on VORCEL_FONT_PATHS,
// else in /usr/share/fonts/truetype/dejavu.

#include "GLBenchmark.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextPrimitive.h"

#include "benchmark/benchmark.h"

#include <cstdlib>
#include <string>

using namespace VorcelGL;

namespace
{

const int g_size = 512;

Vorcel::SearchPath fontPaths()
{
	const char *paths = std::getenv( "VORCEL_FONT_PATHS" );
	return Vorcel::SearchPath( paths && *paths ? paths : "/usr/share/fonts/truetype/dejavu" );
}

std::string text()
{
	const std::string line = "The quick brown fox jumps over the lazy dog 012345";
	std::string result;
	for( int i = 0; i < 20; ++i )
	{
		result += line;
		if( i < 19 )
		{
			result += '\n';
		}
	}
	// Lines of 50 characters and their newlines, cut at 1,000 characters in all.
	return result.substr( 0, 1000 );
}

struct Fixture
{

	Fixture()
		:	frameBuffer( new FrameBuffer )
	{
		frameBuffer->setColor( new ColorTexture( g_size, g_size ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_size, g_size, nullptr ) );
		frameBuffer->validate();
		for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
		{
			StatePtr s = new State( *State::defaultState() );
			s->add( new ShaderStateComponent(
				ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), "", "", Shader::constantFragmentSource(), new Vorcel::CompoundObject
			) );
			s->add( new TextPrimitive::Type( type ) );
			( type == TextPrimitive::Mesh ? meshState : spriteState ) = s;
		}
	}

	FontPtr freshFont() const
	{
		FontLoaderPtr loader = new FontLoader( fontPaths() );
		return loader->load( "DejaVuSans.ttf" );
	}

	void draw( const TextPrimitive &primitive, State *state )
	{
		VorcelGLBench::drawInPixels( *frameBuffer, g_size, [&] {
			glTranslatef( 4, g_size - 20, 0 );
			glScalef( 16, 16, 16 );
			primitive.render( state );
		} );
	}

	FrameBufferPtr frameBuffer;
	StatePtr meshState;
	StatePtr spriteState;

};

Fixture *g_fixture = nullptr;

void firstDraw( benchmark::State &state, StatePtr Fixture::*drawingState )
{
	for( auto _ : state )
	{
		state.PauseTiming();
		TextPrimitivePtr primitive = new TextPrimitive( text(), g_fixture->freshFont() );
		state.ResumeTiming();
		g_fixture->draw( *primitive, ( g_fixture->*drawingState ).get() );
		state.PauseTiming();
		primitive = nullptr;
		state.ResumeTiming();
	}
}

void repeatedDraw( benchmark::State &state, StatePtr Fixture::*drawingState )
{
	TextPrimitivePtr primitive = new TextPrimitive( text(), g_fixture->freshFont() );
	g_fixture->draw( *primitive, ( g_fixture->*drawingState ).get() );
	for( auto _ : state )
	{
		g_fixture->draw( *primitive, ( g_fixture->*drawingState ).get() );
	}
}

} // namespace

BENCHMARK_CAPTURE( firstDraw, meshes, &Fixture::meshState )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK_CAPTURE( firstDraw, sprites, &Fixture::spriteState )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK_CAPTURE( repeatedDraw, meshes, &Fixture::meshState )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK_CAPTURE( repeatedDraw, sprites, &Fixture::spriteState )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] { g_fixture = new Fixture; },
		[] { delete g_fixture; g_fixture = nullptr; }
	);
}
