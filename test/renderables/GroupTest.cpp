/*
 * Renders small trees of groups into offscreen targets and checks what a group does to the matrix
 * stack, the GL colour and the current state around its children, then checks child lists,
 * copying, locking and bounds without drawing. Probe quads record the colour, model-view matrix,
 * stack depth and state at each visit, in render order, so one draw yields both a picture and a
 * log to compare. The drawing tests run on the GL fixture; most of them put blue in the current
 * state, so that a colour a group applied can be told from the one it must leave behind.
 */
#include "SceneTestSupport.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <limits>
#include <stdexcept>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

class GroupTest : public SceneGLTest
{

	protected :

		/// Draws the group under a copy of the complete default state, the host's state made hostile.
		std::vector<std::string> draw( const Group &group, State &currentState )
		{
			// The size matches the camera below: one unit is one pixel and the origin falls at
			// pixel 32, so a quad moved by -16 is looked up at column 32 - 16 = 16.
			RenderTarget target( 64 );
			// Lives across the whole draw, so that expectUntouched() can compare after the target
			// has finished as well.
			HostileHostState hostile;
			target.draw( [&] {
				loadPixelCamera( 64 );
				// The base state comes first and the current state over it. The group is told that
				// currentState describes GL, which has to be true before it renders; hostile
				// values would otherwise still be in force.
				State::bindBaseState();
				currentState.bind();
				group.render( &currentState );
			} );
			hostile.expectUntouched();
			return target.picture().letters();
		}

};

const Imath::Color4f g_red( 1, 0, 0, 1 );
const Imath::Color4f g_green( 0, 1, 0, 1 );
const Imath::Color4f g_blue( 0, 0, 1, 1 );

} // namespace

// The one probe is shared by three parents, so its visits follow the traversal: left, root, right.
// The middle visit shows that red and the move to the left were undone before the next sibling.
TEST_F( GroupTest, TransformsAndStatesApplyToTheSubtreeOnly )
{
	// root (green) ( left: moved left, red ( probe ), probe, right: moved right ( probe ) )
	ProbeQuadPtr probe = new ProbeQuad( -4, -4, 4, 4 );
	GroupPtr left = new Group;
	left->setTransform( translation( -16, 0, 0 ) );
	left->setState( colorState( g_red ) );
	left->addChild( probe );
	// This group has no colour of its own and must inherit green from the root. Had the left
	// group's transform leaked, this probe would land at -16 + 16 = 0, on top of the middle one.
	GroupPtr right = new Group;
	right->setTransform( translation( 16, 0, 0 ) );
	right->addChild( probe );
	GroupPtr root = new Group;
	root->setState( colorState( g_green ) );
	root->addChild( left );
	root->addChild( probe );
	root->addChild( right );

	StatePtr current = new State( *State::defaultState() );
	// Blue must appear nowhere in the picture, since the root's green overrides it; it is there to
	// be found again at the end.
	current->add( new Color( g_blue ) );
	const std::vector<std::string> picture = draw( *root, *current );

	EXPECT_EQ( pixel( picture, 32 - 16, 32 ), 'r' );
	EXPECT_EQ( pixel( picture, 32, 32 ), 'g' );
	EXPECT_EQ( pixel( picture, 32 + 16, 32 ), 'g' );
	// Three separate 8 x 8 squares at columns 12 to 19, 28 to 35 and 44 to 51, 192 pixels
	// together; overlapping or stray drawing changes the count.
	EXPECT_EQ( coverage( picture ).count, 3 * 8 * 8 );

	ASSERT_EQ( probe->visits().size(), 3u );
	EXPECT_EQ( probe->visits()[0].color, g_red );
	EXPECT_EQ( probe->visits()[0].modelView, translation( -16, 0, 0 ) );
	EXPECT_EQ( probe->visits()[1].color, g_green );
	// An identity matrix here also relies on the camera leaving the model-view matrix alone.
	EXPECT_EQ( probe->visits()[1].modelView, Imath::M44f() );
	EXPECT_EQ( probe->visits()[2].modelView, translation( 16, 0, 0 ) );
	// Every child is handed the caller's current state.
	for( const ProbeVisit &visit : probe->visits() )
	{
		EXPECT_EQ( visit.state, current.get() );
	}

	// What the groups applied is gone from the current state afterwards.
	EXPECT_EQ( static_cast<const Color *>( current->get( Color::staticTypeId() ) )->value(), g_blue );
}

