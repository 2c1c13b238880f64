// Binding a complete state (every registered component, in type id order), and applying a
// three-component partial state over a complete current state with a State::ScopedBinding, which
// binds the three, puts them into the current state and puts the previous three back at its end.
//
// Run under a display (xvfb-run -a bench/StateBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"
#include "VorcelGL/VorcelGL.h"

#include "benchmark/benchmark.h"

#include <cstdio>

namespace
{

void bindCompleteState( benchmark::State &benchmarkState )
{
	const VorcelGL::StatePtr state = new VorcelGL::State( true );
	glPushAttrib( GL_ALL_ATTRIB_BITS );
	for( auto _ : benchmarkState )
	{
		state->bind();
	}
	glPopAttrib();
	glFinish();
	benchmarkState.counters["components"] = double( VorcelGL::State::creators().size() );
}

void scopedBindingOfThreeComponents( benchmark::State &benchmarkState )
{
	const VorcelGL::StatePtr current = new VorcelGL::State( true );
	const VorcelGL::StatePtr partial = new VorcelGL::State( false );
	partial->add( new VorcelGL::Color( Imath::Color4f( 1, 0, 0, 1 ) ) );
	partial->add( new VorcelGL::DepthTestStateComponent( false ) );
	partial->add( new VorcelGL::DoubleSidedStateComponent( false ) );

	glPushAttrib( GL_ALL_ATTRIB_BITS );
	current->bind();
	for( auto _ : benchmarkState )
	{
		const VorcelGL::State::ScopedBinding binding( *partial, *current );
		benchmark::DoNotOptimize( current->get( VorcelGL::Color::staticTypeId() ) );
	}
	glPopAttrib();
	glFinish();
}

} // namespace

BENCHMARK( bindCompleteState )->Unit( benchmark::kNanosecond );
BENCHMARK( scopedBindingOfThreeComponents )->Unit( benchmark::kNanosecond );

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
