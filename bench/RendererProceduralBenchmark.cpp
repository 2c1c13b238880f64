// A deferred world built from a tree of procedurals: 4 children per procedural, 6 levels below the
// root, so 4,096 leaf procedurals. Every procedural opens an attribute block with a transform, a
// name and a colour for each child, and every leaf adds one small mesh of its own (distinct
// content, converted once and then found in the conversion cache). The tree is expanded as
// tasks on all cores and on 1, 2, 4 and 8 threads, and inline on the host thread. The goals: tasks
// on 8 threads at least 6 times faster than inline, tasks on one thread within 1.2 times inline,
// and the release of a finished scene (the counter "teardown", milliseconds per scene) no longer
// than a tenth of its build ("teardownShare"). BM_TreeInlineOnEachThread/8 expands 8 trees inline at
// once, one per thread: its time over 8 is what the machine leaves as the least that 8 threads of
// tasks could take.
//
// Beside it, where Debian's OpenSceneGraph is installed, the same tree built as an
// OpenSceneGraph graph of transforms and geodes on one thread.
//
// Run under a display (xvfb-run -a bench/RendererProceduralBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include "tbb/blocked_range.h"
#include "tbb/global_control.h"
#include "tbb/info.h"
#include "tbb/parallel_for.h"
#include "tbb/task_arena.h"

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
#include "osg/Geode"
#include "osg/Geometry"
#include "osg/Group"
#include "osg/MatrixTransform"
#include "osg/StateSet"
#include "osg/Uniform"
#endif

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace Imath;

namespace
{

const int g_width = 4;
const int g_depth = 6;

/// A quad whose corners depend on its index, so that every leaf has content of its own.
void leafMesh( VorcelScene::Renderer *renderer, int index )
{
	const float d = 0.001f * float( index );
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData;
	p->writable() = { V3f( 0, 0, d ), V3f( 1, 0, d ), V3f( 1, 1, d ), V3f( 0, 1, d ) };
	static const Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( std::vector<int>{ 4 } );
	static const Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( std::vector<int>{ 0, 1, 2, 3 } );
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );
	renderer->mesh( verticesPerFace, vertexIds, "linear", primVars );
}

class TreeProcedural : public VorcelScene::Renderer::Procedural
{

	public :

		TreeProcedural( int depth, int index )
			:	m_depth( depth ), m_index( index )
		{
		}

		Imath::Box3f bound() const override
		{
			return noBound;
		}

		void render( VorcelScene::Renderer *renderer ) const override
		{
			if( m_depth == 0 )
			{
				leafMesh( renderer, m_index );
				return;
			}
			for( int i = 0; i < g_width; ++i )
			{
				const int child = m_index * g_width + i;
				renderer->attributeBegin();
				renderer->concatTransform( M44f().setTranslation( V3f( float( i ), 0, 0 ) ) );
				renderer->setAttribute( "name", new Vorcel::StringData( "node" + std::to_string( child ) ) );
				renderer->setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( float( i ) / g_width, 0.5f, 0.5f, 1 ) ) );
				renderer->procedural( new TreeProcedural( m_depth - 1, child ) );
				renderer->attributeEnd();
			}
		}

	private :

		int m_depth;
		int m_index;

};

/// A deferred renderer in its world, with procedurals expanded as tasks or inline.
void beginTreeWorld( Renderer &renderer, bool tasks )
{
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer.worldBegin();
	renderer.setAttribute( "gl:procedural:reentrant", new Vorcel::BoolData( tasks ) );
}

ScenePtr buildTree( bool tasks )
{
	Renderer renderer;
	beginTreeWorld( renderer, tasks );
	renderer.procedural( new TreeProcedural( g_depth, 0 ) );
	renderer.worldEnd();
	return renderer.scene();
}

/// The first build of the process converts every leaf's mesh and enters every name; whichever case
/// ran first would pay for it, and the cases are to do the same work.
void buildOnceUntimed( bool tasks )
{
	buildTree( tasks );
}