TEST_F( GroupTest, OnlyATransformThatIsNotTheIdentityUsesTheMatrixStack )
{
	// Compared exactly: a NaN differs from the identity's element.
	Imath::M44f nanMatrix;
	nanMatrix[3][3] = std::numeric_limits<float>::quiet_NaN();
	// The order is that of the visits checked below: identity, a plain translation, then an
	// identity spoilt by one NaN.
	const Imath::M44f transforms[] = { Imath::M44f(), translation( 0, 0, 0.5f ), nanMatrix };

	ProbeQuadPtr probe = new ProbeQuad( 0, 0, 1, 1 );
	// The root keeps its identity transform and so adds no level of its own to the depths that the
	// probe sees.
	GroupPtr root = new Group;
	for( const Imath::M44f &m : transforms )
	{
		GroupPtr group = new Group;
		group->setTransform( m );
		group->addChild( probe );
		root->addChild( group );
	}

	StatePtr current = new State( *State::defaultState() );
	GLint depthBefore = 0;
	GLint depthAfter = 0;
	RenderTarget target( 8 );
	target.draw( [&] {
		// Both depths are read inside the callback, so anything the target does to the stack
		// around it does not count.
		glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depthBefore );
		root->render( current.get() );
		glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depthAfter );
	} );

	EXPECT_EQ( depthAfter, depthBefore );
	ASSERT_EQ( probe->visits().size(), 3u );
	EXPECT_EQ( probe->visits()[0].modelViewStackDepth, depthBefore );
	EXPECT_EQ( probe->visits()[1].modelViewStackDepth, depthBefore + 1 );
	EXPECT_EQ( probe->visits()[2].modelViewStackDepth, depthBefore + 1 );
}

TEST_F( GroupTest, ANullStateDrawsLikeAnEmptyOne )
{
	ProbeQuadPtr probe = new ProbeQuad( -4, -4, 4, 4 );
	GroupPtr group = new Group;
	// With no state to apply, the probe must come out in the current state's blue, while the
	// transform still works: 32 + 8 = column 40.
	group->setState( nullptr );
	group->setTransform( translation( 8, 0, 0 ) );
	group->addChild( probe );
	EXPECT_EQ( group->getState(), nullptr );

	StatePtr current = new State( *State::defaultState() );
	current->add( new Color( g_blue ) );
	const std::vector<std::string> picture = draw( *group, *current );
	EXPECT_EQ( pixel( picture, 32 + 8, 32 ), 'b' );
	ASSERT_EQ( probe->visits().size(), 1u );
	EXPECT_EQ( probe->visits()[0].color, g_blue );

	// A copy of such a group gets an empty state of its own.
	Group copy( *group );
	ASSERT_NE( copy.getState(), nullptr );
	EXPECT_FALSE( copy.getState()->isComplete() );
	EXPECT_EQ( copy.getState()->get( Color::staticTypeId() ), nullptr );
}

TEST_F( GroupTest, AChildThatThrowsLeavesTheMatrixStackAndTheCurrentStateAsTheyWere )
{
	GroupPtr group = new Group;
	group->setTransform( translation( 1, 2, 3 ) );
	group->setState( colorState( g_red ) );
	// The probe goes before the vandal, so the exception arrives midway, when the group has
	// already applied its transform and its red.
	group->addChild( new ProbeQuad( 0, 0, 1, 1 ) );
	group->addChild( new VandalRenderable( true ) );

	StatePtr current = new State( *State::defaultState() );
	current->add( new Color( g_blue ) );
	RenderTarget target( 8 );
	target.draw( [&] {
		// Puts back the program the vandal made current: no group restores programs.
		HostileHostState hostile;
		GLint depthBefore = 0;
		glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depthBefore );
		// The exception is caught within the callback, which lets the depth be read and the matrix
		// mode be put back before the target restores its own state.
		EXPECT_THROW( group->render( current.get() ), std::runtime_error );
		GLint depthAfter = 0;
		// This query names the model-view stack whichever matrix mode is current, so the
		// projection mode left by the vandal does not affect it.
		glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depthAfter );
		EXPECT_EQ( depthAfter, depthBefore );
		// The vandal left the projection current; put it back for the target's own restore.
		glMatrixMode( GL_MODELVIEW );
	} );
	EXPECT_EQ( static_cast<const Color *>( current->get( Color::staticTypeId() ) )->value(), g_blue );
}

TEST_F( GroupTest, AHostsPopRestoresTheColourAGroupLeftWhileAProgramIsCurrent )
{
	// A group ends by binding the current state's colour again. A host that pushed its attributes and
	// has a program of its own current when it pops them must get its colour back all the same.
	GroupPtr group = new Group;
	group->setState( colorState( g_red ) );
	StatePtr current = new State( *State::defaultState() );
	current->add( new Color( g_blue ) );
	RenderTarget target( 8 );
	Imath::Color4f before, after;
	target.draw( [&] {
		GLint program = 0;
		// The attribute stack does not hold the current program, so it is saved and put back by
		// hand.
		glGetIntegerv( GL_CURRENT_PROGRAM, &program );
		glGetFloatv( GL_CURRENT_COLOR, before.getValue() );
		glPushAttrib( GL_ALL_ATTRIB_BITS );
		glUseProgram( Shader::constant()->program() );
		group->render( current.get() );
		glPopAttrib();
		glUseProgram( program );
		glGetFloatv( GL_CURRENT_COLOR, after.getValue() );
	} );
	EXPECT_EQ( after, before );
}

