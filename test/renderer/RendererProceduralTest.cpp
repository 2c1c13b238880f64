/*
 * Expands procedurals inline on the calling thread or as scheduler tasks and checks that the world
 * they leave behind is the one expected. The first fixture opens a deferred world, lets nested
 * procedurals add named and coloured squares, ends the world, and then inspects the scene's groups
 * or compares their descriptions as sorted strings. The second fixture runs one description in
 * immediate, inline and task mode and judges the drawn picture and the captured messages. Inline
 * expansion serves as the reference for tasks. Many lambdas write to locals of the test by
 * reference, which works because the host's procedural() call returns after its whole expansion
 * has finished.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include "tbb/global_control.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace Imath;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;

// The helpers are static and keep no state in the fixture, so procedurals running on other threads
// can call them without sharing anything through it.
class RendererProceduralThreadsTest : public GLTest
{

	protected :

		/// A deferred renderer whose world is open, procedurals expanded as tasks unless told
		/// otherwise.
		static void beginDeferredWorld( Renderer &renderer, bool reentrant = true )
		{
			// The mode is an option and is set before the world opens. The reentrant flag is an
			// attribute, so it is set inside the world, where the procedurals called afterwards
			// see it.
			renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
			renderer.worldBegin();
			renderer.setAttribute( "gl:procedural:reentrant", new Vorcel::BoolData( reentrant ) );
		}

		static std::string stringAttribute( VorcelScene::Renderer *renderer, const std::string &name )
		{
			Vorcel::ConstStringDataPtr s = Vorcel::runTimeCast<const Vorcel::StringData>( renderer->getAttribute( name ) );
			return s ? s->readable() : "<none>";
		}

		/// A tree of procedurals `depth` levels deep with `width` children each. Every level moves,
		/// names, colours and tags its content, mirrors some of it, and leaves a square.
		static void tree( VorcelScene::Renderer *renderer, const std::string &path, int depth, int width )
		{
			// Comes before the depth test, so the nodes at depth 0 leave a square too. Depth 3 and
			// width 3 give 1 + 3 + 9 + 27 = 40 squares.
			addSquare( renderer, V2f( 0 ), 0.1f );
			if( depth == 0 )
			{
				return;
			}
			for( int i = 0; i < width; ++i )
			{
				const std::string childPath = path + "." + std::to_string( i );
				// The block keeps one child's transform, name, colour and tag from reaching the
				// next child.
				renderer->attributeBegin();
				renderer->concatTransform( M44f().setTranslation( V3f( float( i ), float( depth ), 0 ) ) );
				// Mirroring flips the handedness, and two mirrored levels cancel: the square of
				// root.1.0 is mirrored once, that of root.1.1 twice. A task that lost or repeated
				// part of its parent's transform would therefore differ in orientation as well as
				// position.
				if( i == 1 )
				{
					renderer->concatTransform( M44f().setScale( V3f( -1, 1, 1 ) ) );
				}
				setName( renderer, childPath );
				renderer->setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( float( i ) / width, float( depth ) / 4.0f, 0.5f, 1 ) ) );
				renderer->setAttribute( "user:tag", new Vorcel::StringData( childPath ) );
				// Captured by value, because a task runs this after the call to tree() that made
				// it has returned and its locals are gone.
				renderer->procedural( procedural( [childPath, depth, width]( VorcelScene::Renderer *r ) { tree( r, childPath, depth - 1, width ); } ) );
				renderer->attributeEnd();
			}
		}

		// The root node is added by the host itself; everything below it comes from procedurals.
		// The two values of reentrant must give equal results.
		static std::vector<std::string> buildTree( bool reentrant, int depth, int width )
		{
			Renderer renderer;
			beginDeferredWorld( renderer, reentrant );
			tree( &renderer, "root", depth, width );
			renderer.worldEnd();
			return describeScene( renderer.scene().get() );
		}

};

TEST_F( RendererProceduralThreadsTest, InlineExpansionAddsItsContentOnceInCallOrder )
{
	Renderer renderer;
	beginDeferredWorld( renderer, false );
	// A default-constructed id matches no running thread, so the check after worldEnd() also fails
	// if the procedural was never expanded.
	std::thread::id expandedOn;
	addSquare( &renderer, V2f( 0 ), 1 );
	renderer.procedural( procedural( [&expandedOn]( VorcelScene::Renderer *r ) {
		expandedOn = std::this_thread::get_id();
		for( const char *name : { "p0", "p1", "p2" } )
		{
			setName( r, name );
			addSquare( r, V2f( 0 ), 1 );
		}
	} ) );
	// Set outside any block, after the procedural. Inline expansion has finished by now, so this
	// square must follow all three of the procedural's.
	setName( &renderer, "after" );
	addSquare( &renderer, V2f( 0 ), 1 );
	renderer.worldEnd();

	EXPECT_EQ( expandedOn, std::this_thread::get_id() );
	std::vector<std::string> names;
	for( const auto &child : renderer.scene()->root()->children() )
	{
		// Each square is expected as a group of its own under the root, carrying the state it was
		// drawn with. The assertion stops the test before a null group is dereferenced.
		const Group *leaf = Vorcel::runTimeCast<const Group>( child.get() );
		ASSERT_TRUE( leaf );
		const NameStateComponent *n = Vorcel::runTimeCast<const NameStateComponent>( leaf->getState()->get( NameStateComponent::staticTypeId() ) );
		// A leaf whose state has no name component counts as unnamed, which is what the first
		// square, added before any setName(), is expected to be.
		names.push_back( n ? n->name() : "" );
	}
	// Comparing the whole list checks order and count together: a second expansion would repeat p0
	// to p2, and a late one would put them behind "after".
	EXPECT_EQ( names, std::vector<std::string>( { "", "p0", "p1", "p2", "after" } ) );
}

TEST_F( RendererProceduralThreadsTest, TasksBuildTheSameSceneAsInlineExpansion )
{
	// The larger trees have far more procedurals than the scheduler is given at once, so that most
	// children are expanded by the thread that queued them, after their parent, from the position
	// they were called at; on one thread nearly all are.
	struct Case
	{
		int depth;
		int width;
		// 0 leaves the scheduler's own limit in place; any other value caps the threads for both
		// builds of the case.
		size_t threads;
		// One square per procedural.
		size_t squares;
	};
	const Case cases[] = {
		{ 3, 3, 0, 1 + 3 + 9 + 27 },
		{ 5, 4, 0, 1 + 4 + 16 + 64 + 256 + 1024 },
		{ 5, 4, 1, 1 + 4 + 16 + 64 + 256 + 1024 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( "depth " + std::to_string( c.depth ) + ", width " + std::to_string( c.width ) + ", threads " + std::to_string( c.threads ) );
		// The cap holds for as long as this object lives, so it is declared outside the if and
		// lasts to the end of the iteration.
		std::unique_ptr<tbb::global_control> limit;
		if( c.threads )
		{
			limit.reset( new tbb::global_control( tbb::global_control::max_allowed_parallelism, c.threads ) );
		}
		const std::vector<std::string> inlineScene = buildTree( false, c.depth, c.width );
		const std::vector<std::string> taskScene = buildTree( true, c.depth, c.width );
		// Checked against a known count first, since two scenes lacking the same squares would
		// still compare equal.
		ASSERT_EQ( inlineScene.size(), c.squares );
		EXPECT_EQ( taskScene, inlineScene );
	}
}

TEST_F( RendererProceduralThreadsTest, SiblingProceduralsExpandAtTheSameTime )
{
	// Each sibling waits for the other to start: expanded one after the other, the first would
	// wait in vain.
	std::atomic<int> started( 0 );
	// Counts the siblings that saw both started. If they ran in turn, the first would time out and
	// add 0, the second would find started at 2 and add 1, and the total would be 1 instead of 2.
	std::atomic<int> metTheOther( 0 );
	auto sibling = [&started, &metTheOther]( VorcelScene::Renderer *r ) {
		started.fetch_add( 1 );
		// The deadline turns a missing partner into a failed expectation after five seconds rather
		// than a test that hangs.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds( 5 );
		while( started.load() < 2 && std::chrono::steady_clock::now() < deadline )
		{
			std::this_thread::sleep_for( std::chrono::milliseconds( 1 ) );
		}
		metTheOther.fetch_add( started.load() >= 2 );
		addSquare( r, V2f( 0 ), 1 );
	};

	Renderer renderer;
	beginDeferredWorld( renderer );
	// The siblings are called from within an outer procedural because a host call waits for its
	// expansion to finish: two procedurals called directly by the host would run one after the
	// other.
	renderer.procedural( procedural( [&sibling]( VorcelScene::Renderer *r ) {
		r->procedural( procedural( sibling ) );
		r->procedural( procedural( sibling ) );
	} ) );
	renderer.worldEnd();
	EXPECT_EQ( metTheOther.load(), 2 );
	EXPECT_EQ( renderer.scene()->root()->children().size(), 2u );
}

TEST_F( RendererProceduralThreadsTest, LargeTreesSpreadOverSeveralThreads )
{
	std::mutex mutex;
	std::set<std::thread::id> threads;
	// Held in a named std::function so that the lambda can call itself through the reference it
	// captures. It has to outlive the tasks, which it does because the host's procedural() call
	// waits for them.
	std::function<void( VorcelScene::Renderer *, int )> node = [&]( VorcelScene::Renderer *r, int depth ) {
		{
			// The set is shared by all tasks. The lock covers just the insertion, so the sleep
			// below does not force the nodes to run in turn.
			std::lock_guard<std::mutex> lock( mutex );
			threads.insert( std::this_thread::get_id() );
		}
		// Enough work per node for the workers to wake up and take some.
		std::this_thread::sleep_for( std::chrono::milliseconds( 2 ) );
		addSquare( r, V2f( float( depth ) ), 0.5f );
		if( depth > 0 )
		{
			for( int i = 0; i < 4; ++i )
			{
				r->procedural( procedural( [&node, depth]( VorcelScene::Renderer *rr ) { node( rr, depth - 1 ); } ) );
			}
		}
	};

	Renderer renderer;
	beginDeferredWorld( renderer );
	renderer.procedural( procedural( [&node]( VorcelScene::Renderer *r ) { node( r, 3 ); } ) );
	renderer.worldEnd();
	// Read without the lock, as the expansion is over and no task touches the set any more.
	EXPECT_GT( threads.size(), 1u );
	// Starting at depth 3 with four children a node gives 85 squares, so spreading the work must
	// neither lose nor repeat a node.
	EXPECT_EQ( describeScene( renderer.scene().get() ).size(), 1u + 4u + 16u + 64u );
}

TEST_F( RendererProceduralThreadsTest, ChildrenStartAfterTheirParentHasReturned )
{
	Renderer renderer;
	beginDeferredWorld( renderer );
	renderer.procedural( procedural( []( VorcelScene::Renderer *r ) {
		setName( r, "before" );
		addSquare( r, V2f( 0 ), 1 );
		// Called between the two squares of its parent. Inline expansion would put its square
		// between them as well; as a task it has to wait until the parent has returned.
		r->procedural( procedural( []( VorcelScene::Renderer *rr ) {
			setName( rr, "child" );
			addSquare( rr, V2f( 0 ), 1 );
		} ) );
		setName( r, "after" );
		addSquare( r, V2f( 0 ), 1 );
	} ) );
	renderer.worldEnd();

	std::vector<std::string> names;
	for( const auto &child : renderer.scene()->root()->children() )
	{
		const Group *leaf = Vorcel::runTimeCast<const Group>( child.get() );
		ASSERT_TRUE( leaf );
		const NameStateComponent *n = Vorcel::runTimeCast<const NameStateComponent>( leaf->getState()->get( NameStateComponent::staticTypeId() ) );
		names.push_back( n ? n->name() : "" );
	}
	// The order of the root's children shows the order of execution: the child's square comes last
	// although its procedural was called before "after" was drawn.
	EXPECT_EQ( names, std::vector<std::string>( { "before", "after", "child" } ) );
}

TEST_F( RendererProceduralThreadsTest, UserAttributesReadTheInnermostValueInlineAndInTasks )
{
	for( bool reentrant : { false, true } )
	{
		SCOPED_TRACE( reentrant ? "tasks" : "inline" );
		Renderer renderer;
		beginDeferredWorld( renderer, reentrant );
		std::string read;
		// Three nested levels set the same name, and the task's starting state has to combine them
		// with the inner one winning. The distinct values tell which level was read if it does
		// not.
		renderer.setAttribute( "user:value", new Vorcel::StringData( "outermost" ) );
		renderer.attributeBegin();
		renderer.setAttribute( "user:value", new Vorcel::StringData( "middle" ) );
		renderer.attributeBegin();
		renderer.setAttribute( "user:value", new Vorcel::StringData( "innermost" ) );
		renderer.procedural( procedural( [&read]( VorcelScene::Renderer *r ) { read = stringAttribute( r, "user:value" ); } ) );
		renderer.attributeEnd();
		renderer.attributeEnd();
		renderer.worldEnd();
		// The string starts empty, so this fails too when the procedural never ran.
		EXPECT_EQ( read, "innermost" );
	}
}

TEST_F( RendererProceduralThreadsTest, ATaskThatChangesTheStateItStartsFromChangesNeitherItsParentNorItsSiblings )
{
	// A task starts from its parent's state with its own level merged in, and leaves share the state
	// in effect until it changes: each change here comes after a leaf took the state, and each
	// level's outer state is taken up again afterwards, by a leaf, a sibling or the world.
	const Color4f red( 1, 0, 0, 1 ), green( 0, 1, 0, 1 ), blue( 0, 0, 1, 1 ), white( 1 );
	const auto colour = []( VorcelScene::Renderer *r, const Color4f &c ) {
		r->setAttribute( "gl:color", new Vorcel::Color4fData( c ) );
	};
	const auto square = []( VorcelScene::Renderer *r, const std::string &name ) {
		setName( r, name );
		addSquare( r, V2f( 0 ), 0.5f );
	};
	const auto build = [&]( bool reentrant ) {
		Renderer renderer;
		beginDeferredWorld( renderer, reentrant );
		colour( &renderer, red );
		renderer.setAttribute( "user:tag", new Vorcel::StringData( "world" ) );
		// References suffice here, because the colours and helpers live until build() returns,
		// which is after the expansion.
		renderer.procedural( procedural( [&]( VorcelScene::Renderer *r ) {
			square( r, "parentBefore" );
			for( int i = 0; i < 2; ++i )
			{
				const std::string child = "child" + std::to_string( i );
				r->attributeBegin();
				colour( r, green );
				// The loop variable and the child's name are copied, since the loop has moved on
				// by the time a task runs. The remaining captures refer to locals that outlast the
				// tasks.
				r->procedural( procedural( [&, i, child]( VorcelScene::Renderer *c ) {
					square( c, child + "Before" );
					// Just the first child changes its colour and tag. The second keeps green and
					// "world", so a change leaking between siblings would show in its leaves.
					if( i == 0 )
					{
						colour( c, blue );
						c->setAttribute( "user:tag", new Vorcel::StringData( "child0" ) );
					}
					square( c, child + "After" );
					c->procedural( procedural( [child]( VorcelScene::Renderer *g ) {
						// Drawn before the grandchild names itself, so it shows the state handed
						// down at the call: for child0 that is blue, the tag "child0" and the name
						// "child0After".
						addSquare( g, V2f( 0 ), 0.25f );
						setName( g, child + "Grandchild" );
						addSquare( g, V2f( 0 ), 0.25f );
					} ) );
				} ) );
				r->attributeEnd();
			}
			// The green set for the children ended with their blocks, so this leaf must be red
			// again.
			square( r, "parentAfter" );
		} ) );
		// Changes the host's colour after the expansion. The procedural's leaves must keep the
		// colours they were drawn with, and the world's own leaf must be white.
		colour( &renderer, white );
		square( &renderer, "world" );
		renderer.worldEnd();
		return describeScene( renderer.scene().get() );
	};

	// Within this test the name hides the Leaf of the primitive test support.
	struct Leaf
	{
		const char *name;
		Color4f color;
		const char *user;
	};
	// Eleven leaves: two of the parent, four under each child counting its grandchild's two, and
	// one of the host.
	const Leaf leaves[] = {
		{ "parentBefore", red, "world" },
		{ "parentAfter", red, "world" },
		{ "child0Before", green, "world" },
		{ "child0After", blue, "child0" },
		// Unnamed within its own level, it carries the name its parent's level had last.
		{ "child0After", blue, "child0" },
		{ "child0Grandchild", blue, "child0" },
		{ "child1Before", green, "world" },
		{ "child1After", green, "world" },
		{ "child1After", green, "world" },
		{ "child1Grandchild", green, "world" },
		{ "world", white, "world" },
	};
	std::vector<std::string> expected;
	for( const Leaf &leaf : leaves )
	{
		LeafDescription d;
		d.name = leaf.name;
		d.color = leaf.color;
		d.user = leaf.user;
		// Nothing in build() moves or mirrors, so each leaf is right-handed with an identity
		// transform.
		d.rightHanded = true;
		d.transform = M44f();
		expected.push_back( d.str() );
	}
	// The table is grouped by procedural, while the comparison below is of vectors, where order
	// counts. Sorting brings it into the order of the scene's description.
	std::sort( expected.begin(), expected.end() );

	EXPECT_EQ( build( false ), expected );
	// On one thread a child is more likely to be expanded by the thread that queued it, so both
	// ways of starting a child from its parent's state get exercised.
	for( size_t threads : { 0, 1 } )
	{
		SCOPED_TRACE( "tasks on " + std::to_string( threads ) + " threads" );
		std::unique_ptr<tbb::global_control> limit;
		if( threads )
		{
			limit.reset( new tbb::global_control( tbb::global_control::max_allowed_parallelism, threads ) );
		}
		EXPECT_EQ( build( true ), expected );
	}
}

TEST_F( RendererProceduralThreadsTest, ThreadOfAProceduralsOwnMakingCannotCallTheRenderer )
{
	Renderer renderer;
	beginDeferredWorld( renderer );
	std::string thrown;
	renderer.procedural( procedural( [&thrown]( VorcelScene::Renderer *r ) {
		// The exception is caught on the new thread itself, because one escaping a std::thread
		// ends the process. Joining before the procedural returns keeps the renderer pointer and
		// the string valid for that thread.
		std::thread own( [&thrown, r] { thrown = thrownText( [r] { r->attributeBegin(); } ); } );
		own.join();
	} ) );
	EXPECT_EQ( thrown, "Invalid thread used on deferred render! Procedurals should not instantiate threads!" );

	CapturedMessages captured;
	renderer.worldEnd();
	// The refused attributeBegin() must not have opened a block, or the world would not end
	// without a message.
	EXPECT_TRUE( captured.messages().empty() );
}

TEST_F( RendererProceduralThreadsTest, ExceptionInATaskReachesTheCallerAndTheRendererStaysUsable )
{
	// On one thread the failing child, queued after its siblings, is expanded by its parent's
	// thread rather than by the scheduler.
	for( size_t threads : { 0, 1 } )
	{
		SCOPED_TRACE( "threads " + std::to_string( threads ) );
		std::unique_ptr<tbb::global_control> limit;
		if( threads )
		{
			limit.reset( new tbb::global_control( tbb::global_control::max_allowed_parallelism, threads ) );
		}

		Renderer renderer;
		beginDeferredWorld( renderer );
		// The exception is thrown in a nested task but has to come out of the host's outermost
		// procedural() call, with its text intact.
		const std::string text = thrownText( [&renderer] {
			renderer.procedural( procedural( []( VorcelScene::Renderer *r ) {
				r->attributeBegin();
				addSquare( r, V2f( 0 ), 1 );
				for( int i = 0; i < 4; ++i )
				{
					r->procedural( procedural( []( VorcelScene::Renderer *rr ) { addSquare( rr, V2f( 0 ), 1 ); } ) );
				}
				// Called last, after four siblings that succeed. As a task it throws after its
				// parent has returned, so the parent's attributeEnd() below is still reached.
				r->procedural( procedural( []( VorcelScene::Renderer * ) { throw Vorcel::Exception( "procedural failed" ); } ) );
				r->attributeEnd();
			} ) );
		} );
		EXPECT_EQ( text, "procedural failed" );

		// Host calls build into the world again, and the world ends cleanly.
		CapturedMessages captured;
		setName( &renderer, "afterwards" );
		addSquare( &renderer, V2f( 0 ), 1 );
		renderer.procedural( procedural( []( VorcelScene::Renderer *r ) { addSquare( r, V2f( 0 ), 1 ); } ) );
		renderer.worldEnd();
		EXPECT_TRUE( captured.messages().empty() );
		const Group *root = renderer.scene()->root().get();
		// A lower bound, because how many of the four siblings ran before the failure is not
		// fixed. The three that must be there are the parent's own square, "afterwards" and the
		// square of the last procedural.
		ASSERT_GE( root->children().size(), 3u );
	}
}

TEST_F( RendererProceduralThreadsTest, ExpansionDoesNotTakeOverTheRenderersLifetime )
{
	// One on the stack, one on the heap that nobody counts yet: neither may be deleted by the
	// tasks letting go of it.
	Renderer onStack;
	beginDeferredWorld( onStack );
	onStack.procedural( procedural( []( VorcelScene::Renderer *r ) { r->procedural( procedural( []( VorcelScene::Renderer *rr ) { addSquare( rr, V2f( 0 ), 1 ); } ) ); } ) );
	onStack.worldEnd();
	// A count still at zero means that every reference taken for the expansion was given back
	// without deleting the object.
	EXPECT_EQ( onStack.refCount(), 0 );
	EXPECT_EQ( describeScene( onStack.scene().get() ).size(), 1u );

	Renderer *uncounted = new Renderer;
	beginDeferredWorld( *uncounted );
	uncounted->procedural( procedural( []( VorcelScene::Renderer *r ) { addSquare( r, V2f( 0 ), 1 ); } ) );
	uncounted->worldEnd();
	EXPECT_EQ( uncounted->refCount(), 0 );
	// Takes ownership after the count has been checked, since holding the renderer here raises it.
	// The renderer is deleted when this pointer goes out of scope.
	RendererPtr owner( uncounted );
	EXPECT_EQ( describeScene( owner->scene().get() ).size(), 1u );
}

TEST_F( RendererProceduralThreadsTest, HostOnlyCallsFromAProceduralAreRefused )
{
	for( bool reentrant : { false, true } )
	{
		SCOPED_TRACE( reentrant ? "tasks" : "inline" );
		Renderer renderer;
		beginDeferredWorld( renderer, reentrant );
		CapturedMessages captured;
		renderer.procedural( procedural( []( VorcelScene::Renderer *r ) {
			r->worldEnd();
			r->worldBegin();
			r->setOption( "gl:mode", new Vorcel::StringData( "immediate" ) );
			r->camera( "c", Vorcel::CompoundDataMap() );
			r->display( "d.exr", "exr", "rgba", Vorcel::CompoundDataMap() );
			r->command( "editBegin", Vorcel::CompoundDataMap() );
			r->command( "editEnd", Vorcel::CompoundDataMap() );
			// Drawn after the refused calls to show that they do not stop the procedural or close
			// the world under it.
			addSquare( r, V2f( 0 ), 1 );
		} ) );
		// One warning for each refused call, in call order, the same for inline expansion and for
		// tasks.
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::worldEnd", "Cannot call worldEnd() during a procedural expansion." },
			{ Warning, "Renderer::worldBegin", "Cannot call worldBegin() during a procedural expansion." },
			{ Warning, "Renderer::setOption", "Cannot call setOption during a procedural expansion." },
			{ Warning, "VorcelGL::Renderer::camera", "Cameras can not be specified during a procedural expansion." },
			{ Warning, "VorcelGL::Renderer::display", "Displays can not be specified during a procedural expansion." },
			{ Warning, "Renderer::command", "Cannot call editBegin during a procedural expansion." },
			{ Warning, "Renderer::command", "Cannot call editEnd during a procedural expansion." },
		} );
		// The world is still open and ends on the host's call, with no edit begun.
		EXPECT_FALSE( Vorcel::runTimeCast<const Vorcel::BoolData>( renderer.command( "editQuery", Vorcel::CompoundDataMap() ) )->readable() );
		addSquare( &renderer, V2f( 0 ), 1 );
		renderer.worldEnd();
		// One square from the procedural and one from the host after it.
		EXPECT_EQ( renderer.scene()->root()->children().size(), 2u );
		Vorcel::ConstStringDataPtr mode = Vorcel::runTimeCast<const Vorcel::StringData>( renderer.getOption( "gl:mode" ) );
		EXPECT_EQ( mode->readable(), "deferred" );
	}
}

/// The three ways a procedural is expanded: in immediate mode, and in deferred mode inline or as
/// tasks. Each must leave the caller the same world.
class RendererProceduralFailureTest : public GLTest, public ::testing::WithParamInterface<const char *>
{

	protected :

		bool immediate() const
		{
			// The parameter is a C string, so it is converted to compare the text rather than the
			// pointers.
			return std::string( GetParam() ) == "immediate";
		}

		/// The world described in the way under test, drawn.
		Picture render( const Description &world )
		{
			if( immediate() )
			{
				return renderImmediate( world );
			}
			const bool tasks = std::string( GetParam() ) == "tasks";
			return renderDeferred( [&world, tasks]( Renderer &r ) {
				// Set at the top of the world, ahead of the description, so that the procedurals
				// the description calls are expanded in the chosen way.
				r.setAttribute( "gl:procedural:reentrant", new Vorcel::BoolData( tasks ) );
				world( r );
			} );
		}

		// Warnings about nesting name the implementation that raised them. Inline and task
		// expansion share the deferred one.
		std::string modeContext( const char *operation ) const
		{
			return std::string( immediate() ? "ImmediateRendererImplementation::" : "DeferredRendererImplementation::" ) + operation;
		}

		static Color4f color( VorcelScene::Renderer *r )
		{
			Vorcel::ConstColor4fDataPtr c = Vorcel::runTimeCast<const Vorcel::Color4fData>( r->getAttribute( "gl:color" ) );
			// Negative components match none of the colours these tests set, so a missing
			// attribute fails the comparison.
			return c ? c->readable() : Color4f( -1 );
		}

};

const Color4f g_red( 1, 0, 0, 1 );
const Color4f g_green( 0, 1, 0, 1 );

TEST_P( RendererProceduralFailureTest, AThrowingProceduralLeavesTheCallersBlocksTransformAndAttributesAsTheyWere )
{
	CapturedMessages captured;
	std::string thrown;
	M44f transformAfter;
	Color4f colorAfter;
	const Picture picture = render( [&]( Renderer &r ) {
		r.setAttribute( "gl:color", new Vorcel::Color4fData( g_red ) );
		r.transformBegin();
		r.concatTransform( M44f().setTranslation( V3f( 0.5f, 0, 0 ) ) );
		thrown = thrownText( [&r] {
			r.procedural( procedural( []( VorcelScene::Renderer *p ) {
				// At the level it began at, and in blocks of its own it never ends.
				p->setAttribute( "gl:color", new Vorcel::Color4fData( g_green ) );
				p->concatTransform( M44f().setTranslation( V3f( 100, 0, 0 ) ) );
				p->concatTransform( M44f().setScale( V3f( -1, 1, 1 ) ) );
				p->attributeBegin();
				p->concatTransform( M44f().setTranslation( V3f( 100, 0, 0 ) ) );
				p->transformBegin();
				// Thrown with an attribute block and a transform block still open, which leaves
				// the renderer to close both.
				throw Vorcel::Exception( "procedural failed" );
			} ) );
		} );
		// Read before the host's transformEnd(), which would restore the outer transform and hide
		// anything the procedural left behind.
		transformAfter = r.getTransform();
		colorAfter = color( &r );
		// The host's translation of 0.5 brings the centre from -0.5 to 0, so the square spans -1
		// to 1 and covers 32 x 32 pixels. A leftover translation of 100 would put it outside the
		// picture.
		addSquare( &r, V2f( -0.5f, 0 ), 1 );
		r.transformEnd();
	} );

	EXPECT_EQ( thrown, "procedural failed" );
	EXPECT_EQ( transformAfter, M44f().setTranslation( V3f( 0.5f, 0, 0 ) ) );
	EXPECT_EQ( colorAfter, g_red );
	// The 2 x 2 square, 16 pixels a unit, where the host put it, in the host's colour and facing
	// the host's way.
	EXPECT_EQ( picture.coveredPixels(), 1024u );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), g_red ) );
	// The abandoned blocks are closed without a warning, and the host's transformEnd() still finds
	// its own block.
	expectMessages( captured.messages(), {} );
}

TEST_P( RendererProceduralFailureTest, AProceduralEndsOnlyTheBlocksItOpened )
{
	CapturedMessages captured;
	const Picture picture = render( [&]( Renderer &r ) {
		r.attributeBegin();
		r.setAttribute( "gl:color", new Vorcel::Color4fData( g_red ) );
		r.procedural( procedural( []( VorcelScene::Renderer *p ) {
			// No block of the procedural's own is open yet, so this would end the host's. It is
			// refused, while the matching pair after it is accepted.
			p->attributeEnd();
			p->attributeBegin();
			p->attributeEnd();
		} ) );
		// Still in the host's block.
		addSquare( &r, V2f( 0 ), 1 );
		r.attributeEnd();
	} );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), g_red ) );
	// A single warning also shows that the host's attributeEnd() found its block still open.
	expectMessages( captured.messages(), { { Warning, modeContext( "attributeEnd" ), "Bad nesting." } } );
}

TEST_P( RendererProceduralFailureTest, ANullProceduralIsRefusedWithAWarningAndAddsNothing )
{
	CapturedMessages captured;
	const Picture picture = render( []( Renderer &r ) { r.procedural( nullptr ); } );
	EXPECT_EQ( picture.coveredPixels(), 0u );
	expectMessages( captured.messages(), { { Warning, "Renderer::procedural", "Null procedural given." } } );
}

TEST_P( RendererProceduralFailureTest, AnImageThatCannotBeATextureIsLeftOutWithOneWarning )
{
	// On a task's thread GL cannot make the texture at the call: the world's end tries it.
	CapturedMessages captured;
	// render() ends the world before it returns, so a warning that is raised as late as that is
	// still among the captured messages.
	const Picture picture = render( []( Renderer &r ) {
		r.setAttribute( "gl:color", new Vorcel::Color4fData( g_red ) );
		r.procedural( procedural( []( VorcelScene::Renderer *p ) {
			const Box2i window( V2i( 0 ), V2i( 1 ) );
			p->image( window, window, VorcelScene::PrimitiveVariableMap() );
			addSquare( p, V2f( 0 ), 1 );
		} ) );
	} );
	// The square after the image is drawn in full: 32 x 32 pixels in the host's red.
	EXPECT_EQ( picture.coveredPixels(), 1024u );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), g_red ) );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::image", "Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]." },
	} );
}

// The fixture compares these strings literally: "immediate" and "tasks" are recognised, and any
// other value runs as deferred inline expansion.
INSTANTIATE_TEST_SUITE_P( ImmediateInlineOrOnThreads, RendererProceduralFailureTest, ::testing::Values( "immediate", "inline", "tasks" ) );

} // namespace
