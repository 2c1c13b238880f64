/*
 * Checks how a Renderer records geometry between instanceBegin and instanceEnd and later places it
 * by name. Most tests pass buildDeferred a world description and a second one that runs before the
 * world, where instances are defined; they then walk the resulting Scene through its Groups or its
 * flattened leaves. The structure they rely on is a placing group with its own transform, over one
 * shared instance group, over a group for a recorded primitive. Other tests draw pictures in both
 * modes, or compare the warnings that misplaced calls leave in CapturedMessages. Definitions have
 * to come before worldBegin, and a placement needs either a world or an open definition.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/TextPrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;
using VorcelScene::PrimitiveVariableMap;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;

// A wrong child count is a non-fatal failure, so the walk carries on: with two children the first
// is still returned. No children, or a first child that is not a Group, gives null, which is why
// callers assert on the result before going deeper.
const Group *onlyChildGroup( const Group *group )
{
	EXPECT_EQ( group->children().size(), 1u );
	return group->children().empty() ? nullptr : Vorcel::runTimeCast<const Group>( group->children().front().get() );
}

class RendererInstanceTest : public GLTest
{
};

TEST_F( RendererInstanceTest, APlacedInstanceIsSharedNotCopied )
{
	// The world comes first in the argument list but runs second. The definition in the second
	// lambda is complete by the time the world asks for "square".
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) {
			r.instance( "square" );
			// This comes after the first placement, so it moves the second one alone.
			r.concatTransform( translation( 1, 0 ) );
			r.instance( "square" );
		},
		[]( Renderer &r ) {
			r.instanceBegin( "square", Vorcel::CompoundDataMap() );
			square( r, 0, 0, 1, 1 );
			r.instanceEnd();
		}
	);
	const Group *root = scene->root().get();
	ASSERT_EQ( root->children().size(), 2u );
	const Group *first = Vorcel::runTimeCast<const Group>( root->children().front().get() );
	const Group *second = Vorcel::runTimeCast<const Group>( root->children().back().get() );
	ASSERT_TRUE( first && second );
	EXPECT_NE( first, second );
	ASSERT_EQ( first->children().size(), 1u );
	ASSERT_EQ( second->children().size(), 1u );
	// Pointer equality is the point here: two different placing groups hold the very same instance
	// group, so the recorded geometry exists once however often it is placed.
	EXPECT_EQ( first->children().front(), second->children().front() );
	EXPECT_EQ( second->getTransform(), translation( 1, 0 ) );

	// The instance group holds one group per primitive, with the pre-world transform, over the mesh.
	const Group *instance = Vorcel::runTimeCast<const Group>( first->children().front().get() );
	ASSERT_TRUE( instance );
	const Group *primitiveGroup = onlyChildGroup( instance );
	ASSERT_TRUE( primitiveGroup );
	ASSERT_EQ( primitiveGroup->children().size(), 1u );
	EXPECT_TRUE( Vorcel::runTimeCast<const MeshPrimitive>( primitiveGroup->children().front().get() ) );
}

TEST_F( RendererInstanceTest, InstancesDrawWhereTheyArePlaced )
{
	for( const char *mode : { "immediate", "deferred" } )
	{
		SCOPED_TRACE( mode );
		const Description beforeWorld = [mode]( Renderer &r ) {
			r.setOption( "gl:mode", new Vorcel::StringData( mode ) );
			r.instanceBegin( "square", Vorcel::CompoundDataMap() );
			r.transformBegin();
			// A transform made while recording becomes part of the instance, so the placement's
			// transform is applied on top of it.
			r.concatTransform( translation( -0.5f, -0.5f ) );
			square( r, 0, 0, 1, 1 ); // (-0.5, -0.5) to (0.5, 0.5) in the instance
			r.transformEnd();
			r.instanceEnd();
		};
		const Description world = []( Renderer &r ) {
			r.setAttribute( "gl:color", new Vorcel::Color4fData( Imath::Color4f( 1, 0, 0, 1 ) ) );
			r.transformBegin();
			r.concatTransform( translation( -1, -1 ) );
			r.instance( "square" );
			r.transformEnd();
			// transformEnd has undone the move to (-1, -1), so this one starts from the origin and
			// the second square is centred on (1, 1), covering 0.5 to 1.5 on both axes.
			r.concatTransform( translation( 1, 1 ) );
			r.instance( "square" );
		};
		const Picture picture = std::string( mode ) == "immediate" ? renderImmediate( world, beforeWorld ) : renderScene( buildDeferred( world, beforeWorld ).get() );
		EXPECT_GT( at( picture, -1, -1 ).r, 0.5f );
		EXPECT_GT( at( picture, 1, 1 ).r, 0.5f );
		EXPECT_TRUE( colorNear( at( picture, 1, -1 ), Imath::Color4f( 0 ) ) );
		// The recorded square lies around the origin. If a placement ignored the current
		// transform, or recording drew at once, this pixel would be covered.
		EXPECT_TRUE( colorNear( at( picture, 0, 0 ), Imath::Color4f( 0 ) ) );
	}
}

TEST_F( RendererInstanceTest, OverwritingAnInstanceRecordsAFreshGroup )
{
	// Capturing has to start before buildDeferred, because the warning is raised while the
	// definitions run, ahead of the world.
	CapturedMessages captured;
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) { r.instance( "thing" ); },
		[]( Renderer &r ) {
			r.instanceBegin( "thing", Vorcel::CompoundDataMap() );
			square( r, 0, 0, 1, 1 );
			r.instanceEnd();
			r.instanceBegin( "thing", Vorcel::CompoundDataMap() );
			r.sphere( 1, -1, 1, 360, PrimitiveVariableMap() );
			r.instanceEnd();
		}
	);
	expectMessages( captured.messages(), { { Warning, "Renderer::instance", "Overwriting instance named \"thing\"." } } );
	const std::vector<Leaf> l = leaves( scene.get() );
	ASSERT_EQ( l.size(), 1u );
	// One leaf, and it is the sphere: the second definition replaces the first. Had it been
	// appended to the old group, the square would be a second leaf.
	EXPECT_TRUE( Vorcel::runTimeCast<const SpherePrimitive>( l[0].child ) );
}

TEST_F( RendererInstanceTest, AnInstancePlacedWhileRecordingAnotherIsWrappedWithThePreWorldTransform )
{
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) { r.instance( "outer" ); },
		[]( Renderer &r ) {
			r.instanceBegin( "inner", Vorcel::CompoundDataMap() );
			square( r, 0, 0, 1, 1 );
			r.instanceEnd();
			r.instanceBegin( "outer", Vorcel::CompoundDataMap() );
			r.transformBegin();
			r.concatTransform( translation( 3, 0 ) );
			r.instance( "inner" );
			r.transformEnd();
			r.instanceEnd();
		}
	);
	// The walk goes from the root to the group that places "outer", then to the shared "outer"
	// group, then to the wrapper made for the placement of "inner". The move by 3 must sit on that
	// wrapper, since "inner" itself is shared and can not carry it.
	const Group *leaf = onlyChildGroup( scene->root().get() );
	ASSERT_TRUE( leaf );
	const Group *outer = onlyChildGroup( leaf );
	ASSERT_TRUE( outer );
	const Group *wrapper = onlyChildGroup( outer );
	ASSERT_TRUE( wrapper );
	EXPECT_EQ( wrapper->getTransform(), translation( 3, 0 ) );
	const std::vector<Leaf> l = leaves( scene.get() );
	ASSERT_EQ( l.size(), 1u );
	// The leaf's transform is the product along the whole path. Just the wrapper moves anything
	// here, so the total is (3, 0, 0); applying the move twice would give 6.
	EXPECT_EQ( l[0].transform.translation(), Imath::V3f( 3, 0, 0 ) );
}

TEST_F( RendererInstanceTest, AnInstanceCannotBePlacedInsideItsOwnDefinition )
{
	CapturedMessages captured;
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) { r.instance( "a" ); },
		[]( Renderer &r ) {
			r.instanceBegin( "a", Vorcel::CompoundDataMap() );
			square( r, 0, 0, 1, 1 );
			// "a" is still open at this point, so placing it would make the group its own
			// descendant.
			r.instance( "a" );
			r.instanceEnd();
		}
	);
	expectMessages( captured.messages(), { { Warning, "Renderer::instance", "Instance \"a\" can not be placed inside its own definition." } } );
	// Drawing, bounds and picking all finish: the group does not hold itself.
	EXPECT_EQ( leaves( scene.get() ).size(), 1u );
	// The bound is that of the one square, so the refused placement neither emptied nor widened
	// the definition.
	EXPECT_EQ( scene->bound(), Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1, 1, 0 ) ) );
	renderScene( scene.get() );
}

TEST_F( RendererInstanceTest, InstancesRecordedBeforeAnyWorldUseTheDefaultState )
{
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) { r.instance( "i" ); },
		[]( Renderer &r ) {
			// The font path is set ahead of the definition, since the text call inside it needs to
			// find the font while recording.
			r.setOption( "searchPath:font", new Vorcel::StringData( "/usr/share/fonts/truetype/dejavu" ) );
			r.instanceBegin( "i", Vorcel::CompoundDataMap() );
			// Automatic instancing is on by default, so equal meshes share one primitive.
			square( r, 0, 0, 1, 1 );
			square( r, 0, 0, 1, 1 );
			r.text( "DejaVuSans.ttf", "x", 1, PrimitiveVariableMap() );
			r.instanceEnd();
		}
	);
	const std::vector<Leaf> l = leaves( scene.get() );
	ASSERT_EQ( l.size(), 3u );
	// The two squares have equal data, so their leaves point at one primitive even though no world
	// has set up any state yet.
	EXPECT_EQ( l[0].child, l[1].child );
	EXPECT_TRUE( Vorcel::runTimeCast<const TextPrimitive>( l[2].child ) );
}

TEST_F( RendererInstanceTest, MisplacedInstanceCallsWarn )
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );

	// Capture starts after the mode is set, so the list below holds what the calls from here on
	// report.
	CapturedMessages captured;
	renderer->instanceEnd();
	// There is no world here either, yet the expected warning is about the name: an unknown name
	// is reported ahead of a wrong place.
	renderer->instance( "missing" );
	renderer->instanceBegin( "a", Vorcel::CompoundDataMap() );
	// The refused begin leaves "a" open and starts nothing, so the single instanceEnd below closes
	// "a" without a warning.
	renderer->instanceBegin( "b", Vorcel::CompoundDataMap() );
	renderer->procedural( new VorcelScene::Renderer::ExternalProcedural( "x", Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1 ) ), Vorcel::CompoundDataMap() ) );
	EXPECT_FALSE( renderer->command( "editQuery", Vorcel::CompoundDataMap() ) );
	renderer->instanceEnd();
	// "a" exists by now, so this time the complaint is about the place: neither a world nor a
	// definition is open.
	renderer->instance( "a" );
	renderer->worldBegin();
	renderer->instanceBegin( "c", Vorcel::CompoundDataMap() );
	// Inside a world the message names worldBegin, unlike the first instanceEnd above, which was
	// told that no instance was being defined.
	renderer->instanceEnd();
	renderer->worldEnd();
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::instanceEnd", "instanceEnd called when no instances are being defined!" },
		{ Warning, "Renderer::instance", "No instance named \"missing\" was found." },
		{ Warning, "Renderer::instanceBegin", "Instance already being defined!" },
		{ Warning, "Renderer::procedural", "Procedurals currently not supported inside instances." },
		{ Warning, "Renderer::command", "Commands not supported inside instances." },
		{ Warning, "Renderer::instance", "Unsupported call to instance outside world and instance block!" },
		{ Warning, "Renderer::instanceBegin", "Unsupported instanceBegin call after worldBegin." },
		{ Warning, "Renderer::instanceEnd", "Unsupported instanceEnd call after worldBegin." },
	} );
}

} // namespace
