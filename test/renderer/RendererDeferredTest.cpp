/*
 * Describes small worlds to a renderer in deferred mode and checks the tree of groups, the
 * messages and the pictures that come of them. Most tests pass a callback to buildDeferred and
 * walk the returned scene from its root, one level at a time. The others drive a Renderer by hand,
 * since they need to capture messages or keep the renderer at a given moment. The tree rules
 * checked here are that a primitive sits in a leaf group with its own state, that a block becomes
 * a group, and that transforms are relative to the enclosing group.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"
#include "TemporaryDirectory.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace Imath;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;
const Vorcel::Msg::Level Error = Vorcel::Msg::Error;

class RendererDeferredTest : public GLTest
{

	protected :

		// The cast is checked with EXPECT, because ASSERT cannot be used in a function that
		// returns a value. A child that is not a group is still pushed, as null, so positions and
		// count match the children of the group.
		static std::vector<const Group *> childGroups( const Group *group )
		{
			std::vector<const Group *> result;
			for( const auto &child : group->children() )
			{
				const Group *g = Vorcel::runTimeCast<const Group>( child.get() );
				EXPECT_TRUE( g ) << "a child of a group that is not a group";
				result.push_back( g );
			}
			return result;
		}

		// Looks only at the state held by this group and does not search its parents. No state and
		// no name component give the same fallback string.
		static std::string ownName( const Group *group )
		{
			const NameStateComponent *n = group->getState() ? Vorcel::runTimeCast<const NameStateComponent>( group->getState()->get( NameStateComponent::staticTypeId() ) ) : nullptr;
			return n ? n->name() : "";
		}

		// A block holding a single leaf is not itself a leaf, since its one child is a Group and
		// not a Primitive.
		static bool isLeaf( const Group *group )
		{
			return group->children().size() == 1 && Vorcel::runTimeCast<const Primitive>( group->children().front().get() );
		}

};

TEST_F( RendererDeferredTest, WorldWithoutBlocksHoldsOneLeafPerPrimitive )
{
	const M44f first = M44f().setTranslation( V3f( 1, 0, 0 ) );
	const M44f second = M44f().setScale( V3f( 2 ) );
	ScenePtr scene = buildDeferred( [&]( Renderer &renderer ) {
		renderer.setTransform( first );
		setName( &renderer, "a" );
		addSquare( &renderer, V2f( 0 ), 1 );
		renderer.concatTransform( second );
		setName( &renderer, "b" );
		addSquare( &renderer, V2f( 0 ), 1 );
	} );

	std::vector<const Group *> leaves = childGroups( scene->root().get() );
	ASSERT_EQ( leaves.size(), 2u );
	EXPECT_TRUE( isLeaf( leaves[0] ) );
	EXPECT_TRUE( isLeaf( leaves[1] ) );
	EXPECT_EQ( leaves[0]->getTransform(), first );
	// Imath multiplies row vectors, so the newer transform stands on the left and acts first. The
	// scale of 2 leaves the translation at (1, 0, 0); the other order would move it to (2, 0, 0).
	EXPECT_EQ( leaves[1]->getTransform(), second * first );
	// Each leaf has a copy of the state as it was at its call.
	EXPECT_EQ( ownName( leaves[0] ), "a" );
	EXPECT_EQ( ownName( leaves[1] ), "b" );
	EXPECT_NE( leaves[0]->getState(), leaves[1]->getState() );
	// Equal meshes share one GL primitive through the conversion cache.
	EXPECT_EQ( leaves[0]->children().front(), leaves[1]->children().front() );
}

TEST_F( RendererDeferredTest, BlocksBecomeGroupsCarryingTheStateOfTheirOpening )
{
	ScenePtr scene = buildDeferred( []( Renderer &renderer ) {
		setName( &renderer, "outer" );
		renderer.attributeBegin();
		renderer.concatTransform( M44f().setTranslation( V3f( 0, 1, 0 ) ) );
		setName( &renderer, "inner" );
		addSquare( &renderer, V2f( 0 ), 1 );
		// Too late for the leaf above.
		setName( &renderer, "later" );
		renderer.transformBegin();
		renderer.concatTransform( M44f().setTranslation( V3f( 2, 0, 0 ) ) );
		addSquare( &renderer, V2f( 0 ), 1 );
		renderer.transformEnd();
		renderer.attributeEnd();
		addSquare( &renderer, V2f( 0 ), 1 );
	} );

	std::vector<const Group *> top = childGroups( scene->root().get() );
	ASSERT_EQ( top.size(), 2u );
	// The block's name and transform come from before attributeBegin. What is set inside lands on
	// its children, and is undone at attributeEnd, as the third square shows by being "outer" and
	// untransformed again.
	const Group *block = top[0];
	EXPECT_FALSE( isLeaf( block ) );
	// The block group: the enclosing state at the time, and the transform set before it (none).
	EXPECT_EQ( ownName( block ), "outer" );
	EXPECT_EQ( block->getTransform(), M44f() );
	EXPECT_EQ( ownName( top[1] ), "outer" );
	EXPECT_EQ( top[1]->getTransform(), M44f() );

	std::vector<const Group *> inBlock = childGroups( block );
	ASSERT_EQ( inBlock.size(), 2u );
	EXPECT_TRUE( isLeaf( inBlock[0] ) );
	EXPECT_EQ( ownName( inBlock[0] ), "inner" );
	EXPECT_EQ( inBlock[0]->getTransform(), M44f().setTranslation( V3f( 0, 1, 0 ) ) );

	const Group *transformBlock = inBlock[1];
	EXPECT_EQ( transformBlock->getTransform(), M44f().setTranslation( V3f( 0, 1, 0 ) ) );
	EXPECT_EQ( ownName( transformBlock ), "" );
	std::vector<const Group *> inTransformBlock = childGroups( transformBlock );
	ASSERT_EQ( inTransformBlock.size(), 1u );
	EXPECT_EQ( ownName( inTransformBlock[0] ), "later" );
	// Only the offset made inside the transform block is stored here. Together with the (0, 1, 0)
	// held by the parent group, the square ends up at (2, 1, 0).
	EXPECT_EQ( inTransformBlock[0]->getTransform(), M44f().setTranslation( V3f( 2, 0, 0 ) ) );
}

TEST_F( RendererDeferredTest, MismatchedOrExtraEndsWarnAndKeepTheTreeSound )
{
	CapturedMessages captured;
	ScenePtr scene = buildDeferred( []( Renderer &renderer ) {
		// An end that does not match the innermost open block is ignored with a warning, and the
		// block stays open. So the first transformEnd leaves the attribute block to take the
		// square, and the next attributeEnd closes it. The two ends after that find nothing open.
		// In the last block attributeEnd is refused and transformEnd closes it.
		renderer.attributeBegin();
		setName( &renderer, "block" );
		renderer.transformEnd();
		addSquare( &renderer, V2f( 0 ), 1 );
		renderer.attributeEnd();
		renderer.attributeEnd();
		renderer.transformEnd();
		renderer.transformBegin();
		renderer.attributeEnd();
		renderer.transformEnd();
		setName( &renderer, "after" );
		addSquare( &renderer, V2f( 0 ), 1 );
	} );
	expectMessages( captured.messages(), {
		{ Warning, "DeferredRendererImplementation::transformEnd", "Bad nesting." },
		{ Warning, "DeferredRendererImplementation::attributeEnd", "Bad nesting." },
		{ Warning, "DeferredRendererImplementation::transformEnd", "Bad nesting." },
		{ Warning, "DeferredRendererImplementation::attributeEnd", "Bad nesting." },
	} );

	// The three children are the attribute block, the transform block that received nothing, and
	// the leaf described after all blocks were closed.
	std::vector<const Group *> top = childGroups( scene->root().get() );
	ASSERT_EQ( top.size(), 3u );
	ASSERT_EQ( childGroups( top[0] ).size(), 1u );
	EXPECT_EQ( ownName( childGroups( top[0] )[0] ), "block" );
	EXPECT_TRUE( top[1]->children().empty() );
	EXPECT_EQ( ownName( top[2] ), "after" );
	EXPECT_TRUE( isLeaf( top[2] ) );
}

TEST_F( RendererDeferredTest, BlocksLeftOpenAreReportedAtWorldEnd )
{
	Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer.worldBegin();
	renderer.attributeBegin();
	// A single open attributeBegin gives both errors, the transform one first, because an
	// attribute block saves the transform as well as the attributes.
	CapturedMessages captured;
	renderer.worldEnd();
	expectMessages( captured.messages(), {
		{ Error, "DeferredRendererImplementation::worldEnd", "Bad nesting of transformBegin/transformEnd detected." },
		{ Error, "DeferredRendererImplementation::worldEnd", "Bad nesting of attributeBegin/attributeEnd detected." },
	} );
}

TEST_F( RendererDeferredTest, DisplaysAreRefusedAndNothingIsWritten )
{
	TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "never.exr" );
	Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer.display( fileName, "exr", "rgba", Vorcel::CompoundDataMap() );
	// Capturing starts after display(), so the error must come from the world being begun or
	// ended, not from the display call itself.
	CapturedMessages captured;
	renderer.worldBegin();
	addSquare( &renderer, V2f( 0 ), 1 );
	renderer.worldEnd();
	expectMessages( captured.messages(), { { Error, "DeferredRendererImplementation::addDisplay", "Not implemented" } } );
	EXPECT_FALSE( std::filesystem::exists( fileName ) );
}

TEST_F( RendererDeferredTest, SceneDrawsWhereTheCameraLooksAndIsPickedByName )
{
	ScenePtr scene = buildDeferred( []( Renderer &renderer ) {
		renderer.attributeBegin();
		setName( &renderer, "left" );
		renderer.setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( 1, 0, 0, 1 ) ) );
		addSquare( &renderer, V2f( -1, 0 ), 0.5f );
		renderer.attributeEnd();
		renderer.attributeBegin();
		setName( &renderer, "right" );
		renderer.setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( 0, 0, 1, 1 ) ) );
		addSquare( &renderer, V2f( 1, 0 ), 0.5f );
		renderer.attributeEnd();
	} );

	Picture picture = renderScene( scene.get() );
	EXPECT_TRUE( colorNear( at( picture, -1, 0 ), Color4f( 1, 0, 0, 1 ) ) );
	EXPECT_TRUE( colorNear( at( picture, 1, 0 ), Color4f( 0, 0, 1, 1 ) ) );
	// The squares cover x from -1.5 to -0.5 and from 0.5 to 1.5, so the middle of the picture lies
	// in the gap between them.
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), Color4f( 0 ) ) );

	// Picking needs a viewport of the camera's size, as drawing does.
	RenderTarget target( g_pictureSize );
	std::vector<HitRecord> hits;
	// Region across the right square only: x 0.6 to 0.9 of the picture, y around the middle.
	target.draw( [&] { scene->select( Selector::IDRender, Box2f( V2f( 0.65f, 0.45f ), V2f( 0.85f, 0.55f ) ), hits ); } );
	ASSERT_EQ( hits.size(), 1u );
	// The hit carries a GL name, a number, which has to be turned back into the name attribute
	// before it can be compared.
	EXPECT_EQ( NameStateComponent::nameFromGLName( hits[0].name ), "right" );
}

TEST_F( RendererDeferredTest, SceneStaysWithTheRendererAfterWorldEnd )
{
	Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer.worldBegin();
	addSquare( &renderer, V2f( 0 ), 1 );
	renderer.worldEnd();
	ScenePtr scene = renderer.scene();
	ASSERT_TRUE( scene );
	// The square was described outside any block, so its leaf hangs directly from the root.
	EXPECT_EQ( scene->root()->children().size(), 1u );
	// Bounds come from what was built.
	EXPECT_EQ( scene->bound(), Box3f( V3f( -1, -1, 0 ), V3f( 1, 1, 0 ) ) );
}

} // namespace
