/*
 * Edits deferred scenes through renderer commands and checks what is left in the tree, what is
 * reported and what is drawn. An edit runs from editBegin to editEnd, or to a worldEnd that comes
 * first; in between, removeObject takes out groups by name and ordinary calls add new ones to the
 * same scene. A further set of tests runs the same descriptions through several ways of finishing
 * a scene, to show that shaders and images that fail are handled alike in each. Procedurals are
 * covered too, both their culling and the boxes drawn for external ones.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/ShaderLoader.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;
using VorcelScene::PrimitiveVariableMap;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;

void setName( Renderer &r, const std::string &name )
{
	r.setAttribute( "name", new Vorcel::StringData( name ) );
}

Vorcel::CompoundDataMap nameParameter( const std::string &name )
{
	Vorcel::CompoundDataMap parameters;
	parameters["name"] = new Vorcel::StringData( name );
	return parameters;
}

/// The answer of a command that answers with bool data, or an explanation when it answers otherwise.
::testing::AssertionResult answers( const Vorcel::DataPtr &result, bool expected )
{
	// A command that ran but found nothing to do answers false, while one that was refused returns
	// no data at all. Tests use this helper for the first and a plain EXPECT_FALSE on the pointer
	// for the second.
	const Vorcel::BoolData *b = Vorcel::runTimeCast<const Vorcel::BoolData>( result.get() );
	if( !b )
	{
		return ::testing::AssertionFailure() << "no bool data";
	}
	if( b->readable() != expected )
	{
		return ::testing::AssertionFailure() << "answered " << b->readable();
	}
	return ::testing::AssertionSuccess();
}

// Names come in the order in which leaves() lists the scene, and tests rely on that order. Each
// leaf group must have a state, as it is used without a check.
std::vector<std::string> leafNames( const Scene *scene )
{
	std::vector<std::string> names;
	for( const auto &leaf : leaves( scene ) )
	{
		// The component was looked up by this type id, so the static cast is enough.
		const NameStateComponent *n = static_cast<const NameStateComponent *>( leaf.group->getState()->get( NameStateComponent::staticTypeId() ) );
		names.push_back( n ? n->name() : "" );
	}
	return names;
}

// Counts the group itself and then every group below it, so a group placed twice counts twice. The
// scene of namedWorld gives 9: the root, four blocks and four leaf groups.
size_t groupCount( const Group *group )
{
	size_t n = 1;
	for( const auto &child : group->children() )
	{
		if( const Group *g = Vorcel::runTimeCast<const Group>( child.get() ) )
		{
			n += groupCount( g );
		}
	}
	return n;
}

/// A procedural that counts its expansions and describes one square.
class SquareProcedural : public VorcelScene::Renderer::Procedural
{

	public :

		/// Describes a square over `drawn`, which is `bound` unless given.
		SquareProcedural( const Imath::Box3f &bound, const Imath::Box3f &drawn = Imath::Box3f() )
			:	m_bound( bound ), m_drawn( drawn.isEmpty() ? bound : drawn )
		{
		}

		// This is what the renderer is told, and it may differ from what render() draws. The test
		// of noBound depends on that difference.
		Imath::Box3f bound() const override
		{
			return m_bound;
		}

		void render( VorcelScene::Renderer *renderer ) const override
		{
			// Counted before drawing, so a culled procedural is recognised by a count of 0. The
			// counter is mutable because render() is const, and atomic because procedurals may be
			// expanded on worker threads.
			++expansions;
			// Valid only when the procedural is given to a VorcelGL renderer, since square() takes
			// that type.
			Renderer *r = static_cast<Renderer *>( renderer );
			square( *r, m_drawn.min.x, m_drawn.min.y, m_drawn.max.x, m_drawn.max.y );
		}

		mutable std::atomic<int> expansions{ 0 };

	private :

		Imath::Box3f m_bound;
		Imath::Box3f m_drawn;

};

class RendererEditTest : public GLTest
{

	protected :

		/// A deferred world of named blocks, ended.
		RendererPtr namedWorld()
		{
			RendererPtr renderer = new Renderer;
			renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
			renderer->worldBegin();
			// Names are set inside the blocks, so they land on the leaves, while each block group
			// keeps the state from before it was opened. Removing "a" therefore empties the groups
			// around its leaves, which is what makes them go.
			renderer->attributeBegin();
				setName( *renderer, "a" );
				square( *renderer, 0, 0, 1, 1 );
				// Puts a second leaf named "a" one level deeper, so that a removal has to reach
				// into nested groups.
				renderer->transformBegin();
					square( *renderer, 1, 1, 2, 2 );
				renderer->transformEnd();
			renderer->attributeEnd();
			renderer->attributeBegin();
				setName( *renderer, "b" );
				square( *renderer, 0, 0, 1, 1 );
				// Block "c" lies inside block "b", so each of the two names can be removed while
				// the other still has a leaf.
				renderer->attributeBegin();
					setName( *renderer, "c" );
					square( *renderer, 0, 0, 1, 1 );
				renderer->attributeEnd();
			renderer->attributeEnd();
			renderer->worldEnd();
			return renderer;
		}

};

TEST_F( RendererEditTest, RemovingANameRemovesItsGroupsAndTheAncestorsItEmptiesButNeverTheRoot )
{
	RendererPtr renderer = namedWorld();
	ScenePtr scene = renderer->scene();
	EXPECT_EQ( leafNames( scene.get() ), std::vector<std::string>( { "a", "a", "b", "c" } ) );
	const size_t groupsBefore = groupCount( scene->root().get() );

	// Held by the host across the edit: it must stay usable.
	GroupPtr firstBlock = Vorcel::runTimeCast<Group>( scene->root()->children().front() );

	EXPECT_TRUE( answers( renderer->command( "editBegin", Vorcel::CompoundDataMap() ), true ) );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "a" ) ), true ) );
	EXPECT_EQ( leafNames( scene.get() ), std::vector<std::string>( { "b", "c" } ) );
	// The block group, the transform group and the two leaves went; the block emptied goes too.
	EXPECT_EQ( groupCount( scene->root().get() ), groupsBefore - 4 );
	// Only the outer block of "b" is left under the root; the block of "c" is inside it.
	EXPECT_EQ( scene->root()->children().size(), 1u );

	// Nothing has this name any more. The command still runs and answers false, which is no
	// refusal and needs no message.
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "a" ) ), false ) );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "nobody" ) ), false ) );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "c" ) ), true ) );
	EXPECT_EQ( leafNames( scene.get() ), std::vector<std::string>( { "b" } ) );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "b" ) ), true ) );
	EXPECT_TRUE( leafNames( scene.get() ).empty() );
	// The root stays, empty, and the scene still draws.
	EXPECT_EQ( scene->root().get(), renderer->scene()->root().get() );
	EXPECT_TRUE( scene->root()->children().empty() );
	renderScene( scene.get() );
	EXPECT_TRUE( answers( renderer->command( "editEnd", Vorcel::CompoundDataMap() ), true ) );

	// The leaves were taken out of the block itself and not out of a copy, so the handle kept
	// since before the edit now sees a group with no children and an empty bound.
	EXPECT_EQ( firstBlock->children().size(), 0u );
	EXPECT_TRUE( firstBlock->bound().isEmpty() );
}

TEST_F( RendererEditTest, ASharedChildListedTwiceIsRemovedWholeInOneWalk )
{
	RendererPtr renderer = namedWorld();
	ScenePtr scene = renderer->scene();
	// A host may place one group several times in another; removing it removes every occurrence.
	GroupPtr shared = new Group;
	shared->getState()->add( new NameStateComponent( "shared" ) );
	// With a child of its own the shared group is not empty, so it is its name that takes it out.
	shared->addChild( new Group );
	for( int i = 0; i < 3; ++i )
	{
		scene->root()->addChild( shared );
	}
	const size_t before = scene->root()->children().size();

	renderer->command( "editBegin", Vorcel::CompoundDataMap() );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "shared" ) ), true ) );
	// The same pointer stands three times in the child list. Stopping at the first match, or
	// skipping an entry while erasing, would leave more than before - 3 children.
	EXPECT_EQ( scene->root()->children().size(), before - 3 );
	renderer->command( "editEnd", Vorcel::CompoundDataMap() );
	// Once the edit has ended, the local handle is the only reference left. Neither the scene nor
	// the edit may still hold the group.
	EXPECT_EQ( shared->refCount(), 1 );
}

TEST_F( RendererEditTest, RemovingFromASharedInstanceShowsEverywhereItIsPlaced )
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	// The instance is described once, before the world, and with no name of its own. The names are
	// set in the blocks around its two placements.
	renderer->instanceBegin( "pair", Vorcel::CompoundDataMap() );
	square( *renderer, 0, 0, 1, 1 );
	renderer->instanceEnd();
	renderer->worldBegin();
	renderer->attributeBegin();
	setName( *renderer, "first" );
	renderer->instance( "pair" );
	renderer->attributeEnd();
	renderer->attributeBegin();
	setName( *renderer, "second" );
	renderer->instance( "pair" );
	renderer->attributeEnd();
	renderer->worldEnd();

	renderer->command( "editBegin", Vorcel::CompoundDataMap() );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "first" ) ), true ) );
	// Removing "first" takes out one placement only. The square under "second" still counts as a
	// leaf, although both come from the same description.
	EXPECT_EQ( leaves( renderer->scene().get() ).size(), 1u );
	renderer->command( "editEnd", Vorcel::CompoundDataMap() );
}

TEST_F( RendererEditTest, AnEditAddsToTheFinishedScene )
{
	RendererPtr renderer = namedWorld();
	ScenePtr scene = renderer->scene();
	const size_t before = leaves( scene.get() ).size();

	EXPECT_TRUE( answers( renderer->command( "editQuery", Vorcel::CompoundDataMap() ), false ) );
	renderer->command( "editBegin", Vorcel::CompoundDataMap() );
	EXPECT_TRUE( answers( renderer->command( "editQuery", Vorcel::CompoundDataMap() ), true ) );
	renderer->attributeBegin();
	setName( *renderer, "added" );
	square( *renderer, -1, -1, 0, 0 );
	renderer->attributeEnd();
	renderer->command( "editEnd", Vorcel::CompoundDataMap() );
	EXPECT_TRUE( answers( renderer->command( "editQuery", Vorcel::CompoundDataMap() ), false ) );

	// The edit works on the scene the host already holds and does not put a new one in its place.
	EXPECT_EQ( renderer->scene(), scene );
	const std::vector<std::string> names = leafNames( scene.get() );
	ASSERT_EQ( names.size(), before + 1 );
	// The new block is appended after the existing children of the root, so its leaf is listed
	// last.
	EXPECT_EQ( names.back(), "added" );

	// Outside the edit the world is closed again.
	CapturedMessages captured;
	square( *renderer, -1, -1, 0, 0 );
	EXPECT_EQ( leaves( scene.get() ).size(), before + 1 );
	EXPECT_EQ( captured.messages().size(), 1u );
}

TEST_F( RendererEditTest, EndingTheWorldEndsTheEdit )
{
	struct Case
	{
		const char *name;
		bool editInTheOpenWorld;
	};
	const Case cases[] = {
		{ "an edit begun in the open world", true },
		{ "an edit begun after the world", false },
	};
	const Vorcel::CompoundDataMap none;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		RendererPtr renderer = new Renderer;
		renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
		renderer->worldBegin();
		setName( *renderer, "removed" );
		square( *renderer, 0, 0, 1, 1 );
		// Either the edit is begun while the world is still open, or the world is closed first and
		// the worldEnd further down is called with only an edit to end.
		if( !c.editInTheOpenWorld )
		{
			renderer->worldEnd();
		}
		GroupPtr removed = Vorcel::runTimeCast<Group>( renderer->scene()->root()->children().front() );
		// This count includes the local handle and the entry in the root's child list. After the
		// removal and the end of the edit just the entry must be gone, hence held - 1; an edit
		// that kept its removed groups would leave the count at held.
		const int held = removed->refCount();
		renderer->command( "editBegin", none );
		EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "removed" ) ), true ) );
		renderer->worldEnd();

		EXPECT_TRUE( answers( renderer->command( "editQuery", none ), false ) );
		// What the edit removed is let go with it.
		EXPECT_EQ( removed->refCount(), held - 1 );
		CapturedMessages captured;
		EXPECT_FALSE( renderer->command( "removeObject", nameParameter( "removed" ) ) );
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::command", "removeObject command operates only within an editBegin/editEnd block" },
		} );
		// A new world must not start with the old edit still active.
		renderer->worldBegin();
		EXPECT_TRUE( answers( renderer->command( "editQuery", none ), false ) );
		renderer->worldEnd();
	}
}

TEST_F( RendererEditTest, CommandsRefuseWhatTheyCannotDo )
{
	RendererPtr renderer = new Renderer;
	const Vorcel::CompoundDataMap none;
	{
		// Before any world, and in immediate mode, there is no scene to edit.
		for( int phase = 0; phase < 2; ++phase )
		{
			CapturedMessages captured;
			EXPECT_FALSE( renderer->command( "editBegin", none ) );
			EXPECT_FALSE( renderer->command( "editEnd", none ) );
			EXPECT_FALSE( renderer->command( "editQuery", none ) );
			EXPECT_FALSE( renderer->command( "removeObject", nameParameter( "a" ) ) );
			expectMessages( captured.messages(), {
				{ Warning, "Renderer::command", "editBegin command operates only in deferred mode" },
				{ Warning, "Renderer::command", "editEnd command operates only in deferred mode" },
				{ Warning, "Renderer::command", "editQuery command operates only in deferred mode" },
				{ Warning, "Renderer::command", "removeObject command operates only in deferred mode" },
			} );
			// The first pass runs with no world at all. This world, begun without setting gl:mode,
			// makes the second pass run after an immediate one, and the same four warnings are
			// expected again.
			renderer->worldBegin();
			renderer->worldEnd();
		}
	}

	renderer = namedWorld();
	CapturedMessages captured;
	// The scene is there and deferred, but no edit has begun, so the refusal has another reason
	// than above.
	EXPECT_FALSE( renderer->command( "removeObject", nameParameter( "a" ) ) );
	renderer->command( "editBegin", none );
	// A missing name and one of the wrong type get the same warning, and neither touches the
	// scene.
	EXPECT_FALSE( renderer->command( "removeObject", none ) );
	EXPECT_FALSE( renderer->command( "removeObject", nameParameter( "" ) ) );
	Vorcel::CompoundDataMap wrongType;
	wrongType["name"] = new Vorcel::IntData( 1 );
	EXPECT_FALSE( renderer->command( "removeObject", wrongType ) );
	EXPECT_FALSE( renderer->command( "frobnicate", none ) );
	EXPECT_FALSE( renderer->command( "gl:frobnicate", none ) );
	// Gives no message: a command with a prefix other than gl: is taken as meant for another
	// renderer and passed over in silence. That is why the list below ends with the gl: one.
	EXPECT_FALSE( renderer->command( "ri:frobnicate", none ) );
	renderer->command( "editEnd", none );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::command", "removeObject command operates only within an editBegin/editEnd block" },
		{ Warning, "Renderer::command", "removeObject command expects StringData parameter \"name\"" },
		{ Warning, "Renderer::command", "removeObject command expects StringData parameter \"name\"" },
		{ Warning, "Renderer::command", "removeObject command expects StringData parameter \"name\"" },
		{ Warning, "Renderer::command", "Unsuppported command \"frobnicate\"." },
		{ Warning, "Renderer::command", "Unsuppported command \"gl:frobnicate\"." },
	} );
	// All four leaves of namedWorld are still there, so no refused command changed the tree.
	EXPECT_EQ( leaves( renderer->scene().get() ).size(), 4u );
}

TEST_F( RendererEditTest, ProceduralsAreCulledAndExternalOnesDrawnAsBoxes )
{
	// The culling box set below spans -2 to 0 in x and y. This box, from -1.5 to -0.5, lies within
	// it, while the next one starts at 0.5 and is wholly outside.
	const Imath::Box3f inside( Imath::V3f( -1.5f, -1.5f, 0 ), Imath::V3f( -0.5f, -0.5f, 0 ) );
	const Imath::Box3f outside( Imath::V3f( 0.5f, 0.5f, 0 ), Imath::V3f( 1.5f, 1.5f, 0 ) );
	// Handles are kept here so that the counters can be read after the scene has been built.
	boost::intrusive_ptr<SquareProcedural> kept = new SquareProcedural( inside );
	boost::intrusive_ptr<SquareProcedural> culled = new SquareProcedural( outside );
	boost::intrusive_ptr<SquareProcedural> unbounded = new SquareProcedural( VorcelScene::Renderer::Procedural::noBound, inside );

	ScenePtr scene = buildDeferred( [&]( Renderer &r ) {
		r.setAttribute( "gl:cullingBox", new Vorcel::Box3fData( Imath::Box3f( Imath::V3f( -2, -2, -1 ), Imath::V3f( 0, 0, 1 ) ) ) );
		r.setAttribute( "gl:procedural:reentrant", new Vorcel::BoolData( false ) );
		r.procedural( kept );
		r.procedural( culled );
		r.procedural( new VorcelScene::Renderer::ExternalProcedural( "archive.vrc", inside, Vorcel::CompoundDataMap() ) );
		r.procedural( new VorcelScene::Renderer::ExternalProcedural( "archive.vrc", outside, Vorcel::CompoundDataMap() ) );
		// Compared as a box, noBound would pass anyway; it passes because it is the marker.
		r.procedural( unbounded );
	} );
	EXPECT_EQ( kept->expansions, 1 );
	EXPECT_EQ( culled->expansions, 0 );
	EXPECT_EQ( unbounded->expansions, 1 );

	const std::vector<Leaf> l = leaves( scene.get() );
	// Five procedurals leave three leaves, in the order of the calls: the kept square, the box of
	// the external one inside, and the unbounded square. Both procedurals bounded by the outside
	// box add nothing.
	ASSERT_EQ( l.size(), 3u );
	EXPECT_TRUE( Vorcel::runTimeCast<const MeshPrimitive>( l[2].child ) );
	EXPECT_TRUE( Vorcel::runTimeCast<const MeshPrimitive>( l[0].child ) );
	// An external procedural is not expanded. Its bound is drawn as curves, with wireframe on,
	// solid off and GL lines in use, all set on the state of the leaf.
	const CurvesPrimitive *box = Vorcel::runTimeCast<const CurvesPrimitive>( l[1].child );
	ASSERT_TRUE( box );
	EXPECT_EQ( box->bound(), inside );
	const State *state = l[1].group->getState();
	EXPECT_TRUE( static_cast<const Primitive::DrawWireframe *>( state->get( Primitive::DrawWireframe::staticTypeId() ) )->value() );
	EXPECT_FALSE( static_cast<const Primitive::DrawSolid *>( state->get( Primitive::DrawSolid::staticTypeId() ) )->value() );
	EXPECT_TRUE( static_cast<const CurvesPrimitive::UseGLLines *>( state->get( CurvesPrimitive::UseGLLines::staticTypeId() ) )->value() );
	// The box's own attribute block ends with it.
	EXPECT_NE( l[1].group, scene->root().get() );
}

TEST_F( RendererEditTest, AnExternalProceduralShowsItsBoxAsLines )
{
	const Picture picture = renderImmediate( []( Renderer &r ) {
		r.setAttribute( "gl:primitive:wireframeColor", new Vorcel::Color4fData( Imath::Color4f( 0, 1, 0, 1 ) ) );
		r.setAttribute( "gl:primitive:wireframeWidth", new Vorcel::FloatData( 3 ) );
		r.setAttribute( "gl:curvesPrimitive:glLineWidth", new Vorcel::FloatData( 3 ) );
		r.procedural( new VorcelScene::Renderer::ExternalProcedural(
			"archive.vrc", Imath::Box3f( Imath::V3f( -1, -1, -1 ), Imath::V3f( 1, 1, 1 ) ), Vorcel::CompoundDataMap()
		) );
	} );
	// The edges show, the inside does not.
	EXPECT_GT( at( picture, -1.0f, 0 ).g + at( picture, -0.97f, 0 ).g, 0.5f );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), Imath::Color4f( 0 ) ) );
}

TEST_F( RendererEditTest, AShaderThatDoesNotCompileIsNotReportedOnceAnEditInTheWorldHasTakenOutEverythingUnderIt )
{
	// Capturing starts before the shader is given, so the empty list expected below also shows
	// that the shader call itself reports nothing. A compile failure would come out only when the
	// scene is finished.
	CapturedMessages captured;
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer->worldBegin();
	renderer->attributeBegin();
	renderer->setAttribute( "name", new Vorcel::StringData( "broken" ) );
	Vorcel::CompoundDataMap parameters;
	parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = this is not GLSL; }" );
	renderer->shader( "surface", "", parameters );
	addSquare( renderer.get(), Imath::V2f( 0 ), 1 );
	renderer->attributeEnd();
	// The edit is begun with the world still open. The broken shader leaves the tree together with
	// its only square, before worldEnd gets to it.
	renderer->command( "editBegin", Vorcel::CompoundDataMap() );
	EXPECT_TRUE( answers( renderer->command( "removeObject", nameParameter( "broken" ) ), true ) );
	renderer->worldEnd();

	expectMessages( captured.messages(), {} );
	EXPECT_TRUE( renderer->scene()->root()->children().empty() );
}

/// One way a deferred scene goes back to the host once a description has been added to it.
struct HandBack
{
	const char *name;
	std::function<void( Renderer &, const Description & )> run;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of HandBack. Without it a failing case would be printed as raw bytes instead of by name.
void PrintTo( const HandBack &handBack, std::ostream *stream )
{
	*stream << handBack.name;
}

// Drops the answer of the command, as the hand-back tests judge by picture and messages alone.
void editCommand( Renderer &r, const char *command )
{
	r.command( command, Vorcel::CompoundDataMap() );
}

// The names become suffixes of the test names, so they must be unique and hold only letters,
// digits and underscores.
const HandBack g_handBacks[] = {
	{ "worldEnd", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		d( r );
		r.worldEnd();
	} },
	{ "editEndAfterTheWorld", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		r.worldEnd();
		editCommand( r, "editBegin" );
		d( r );
		editCommand( r, "editEnd" );
	} },
	// The edit ends the world without worldEnd.
	{ "editEndInTheWorld", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		editCommand( r, "editBegin" );
		d( r );
		editCommand( r, "editEnd" );
	} },
	{ "worldEndInAnEdit", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		editCommand( r, "editBegin" );
		d( r );
		r.worldEnd();
	} },
	// Tasks describe on worker threads, where nothing can be compiled.
	{ "worldEndAfterProceduralTasksOnThreads", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		// The description is copied into the procedural, so a task waiting for a thread does not
		// depend on the caller's reference. What it describes must be in the scene when worldEnd
		// returns, as drawing follows at once.
		r.procedural( procedural( [d]( VorcelScene::Renderer *renderer ) { d( *static_cast<Renderer *>( renderer ) ); } ) );
		r.worldEnd();
	} },
	{ "editEndAfterProceduralTasksOnThreads", []( Renderer &r, const Description &d ) {
		r.worldBegin();
		r.worldEnd();
		editCommand( r, "editBegin" );
		// Here the world is already finished, so it is editEnd that must bring in what the tasks
		// described.
		r.procedural( procedural( [d]( VorcelScene::Renderer *renderer ) { d( *static_cast<Renderer *>( renderer ) ); } ) );
		editCommand( r, "editEnd" );
	} },
};

// Runs each test once for every way in g_handBacks. The tests give only a description and what
// they expect of it; GetParam() decides which calls are made around it.
class RendererSceneHandBackTest : public GLTest, public ::testing::WithParamInterface<HandBack>
{

	protected :

		/// The scene, drawn twice: what goes back to the host must draw every time.
		Picture renderTwice( const Description &description )
		{
			RendererPtr renderer = new Renderer;
			// Mode, include path and camera are set before the hand-back runs, because each of the
			// ways begins the world itself.
			renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
			renderer->setOption( "searchPath:shaderInclude", new Vorcel::StringData( VORCELGL_SOURCE_DIR "/glsl" ) );
			addPictureCamera( *renderer );
			GetParam().run( *renderer, description );
			ScenePtr scene = renderer->scene();
			// The first picture is thrown away. A failure reported again while drawing, on either
			// pass, would show up as an extra message in the tests that expect just one.
			renderScene( scene.get() );
			return renderScene( scene.get() );
		}

};

TEST_P( RendererSceneHandBackTest, ASurfaceShaderThatDoesNotCompileWarnsOnceAndWhatLiesUnderItIsLeftOut )
{
	// The object serves both as the description to run and as the holder of what should be drawn
	// and reported for it.
	const WorldWithABrokenShader world;
	CapturedMessages captured;
	const Picture picture = renderTwice( world );
	world.expectDrawnAndReported( picture, captured.messages() );
}

TEST_P( RendererSceneHandBackTest, SurfaceShadersThatDoNotCompileAreReportedInTheOrderTheSceneGivesThem )
{
	const std::string first = "void main() { gl_FragColor = first is not GLSL; }";
	const std::string second = "void main() { gl_FragColor = second is not GLSL either; }";
	const Vorcel::SearchPath includePath( VORCELGL_SOURCE_DIR "/glsl" );
	// The wording of a compile log depends on the GL driver, so the expected texts are taken by
	// compiling the same sources directly and catching what is thrown.
	ShaderLoaderPtr loader = new ShaderLoader( Vorcel::SearchPath( "" ), &includePath );
	const std::string firstLog = thrownText<VorcelGL::Exception>( [&] { loader->create( "", "", first ); } );
	const std::string secondLog = thrownText<VorcelGL::Exception>( [&] { loader->create( "", "", second ); } );
	// If both logs read the same, the check on the order of the warnings would prove nothing.
	ASSERT_NE( firstLog, secondLog );

	CapturedMessages captured;
	const Picture picture = renderTwice( [&]( Renderer &r ) {
		// Everything is set to red, so a square drawn in spite of its broken shader would show at
		// (-1, -1), where the picture must stay empty.
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		// A shader that draws comes between them, and the first source comes back after the second,
		// as a shader of its own.
		for( const std::string *source : { &first, static_cast<const std::string *>( nullptr ), &second, &first } )
		{
			r.attributeBegin();
			// The null entry stands for the shader that compiles. It is cast in the list above
			// because a braced list in a range-based for needs elements of one type, and nullptr
			// has its own.
			if( source )
			{
				Vorcel::CompoundDataMap parameters;
				parameters["gl:fragmentSource"] = new Vorcel::StringData( *source );
				r.shader( "surface", "", parameters );
				square( r, -1.8f, -1.8f, -0.2f, -0.2f );
			}
			else
			{
				Vorcel::CompoundDataMap parameters;
				parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = vec4( 0, 0, 1, 1 ); }" );
				r.shader( "surface", "", parameters );
				square( r, 0.2f, 0.2f, 1.8f, 1.8f );
			}
			r.attributeEnd();
		}
	} );
	// Three of the four blocks fail, in the order first, second, first. The repeated source is
	// reported again: warnings are given per shader in the scene, not per distinct source text.
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::shader", firstLog },
		{ Warning, "Renderer::shader", secondLog },
		{ Warning, "Renderer::shader", firstLog },
	} );
	EXPECT_TRUE( isEmpty( at( picture, -1, -1 ) ) );
	EXPECT_TRUE( colorNear( at( picture, 1, 1 ), Imath::Color4f( 0, 0, 1, 1 ) ) );
}

TEST_P( RendererSceneHandBackTest, AnImageThatCannotBeATextureWarnsOnceAndAddsNothing )
{
	CapturedMessages captured;
	// The image comes before the square, so its failure must not keep what follows from being
	// described.
	const Picture picture = renderTwice( imageThatCannotBeATextureThenASquare );
	expectMessages( captured.messages(), imageThatCannotBeATextureMessages() );
	// The 2 x 2 square, 16 pixels a unit, and nothing else.
	EXPECT_EQ( picture.coveredPixels(), 1024u );
}

// Three tests by six ways make 18 cases, each named after its hand-back instead of by index.
INSTANTIATE_TEST_SUITE_P(
	HandBacks, RendererSceneHandBackTest, ::testing::ValuesIn( g_handBacks ),
	[]( const ::testing::TestParamInfo<HandBack> &info ) { return std::string( info.param.name ); }
);

} // namespace
