// Editing a retained scene: 10,000 "removeObject" commands in one edit on a deferred scene of
// 10,000 named leaves, each under a block of its own (root, block, leaf, mesh), removed in the
// order they were described and in the opposite order. Every command walks what is left of the
// tree, so the whole edit visits about N * N / 2 groups.
//
// Beside them, building the same scene through the renderer, the cost the edit is measured
// against, and one removal of a name that no group carries: a walk over the whole tree that
// removes nothing.
//
// Run under a display (xvfb-run -a bench/RendererRemoveObjectBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_numLeaves = 10000;

std::string leafName( int i )
{
	return "leaf" + std::to_string( i );
}

VorcelGL::RendererPtr namedScene()
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer->worldBegin();

	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex,
		new Vorcel::V3fVectorData( { Imath::V3f( 0, 0, 0 ), Imath::V3f( 1, 0, 0 ), Imath::V3f( 1, 1, 0 ), Imath::V3f( 0, 1, 0 ) } )
	);
	Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( { 4 } );
	Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( { 0, 1, 2, 3 } );
	for( int i = 0; i < g_numLeaves; ++i )
	{
		renderer->attributeBegin();
		renderer->setAttribute( "name", new Vorcel::StringData( leafName( i ) ) );
		renderer->mesh( verticesPerFace, vertexIds, "linear", primVars );
		renderer->attributeEnd();
	}
	renderer->worldEnd();
	return renderer;
}

std::vector<Vorcel::CompoundDataMap> removals( bool reversed )
{
	std::vector<Vorcel::CompoundDataMap> result( g_numLeaves );
	for( int i = 0; i < g_numLeaves; ++i )
	{
		result[i]["name"] = new Vorcel::StringData( leafName( reversed ? g_numLeaves - 1 - i : i ) );
	}
	return result;
}

void BM_BuildNamedScene( benchmark::State &state )
{
	for( auto _ : state )
	{
		RendererPtr renderer = namedScene();
		benchmark::DoNotOptimize( renderer->scene().get() );
	}
}

void BM_RemoveEveryLeafInOneEdit( benchmark::State &state )
{
	const std::vector<Vorcel::CompoundDataMap> parameters = removals( state.range( 0 ) );
	const Vorcel::CompoundDataMap none;
	for( auto _ : state )
	{
		state.PauseTiming();
		RendererPtr renderer = namedScene();
		state.ResumeTiming();

		renderer->command( "editBegin", none );
		for( const auto &p : parameters )
		{
			renderer->command( "removeObject", p );
		}
		renderer->command( "editEnd", none );

		state.PauseTiming();
		if( !renderer->scene()->root()->children().empty() )
		{
			state.SkipWithError( "leaves were left" );
		}
		renderer = nullptr;
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * g_numLeaves );
}

void BM_RemoveAMissingName( benchmark::State &state )
{
	RendererPtr renderer = namedScene();
	const Vorcel::CompoundDataMap none;
	Vorcel::CompoundDataMap missing;
	missing["name"] = new Vorcel::StringData( "nobody" );
	renderer->command( "editBegin", none );
	for( auto _ : state )
	{
		benchmark::DoNotOptimize( renderer->command( "removeObject", missing ) );
	}
	renderer->command( "editEnd", none );
}

BENCHMARK( BM_BuildNamedScene )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RemoveEveryLeafInOneEdit )->Arg( 0 )->Arg( 1 )->ArgName( "reversed" )->Unit( benchmark::kMillisecond )->Iterations( 3 );
BENCHMARK( BM_RemoveAMissingName )->Unit( benchmark::kMicrosecond );

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
