// Editing a retained scene: 10,000 "removeObject" commands in one edit on a deferred scene of
// 10,000 named leaves, each under a block of its own (root, block, leaf, mesh), removing the
// names in the order they were described, in the opposite order, and 10,000 names that no group
// carries. Each run builds the scene through the renderer, timed on its own, just before the edit,
// and reports the edit's time as `per_build`, a multiple of that build's: the goal is within 2.
// The edit's time includes "editEnd", which releases what was removed.
//
// Beside them, one build alone; edits of one to five removals of a name that no group carries, what
// a host pays to take out a few objects; and an edit that replaces objects one at a time, removing
// one and describing another, whose rounds should each cost about a single removal.
//
// Run under a display (xvfb-run -a bench/RendererRemoveObjectBenchmark); for figures, with
// --benchmark_repetitions=5.

#include "GLBenchmark.h"

#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <chrono>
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

enum Removals
{
	BuildOrder,
	ReverseOrder,
	AbsentNames
};

std::vector<Vorcel::CompoundDataMap> removals( Removals order )
{
	std::vector<Vorcel::CompoundDataMap> result( g_numLeaves );
	for( int i = 0; i < g_numLeaves; ++i )
	{
		std::string name;
		switch( order )
		{
			case BuildOrder : name = leafName( i ); break;
			case ReverseOrder : name = leafName( g_numLeaves - 1 - i ); break;
			case AbsentNames : name = "absent" + std::to_string( i ); break;
		}
		result[i]["name"] = new Vorcel::StringData( name );
	}
	return result;
}

double secondsSince( const std::chrono::steady_clock::time_point &start )
{
	return std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
}

void BM_BuildNamedScene( benchmark::State &state )
{
	for( auto _ : state )
	{
		RendererPtr renderer = namedScene();
		benchmark::DoNotOptimize( renderer->scene().get() );
	}
}

void BM_RemoveInOneEdit( benchmark::State &state )
{
	const Removals order = Removals( state.range( 0 ) );
	const std::vector<Vorcel::CompoundDataMap> parameters = removals( order );
	const Vorcel::CompoundDataMap none;
	double buildSeconds = 0;
	double editSeconds = 0;
	// The first build of a process pays once for what later ones find made; left out, it would
	// flatter the ratio.
	namedScene();
	for( auto _ : state )
	{
		auto start = std::chrono::steady_clock::now();
		RendererPtr renderer = namedScene();
		const double build = secondsSince( start );

		start = std::chrono::steady_clock::now();
		renderer->command( "editBegin", none );
		size_t removed = 0;
		for( const auto &p : parameters )
		{
			removed += static_cast<const Vorcel::BoolData *>( renderer->command( "removeObject", p ).get() )->readable();
		}
		renderer->command( "editEnd", none );
		const double edit = secondsSince( start );

		state.SetIterationTime( edit );
		buildSeconds += build;
		editSeconds += edit;
		const size_t left = renderer->scene()->root()->children().size();
		if( order == AbsentNames ? removed != 0 || left != size_t( g_numLeaves ) : removed != size_t( g_numLeaves ) || left != 0 )
		{
			state.SkipWithError( "the edit removed what it should not, or left what it should remove" );
		}
	}
	state.counters["build_ms"] = 1000 * buildSeconds / state.iterations();
	state.counters["per_build"] = editSeconds / buildSeconds;
	state.SetItemsProcessed( state.iterations() * g_numLeaves );
}

/// Edits of a few removals of names that no group carries: each costs about one walk of the tree,
/// as long as the edit is too short to pay for an index of the names.
void BM_AFewRemovalsInAnEdit( benchmark::State &state )
{
	RendererPtr renderer = namedScene();
	const Vorcel::CompoundDataMap none;
	Vorcel::CompoundDataMap absent;
	absent["name"] = new Vorcel::StringData( "nobody" );
	for( auto _ : state )
	{
		renderer->command( "editBegin", none );
		for( int64_t i = 0; i < state.range( 0 ); ++i )
		{
			benchmark::DoNotOptimize( renderer->command( "removeObject", absent ) );
		}
		renderer->command( "editEnd", none );
	}
}

/// A host that takes out one object and describes its replacement, many times in one edit: the
/// tree changes between any two removals, so no removal can rely on what an earlier one found.
/// Reported per round of one removal and one addition, to set beside a single removal's walk.
void BM_RemovalsBetweenAdditions( benchmark::State &state )
{
	const int rounds = 100;
	const std::vector<Vorcel::CompoundDataMap> parameters = removals( BuildOrder );
	const Vorcel::CompoundDataMap none;
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex,
		new Vorcel::V3fVectorData( { Imath::V3f( 0, 0, 0 ), Imath::V3f( 1, 0, 0 ), Imath::V3f( 1, 1, 0 ) } )
	);
	Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( { 3 } );
	Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( { 0, 1, 2 } );
	for( auto _ : state )
	{
		RendererPtr renderer = namedScene();
		const auto start = std::chrono::steady_clock::now();
		renderer->command( "editBegin", none );
		for( int i = 0; i < rounds; ++i )
		{
			renderer->command( "removeObject", parameters[i] );
			renderer->attributeBegin();
			renderer->setAttribute( "name", new Vorcel::StringData( "replacement" + std::to_string( i ) ) );
			renderer->mesh( verticesPerFace, vertexIds, "linear", primVars );
			renderer->attributeEnd();
		}
		renderer->command( "editEnd", none );
		state.SetIterationTime( secondsSince( start ) / rounds );
		if( renderer->scene()->root()->children().size() != size_t( g_numLeaves ) )
		{
			state.SkipWithError( "the edit did not replace each object it removed" );
		}
	}
}

BENCHMARK( BM_BuildNamedScene )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RemoveInOneEdit )
	->ArgName( "order" )->Arg( BuildOrder )->Arg( ReverseOrder )->Arg( AbsentNames )
	->Unit( benchmark::kMillisecond )->UseManualTime()->Iterations( 5 );
BENCHMARK( BM_AFewRemovalsInAnEdit )->ArgName( "removals" )->DenseRange( 1, 5 )->Unit( benchmark::kMicrosecond );
BENCHMARK( BM_RemovalsBetweenAdditions )->Unit( benchmark::kMicrosecond )->UseManualTime()->Iterations( 5 );

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
