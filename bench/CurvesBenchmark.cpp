// 10,000 cubic Bezier curves of 4 control points each, drawn into a 512 x 512 target: as ribbons
// through the built-in cubic-ribbons geometry stage, as GL lines through the cubic-lines stage, and
// as a raw GL draw of the same line-adjacency primitives with the same ribbons program, one
// element buffer and the uniforms set once. The primitive's extra work per draw is the passes'
// attribute push and pop, the state look-ups, binding its set-up (program, uniforms and attribute
// buffers) and the index buffer. The goal is ribbons within 1.3 times the raw draw.
//
// Picking the ribbons in GL selection mode, where the library makes their triangles on the CPU for
// every pass, is measured beside drawing them. So is the first draw of curves whose counts claim
// far more vertices than there are points (two of 2^31 - 1 over ten points), which builds the
// index lists: it must cost what the points cost, not what the counts claim.
//
// Run under a display (xvfb-run -a bench/CurvesBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextureLoader.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <limits>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_numCurves = 10000;
const int g_size = 512;

struct Fixture
{

	Fixture()
		:	frameBuffer( new FrameBuffer ), points( new Vorcel::V3fVectorData )
	{
		frameBuffer->setColor( new ColorTexture( g_size, g_size ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_size, g_size, nullptr ) );
		frameBuffer->validate();

		// A 100 x 100 grid of small S-shaped curves.
		std::vector<Imath::V3f> &p = points->writable();
		for( int i = 0; i < g_numCurves; ++i )
		{
			const float x = ( i % 100 ) * 5.0f + 6.0f;
			const float y = ( i / 100 ) * 5.0f + 6.0f;
			p.push_back( Imath::V3f( x, y, 0 ) );
			p.push_back( Imath::V3f( x + 1, y + 3, 0 ) );
			p.push_back( Imath::V3f( x + 2, y - 3, 0 ) );
			p.push_back( Imath::V3f( x + 3, y, 0 ) );
		}
		curves = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( std::vector<int>( g_numCurves, 4 ) ), 1.0f );
		curves->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, points ) );

		const Vorcel::SearchPath includePaths( VORCELGL_BENCH_GLSL_DIR );
		loader = new ShaderLoader( Vorcel::SearchPath( "" ), &includePaths );
		ribbonsState = new State( *State::defaultState() );
		ribbonsState->add( new ShaderStateComponent(
			loader, TextureLoader::defaultTextureLoader(), "", "", Shader::constantFragmentSource(), new Vorcel::CompoundObject
		) );
		linesState = new State( *ribbonsState );
		linesState->add( new CurvesPrimitive::UseGLLines( true ) );

		// The raw draw: the same program the primitive makes for ribbons, fed by hand.
		rawShader = loader->create( "", CurvesPrimitive::cubicRibbonsGeometrySource(), Shader::constantFragmentSource() );
		const std::vector<Imath::V3f> &pv = points->readable();
		rawPoints = new Buffer( pv.data(), pv.size() * sizeof( Imath::V3f ), GL_ARRAY_BUFFER, GL_STATIC_DRAW );
		std::vector<unsigned> indices( pv.size() );
		for( size_t i = 0; i < indices.size(); ++i )
		{
			indices[i] = i;
		}
		rawIndices = new Buffer( indices.data(), indices.size() * sizeof( unsigned ), GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW );
	}

	void draw( const std::function<void()> &drawing )
	{
		VorcelGLBench::drawInPixels( *frameBuffer, g_size, drawing );
	}

	void rawDraw()
	{
		glUseProgram( rawShader->program() );
		const Shader::Parameter *p = rawShader->vertexAttribute( "vertexP" );
		const Imath::M44f &basis = Vorcel::CubicBasisf::bezier().matrix;
		glUniformMatrix4fv( rawShader->uniformParameter( "basis" )->location, 1, GL_FALSE, basis.getValue() );
		glUniform1f( rawShader->uniformParameter( "width" )->location, 1.0f );
		glUniform3f( rawShader->uniformParameter( "Cs" )->location, 1, 1, 1 );
		Buffer::ScopedBinding vertices( *rawPoints, GL_ARRAY_BUFFER );
		glEnableVertexAttribArray( p->location );
		glVertexAttribPointer( p->location, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
		Buffer::ScopedBinding elements( *rawIndices, GL_ELEMENT_ARRAY_BUFFER );
		glDrawElements( GL_LINES_ADJACENCY, g_numCurves * 4, GL_UNSIGNED_INT, nullptr );
		glDisableVertexAttribArray( p->location );
		glUseProgram( 0 );
	}

	FrameBufferPtr frameBuffer;
	Vorcel::V3fVectorDataPtr points;
	CurvesPrimitivePtr curves;
	ShaderLoaderPtr loader;
	StatePtr ribbonsState;
	StatePtr linesState;
	ShaderPtr rawShader;
	BufferPtr rawPoints;
	BufferPtr rawIndices;

};

Fixture *g_fixture = nullptr;

void cubicRibbons( benchmark::State &state )
{
	for( auto _ : state )
	{
		g_fixture->draw( [] { g_fixture->curves->render( g_fixture->ribbonsState.get() ); } );
	}
}

void cubicGLLines( benchmark::State &state )
{
	for( auto _ : state )
	{
		g_fixture->draw( [] { g_fixture->curves->render( g_fixture->linesState.get() ); } );
	}
}

void cubicRibbonsPickedByGLSelection( benchmark::State &state )
{
	std::vector<HitRecord> hits;
	for( auto _ : state )
	{
		hits.clear();
		g_fixture->draw( [&] {
			Selector selector( Imath::Box2f( Imath::V2f( 0.25f ), Imath::V2f( 0.75f ) ), Selector::GLSelect, hits );
			g_fixture->curves->render( g_fixture->ribbonsState.get() );
		} );
	}
	benchmark::DoNotOptimize( hits.data() );
}

void firstDrawOfCountsClaimingFarMoreThanThePoints( benchmark::State &state )
{
	std::vector<Imath::V3f> points;
	for( int i = 0; i < 10; ++i )
	{
		points.push_back( Imath::V3f( 6.0f + 50 * i, 256, 0 ) );
	}
	const int huge = std::numeric_limits<int>::max();
	for( auto _ : state )
	{
		CurvesPrimitivePtr claims = new CurvesPrimitive( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { huge, huge, 4 } ), 2.0f );
		claims->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( points ) ) );
		g_fixture->draw( [&] { claims->render( g_fixture->ribbonsState.get() ); } );
	}
}

void rawCubicRibbons( benchmark::State &state )
{
	for( auto _ : state )
	{
		g_fixture->draw( [] { g_fixture->rawDraw(); } );
	}
}

} // namespace

BENCHMARK( cubicRibbons )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( cubicGLLines )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawCubicRibbons )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( cubicRibbonsPickedByGLSelection )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( firstDrawOfCountsClaimingFarMoreThanThePoints )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] { g_fixture = new Fixture; },
		[] { delete g_fixture; g_fixture = nullptr; }
	);
}