TEST( GroupChildrenTest, TheSameChildMayBeAddedTwiceAndIsRemovedEverywhere )
{
	RenderablePtr a = new ProbeQuad( 0, 0, 1, 1 );
	RenderablePtr b = new ProbeQuad( 0, 0, 2, 2 );
	GroupPtr group = new Group;
	group->addChild( a );
	group->addChild( b );
	group->addChild( a );
	ASSERT_EQ( group->children().size(), 3u );
	EXPECT_EQ( group->children().front(), a );
	EXPECT_EQ( group->children().back(), a );

	// It has the same extents as the first child, so this also shows that removal goes by identity
	// and not by likeness.
	ProbeQuad stranger( 0, 0, 1, 1 );
	group->removeChild( &stranger );
	EXPECT_EQ( group->children().size(), 3u );

	// One call takes out both entries, leaving 1 of 3.
	group->removeChild( a.get() );
	ASSERT_EQ( group->children().size(), 1u );
	EXPECT_EQ( group->children().front(), b );

	group->clearChildren();
	EXPECT_TRUE( group->children().empty() );
}

TEST( GroupChildrenTest, ACopySharesTheChildrenButNotTheState )
{
	GroupPtr group = new Group;
	group->setTransform( translation( 1, 2, 3 ) );
	group->setState( colorState( g_red ) );
	group->getState()->userAttributes()->writable()["user:x"] = new Vorcel::IntData( 1 );
	RenderablePtr child = new ProbeQuad( 0, 0, 1, 1 );
	group->addChild( child );

	Group copy( *group );
	EXPECT_EQ( copy.getTransform(), translation( 1, 2, 3 ) );
	ASSERT_EQ( copy.children().size(), 1u );
	EXPECT_EQ( copy.children().front(), child );
	ASSERT_NE( copy.getState(), group->getState() );
	// Components are shared, user attributes are copies.
	EXPECT_EQ( copy.getState()->get( Color::staticTypeId() ), group->getState()->get( Color::staticTypeId() ) );
	// These are pointers: both attributes hold 1, but in separate objects, so writing to one
	// group's attribute does not reach the other's.
	EXPECT_NE( copy.getState()->userAttributes()->readable().at( "user:x" ), group->getState()->userAttributes()->readable().at( "user:x" ) );
	EXPECT_NE( &copy.mutex(), &group->mutex() );

	// The lock is recursive: a walk that holds it may take it again.
	std::lock_guard<Group::Mutex> outer( group->mutex() );
	std::lock_guard<Group::Mutex> inner( group->mutex() );
}

TEST( GroupBoundTest, IsTheUnionOfTheChildrenThroughTheTransform )
{
	GroupPtr group = new Group;
	EXPECT_TRUE( group->bound().isEmpty() );
	group->setTransform( translation( 10, 0, 0 ) );
	// Moving an empty box must leave it empty and not turn it into a box around x = 10.
	EXPECT_TRUE( group->bound().isEmpty() );

	group->addChild( new ProbeQuad( 0, 0, 1, 1, 0 ) );
	group->addChild( new ProbeQuad( -1, -2, 0, 0, 5 ) );
	// The children span x -1 to 1, y -2 to 1 and z 0 to 5 (the last argument of a probe is its z);
	// adding 10 to x gives 9 to 11.
	EXPECT_EQ( group->bound(), Imath::Box3f( Imath::V3f( 9, -2, 0 ), Imath::V3f( 11, 1, 5 ) ) );

	// A child whose bound is empty widens nothing.
	GroupPtr empty = new Group;
	group->addChild( empty );
	EXPECT_EQ( group->bound(), Imath::Box3f( Imath::V3f( 9, -2, 0 ), Imath::V3f( 11, 1, 5 ) ) );

	Imath::M44f scale;
	scale.setScale( Imath::V3f( 2, 3, 4 ) );
	GroupPtr outer = new Group;
	outer->setTransform( scale );
	outer->addChild( group );
	// The inner translation applies before the outer scale: x is 9 * 2 = 18 to 11 * 2 = 22. The
	// other order would give 8 to 12.
	EXPECT_EQ( outer->bound(), Imath::Box3f( Imath::V3f( 18, -6, 0 ), Imath::V3f( 22, 3, 20 ) ) );
}