/// Builds the tree as many times as the benchmark asks, timing each build, and then the release of
/// the finished scene on its own: the host drops a scene as often as it takes one, so the release
/// counts too, as the counter "teardown" (milliseconds per scene) and its share of the build.
void buildAndRelease( benchmark::State &state, bool tasks )
{
	using Clock = std::chrono::steady_clock;
	double buildSeconds = 0;
	double teardownSeconds = 0;
	for( auto _ : state )
	{
		const Clock::time_point start = Clock::now();
		ScenePtr scene = buildTree( tasks );
		const Clock::time_point built = Clock::now();
		scene = nullptr;
		const Clock::time_point released = Clock::now();

		const double build = std::chrono::duration<double>( built - start ).count();
		state.SetIterationTime( build );
		buildSeconds += build;
		teardownSeconds += std::chrono::duration<double>( released - built ).count();
	}
	const double iterations = double( state.iterations() );
	state.counters["teardown"] = benchmark::Counter( 1000 * teardownSeconds / iterations );
	state.counters["teardownShare"] = benchmark::Counter( buildSeconds > 0 ? teardownSeconds / buildSeconds : 0 );
}

void BM_TreeInline( benchmark::State &state )
{
	buildOnceUntimed( false );
	buildAndRelease( state, false );
	state.counters["leaves"] = double( 1 << ( 2 * g_depth ) );
}
BENCHMARK( BM_TreeInline )->Unit( benchmark::kMillisecond )->UseManualTime();

/// Argument 0: as many threads as the scheduler picks (all cores).
void BM_TreeTasks( benchmark::State &state )
{
	const int threads = int( state.range( 0 ) );
	std::unique_ptr<tbb::global_control> limit;
	if( threads > 0 )
	{
		limit.reset( new tbb::global_control( tbb::global_control::max_allowed_parallelism, threads ) );
	}
	buildOnceUntimed( true );
	buildAndRelease( state, true );
	state.counters["threads"] = threads > 0 ? threads : tbb::info::default_concurrency();
}
BENCHMARK( BM_TreeTasks )->Arg( 0 )->Arg( 1 )->Arg( 2 )->Arg( 4 )->Arg( 8 )->Unit( benchmark::kMillisecond )->UseManualTime();

/// The release of a scene alone (its manual time), built by tasks on as many threads as the first
/// argument says and released on as many as the second: what a release costs comes as much from
/// where the tree's memory came from as from the threads that free it, since every object goes
/// back to the heap of the thread that made it.
void BM_TreeRelease( benchmark::State &state )
{
	using Clock = std::chrono::steady_clock;
	for( auto _ : state )
	{
		ScenePtr scene;
		{
			tbb::global_control limit( tbb::global_control::max_allowed_parallelism, int( state.range( 0 ) ) );
			scene = buildTree( true );
		}
		tbb::global_control limit( tbb::global_control::max_allowed_parallelism, int( state.range( 1 ) ) );
		const Clock::time_point start = Clock::now();
		scene = nullptr;
		state.SetIterationTime( std::chrono::duration<double>( Clock::now() - start ).count() );
	}
}
BENCHMARK( BM_TreeRelease )->Args( { 1, 1 } )->Args( { 1, 8 } )->Args( { 8, 1 } )->Args( { 8, 8 } )->Unit( benchmark::kMillisecond )->UseManualTime();

/// What the release of the same tree, built by tasks on as many threads as the argument says,
/// takes with plain destructors on one thread, careless of where what may hold GL objects goes:
/// divided by the threads of BM_TreeRelease, the least that a release on them could take if it
/// scaled perfectly.
void BM_TreePlainRelease( benchmark::State &state )
{
	using Clock = std::chrono::steady_clock;
	for( auto _ : state )
	{
		GroupPtr root;
		{
			tbb::global_control limit( tbb::global_control::max_allowed_parallelism, int( state.range( 0 ) ) );
			ScenePtr scene = buildTree( true );
			// Held here too, the root is left whole by the scene's release.
			root = scene->root();
		}
		const Clock::time_point start = Clock::now();
		root = nullptr;
		state.SetIterationTime( std::chrono::duration<double>( Clock::now() - start ).count() );
	}
}
BENCHMARK( BM_TreePlainRelease )->Arg( 1 )->Arg( 8 )->Unit( benchmark::kMillisecond )->UseManualTime();

/// What the machine gives the expansion on several threads when nothing at all is shared but the
/// library's process-wide tables: as many renderers as threads, each expanding the whole tree inline
/// on a thread of its own, all at once. The time is that of one expansion (the procedural call
/// alone); divided by the number of threads, it is the least that tasks on that many threads could
/// take for one tree, as each thread's work then costs what it costs here.
void BM_TreeInlineOnEachThread( benchmark::State &state )
{
	const int threads = int( state.range( 0 ) );
	tbb::task_arena arena( threads );
	buildOnceUntimed( false );
	for( auto _ : state )
	{
		std::vector<double> seconds( threads, 0 );
		std::vector<ScenePtr> scenes( threads );
		arena.execute( [&] {
			tbb::parallel_for(
				tbb::blocked_range<int>( 0, threads, 1 ),
				[&]( const tbb::blocked_range<int> &range ) {
					for( int i = range.begin(); i != range.end(); ++i )
					{
						Renderer renderer;
						beginTreeWorld( renderer, false );
						const auto start = std::chrono::steady_clock::now();
						renderer.procedural( new TreeProcedural( g_depth, 0 ) );
						seconds[i] = std::chrono::duration<double>( std::chrono::steady_clock::now() - start ).count();
						scenes[i] = renderer.scene();
					}
				},
				tbb::simple_partitioner()
			);
		} );
		double sum = 0;
		for( double s : seconds )
		{
			sum += s;
		}
		state.SetIterationTime( sum / threads );
	}
	state.counters["threads"] = threads;
}
BENCHMARK( BM_TreeInlineOnEachThread )->Arg( 1 )->Arg( 8 )->Unit( benchmark::kMillisecond )->UseManualTime();

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH

osg::ref_ptr<osg::Node> osgNode( int depth, int index )
{
	if( depth == 0 )
	{
		const float d = 0.001f * float( index );
		osg::ref_ptr<osg::Vec3Array> p = new osg::Vec3Array;
		p->push_back( osg::Vec3( 0, 0, d ) );
		p->push_back( osg::Vec3( 1, 0, d ) );
		p->push_back( osg::Vec3( 1, 1, d ) );
		p->push_back( osg::Vec3( 0, 1, d ) );
		osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
		geometry->setVertexArray( p );
		geometry->addPrimitiveSet( new osg::DrawArrays( GL_QUADS, 0, 4 ) );
		osg::ref_ptr<osg::Geode> geode = new osg::Geode;
		geode->addDrawable( geometry );
		return geode;
	}
	osg::ref_ptr<osg::Group> group = new osg::Group;
	for( int i = 0; i < g_width; ++i )
	{
		const int child = index * g_width + i;
		osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform( osg::Matrix::translate( float( i ), 0, 0 ) );
		transform->setName( "node" + std::to_string( child ) );
		// The colour as the state of the transform, as the renderer keeps it in a block's state.
		transform->getOrCreateStateSet()->addUniform( new osg::Uniform( "Cs", osg::Vec4( float( i ) / g_width, 0.5f, 0.5f, 1 ) ) );
		transform->addChild( osgNode( depth - 1, child ) );
		group->addChild( transform );
	}
	return group;
}

void BM_TreeOpenSceneGraph( benchmark::State &state )
{
	for( auto _ : state )
	{
		osg::ref_ptr<osg::Node> root = osgNode( g_depth, 0 );
		state.PauseTiming();
		root = nullptr;
		state.ResumeTiming();
	}
}
BENCHMARK( BM_TreeOpenSceneGraph )->Unit( benchmark::kMillisecond )->UseRealTime();

#endif

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
