/*
 * Builds small scenes of two coloured probe quads, each under a group with its own transform and
 * name, and renders or picks them into a 64 pixel target. The checks compare the picture, the
 * names hit and what each probe recorded while drawing with values worked out from the pixel
 * camera. Other tests make a child throw or set a colour, and then check the GL state that the
 * host gets back. Picking is mostly run once per selector mode, as the modes must agree on the
 * names. The last test needs no GL fixture, because bounds are computed without drawing.
 */
#include "SceneTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/State.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

const Imath::Color4f g_red( 1, 0, 0, 1 );
const Imath::Color4f g_green( 0, 1, 0, 1 );

// Gives a child a group of its own, so its transform and state apply to that child and not to its
// siblings under the root.
GroupPtr leaf( RenderablePtr child, const Imath::M44f &transform, StatePtr state )
{
	GroupPtr group = new Group;
	group->setTransform( transform );
	group->setState( state );
	group->addChild( child );
	return group;
}

// Adds the name to the state passed in and returns that same state, so a caller can chain it onto
// colorState(). The default argument is evaluated at each call, so unnamed callers never share a
// state.
StatePtr named( const std::string &name, StatePtr state = new State( false ) )
{
	state->add( new NameStateComponent( name ) );
	return state;
}

/// Two probes, "left" in red at x -16 and "right" in green at x 16, each 8 units wide.
ScenePtr twoProbeScene( CameraPtr camera = pixelCamera() )
{
	// With the pixel camera x 0 falls at column 32, so "left" covers columns 12 to 19 and "right"
	// 44 to 51, both on rows 28 to 35. The regions and pixels in the tests below rely on this
	// layout. A null camera leaves the view to the caller.
	ScenePtr scene = new Scene;
	scene->setCamera( camera );
	scene->root()->addChild( leaf( new ProbeQuad( -4, -4, 4, 4 ), translation( -16, 0, 0 ), named( "scene:left", colorState( g_red ) ) ) );
	scene->root()->addChild( leaf( new ProbeQuad( -4, -4, 4, 4 ), translation( 16, 0, 0 ), named( "scene:right", colorState( g_green ) ) ) );
	return scene;
}

/// The region of a target of 64 pixels over the pixels x0 to x1 and y0 to y1 (y down).
Imath::Box2f pixelRegion( float x0, float y0, float x1, float y1 )
{
	// Regions are fractions of the viewport: pixels 16 to 32 become 0.25 to 0.5. The divisor must
	// match the size of the targets the tests create.
	return Imath::Box2f( Imath::V2f( x0, y0 ) / 64.0f, Imath::V2f( x1, y1 ) / 64.0f );
}

class SceneTest : public SceneGLTest
{
};

const Selector::Mode g_modes[] = { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender };

} // namespace

TEST_F( SceneTest, RenderLoadsTheCameraAndDrawsTheTreeUnderTheDefaultState )
{
	ScenePtr scene = twoProbeScene();
	RenderTarget target( 64 );
	Imath::M44f projection;
	HostileHostState hostile;
	target.draw( [&] {
		scene->render();
		// Read inside the draw, while the camera's matrix is still loaded, to be compared with the
		// one the probe saw.
		projection = Camera::projectionMatrix();
		// The camera leaves its matrices loaded, and the matrix mode at the model-view.
		GLint mode = 0;
		glGetIntegerv( GL_MATRIX_MODE, &mode );
		EXPECT_EQ( mode, GL_MODELVIEW );
		// The camera stands at z 10, so the view matrix is the inverse of its transform and moves
		// the world by -10.
		EXPECT_EQ( Camera::matrix(), translation( 0, 0, -10 ) );
	} );
	hostile.expectUntouched();

	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_EQ( pixel( picture, 32 - 16, 32 ), 'r' );
	EXPECT_EQ( pixel( picture, 32 + 16, 32 ), 'g' );
	// The total also rules out stray pixels that the two samples above would miss.
	EXPECT_EQ( coverage( picture ).count, 2 * 8 * 8 );

	// The casts rely on the order in twoProbeScene(): the root's first child is the group of
	// "left", and the probe is that group's only child.
	const ProbeQuad *left = static_cast<const ProbeQuad *>( static_cast<const Group *>( scene->root()->children().front().get() )->children().front().get() );
	ASSERT_EQ( left->visits().size(), 1u );
	// The pointers are equal, so groups apply their components to the shared default state itself
	// rather than to a copy. That is why the colour has to be white again at the end.
	EXPECT_EQ( left->visits()[0].state, State::defaultState().get() );
	EXPECT_EQ( left->visits()[0].projection, projection );
	// The view's -10 in z and the group's -16 in x add up.
	EXPECT_EQ( left->visits()[0].modelView, translation( -16, 0, -10 ) );
	// Nothing the groups applied stays in the shared default state.
	EXPECT_EQ( static_cast<const Color *>( State::defaultState()->get( Color::staticTypeId() ) )->value(), Imath::Color4f( 1 ) );
}

TEST_F( SceneTest, AChildThatThrowsLeavesNeitherAnAttributeLevelNorItsProgramBehind )
{
	for( bool select : { false, true } )
	{
		SCOPED_TRACE( select ? "select" : "render" );
		ScenePtr scene = twoProbeScene();
		// The vandal changes the program, the scissor test and both matrices before it throws, so
		// only clean-up that runs during unwinding can restore them.
		scene->root()->addChild( leaf( new VandalRenderable( true ), translation( 1, 2, 3 ), named( "scene:vandal" ) ) );

		RenderTarget target( 64 );
		HostileHostState hostile;
		target.draw( [&] {
			// Taken before the call and compared afterwards, since the host may already have
			// attribute levels pushed or a program current.
			GLint attribDepth = 0, program = 0;
			glGetIntegerv( GL_ATTRIB_STACK_DEPTH, &attribDepth );
			glGetIntegerv( GL_CURRENT_PROGRAM, &program );
			std::vector<HitRecord> hits;
			if( select )
			{
				EXPECT_THROW( scene->select( Selector::GLSelect, pixelRegion( 0, 0, 64, 64 ), hits ), std::runtime_error );
			}
			else
			{
				EXPECT_THROW( scene->render(), std::runtime_error );
			}
			GLint attribDepthAfter = 0, programAfter = 0, renderMode = 0;
			glGetIntegerv( GL_ATTRIB_STACK_DEPTH, &attribDepthAfter );
			glGetIntegerv( GL_CURRENT_PROGRAM, &programAfter );
			glGetIntegerv( GL_RENDER_MODE, &renderMode );
			EXPECT_EQ( attribDepthAfter, attribDepth );
			EXPECT_EQ( programAfter, program );
			// GL draws no pixels in selection mode, so a pick that throws must still switch back
			// to normal rendering.
			EXPECT_EQ( renderMode, GL_RENDER );
			EXPECT_FALSE( glIsEnabled( GL_SCISSOR_TEST ) );
			// A selector left current would send later draws of a probe down its ID shader path.
			EXPECT_EQ( Selector::currentSelector(), nullptr );
			// The vandal throws while the projection matrix mode is current, so the test selects
			// the model-view mode itself.
			glMatrixMode( GL_MODELVIEW );
		} );
		hostile.expectUntouched();
		EXPECT_EQ( static_cast<const Color *>( State::defaultState()->get( Color::staticTypeId() ) )->value(), Imath::Color4f( 1 ) );
	}
}

TEST_F( SceneTest, SelectPicksWhatIsInTheRegionInEveryMode )
{
	ScenePtr scene = twoProbeScene();
	for( Selector::Mode mode : g_modes )
	{
		SCOPED_TRACE( "mode " + std::to_string( mode ) );
		struct Case
		{
			Imath::Box2f region;
			std::set<std::string> names;
		};
		// The first two regions enclose one quad each. The last spans columns 28 to 35, inside the
		// gap from 20 to 43, so it must give no hit.
		const Case cases[] = {
			{ pixelRegion( 10, 28, 20, 36 ), { "scene:left" } },
			{ pixelRegion( 44, 28, 52, 36 ), { "scene:right" } },
			{ pixelRegion( 0, 0, 64, 64 ), { "scene:left", "scene:right" } },
			{ pixelRegion( 28, 0, 36, 64 ), {} },
		};
		for( const Case &c : cases )
		{
			RenderTarget target( 64 );
			std::vector<HitRecord> hits;
			size_t count = 0;
			target.draw( [&] {
				HostileHostState hostile;
				count = scene->select( mode, c.region, hits );
				glMatrixMode( GL_MODELVIEW );
				hostile.expectUntouched();
			} );
			EXPECT_EQ( count, hits.size() );
			EXPECT_EQ( hitNames( hits ), c.names );
			// The set of names hides repeated records; comparing sizes shows that each quad was
			// hit once.
			EXPECT_EQ( hits.size(), c.names.size() );
		}
	}
}

TEST_F( SceneTest, SelectCountsTheRecordsTheVectorHoldsAfterwards )
{
	ScenePtr scene = twoProbeScene();
	for( Selector::Mode mode : g_modes )
	{
		SCOPED_TRACE( "mode " + std::to_string( mode ) );
		// The record's name comes from glNameFromName(), so that hitNames() can turn it back into
		// text.
		const HitRecord earlier( 0.25f, 0.5f, NameStateComponent::glNameFromName( "scene:earlier" ) );
		std::vector<HitRecord> hits = { earlier };
		size_t count = 0;
		RenderTarget target( 64 );
		target.draw( [&] {
			count = scene->select( mode, pixelRegion( 10, 28, 20, 36 ), hits );
			glMatrixMode( GL_MODELVIEW );
		} );
		// GL selection and occlusion queries append; rendering ids replaces.
		const std::set<std::string> expected = mode == Selector::IDRender ?
			std::set<std::string>{ "scene:left" } : std::set<std::string>{ "scene:earlier", "scene:left" };
		EXPECT_EQ( hitNames( hits ), expected );
		// The count is that of the whole vector, not of the new hits: 2 where the earlier record
		// stays, 1 where it is replaced.
		EXPECT_EQ( count, expected.size() );
	}
}

TEST_F( SceneTest, WithoutACameraTheCallersMatricesAreUsed )
{
	ScenePtr scene = twoProbeScene( nullptr );
	RenderTarget target( 64 );
	target.draw( [&] {
		loadPixelCamera( 64 );
		// Moves "left" from column 16 to the centre at 32. "Right" is then centred on column 64
		// and only its columns 60 to 63 remain in view, which is why column 62 is sampled further
		// down.
		glTranslatef( 16, 0, 0 );
		scene->render();
		EXPECT_EQ( Camera::matrix(), translation( 16, 0, 0 ) );
	} );
	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_EQ( pixel( picture, 32, 32 ), 'r' );
	EXPECT_EQ( pixel( picture, 32 - 16, 32 ), '.' );
	EXPECT_EQ( pixel( picture, 62, 32 ), 'g' );

	for( Selector::Mode mode : g_modes )
	{
		SCOPED_TRACE( "mode " + std::to_string( mode ) );
		// The first region is where "left" would be without the caller's translation and must stay
		// empty; the second is where the translation puts it.
		std::vector<HitRecord> nothing, left;
		target.draw( [&] {
			// A pass leaves its pick matrix in the projection: a host reloads its own after each.
			for( auto pick : { std::make_pair( pixelRegion( 12, 28, 20, 36 ), &nothing ), std::make_pair( pixelRegion( 28, 28, 36, 36 ), &left ) } )
			{
				loadPixelCamera( 64 );
				glTranslatef( 16, 0, 0 );
				scene->select( mode, pick.first, *pick.second );
			}
		} );
		EXPECT_EQ( hitNames( nothing ), std::set<std::string>{} );
		EXPECT_EQ( hitNames( left ), std::set<std::string>{ "scene:left" } );
	}
}

/// Draws nothing, but sets the current colour inside an attribute level of its own that does not
/// hold it, as a renderable that draws with the fixed-function pipeline may.
class ColouringRenderable : public Renderable
{

	public :

		void render( State *currentState ) const override
		{
			glPushAttrib( GL_ENABLE_BIT );
			// GL_ENABLE_BIT does not save the current colour, so this blue outlives the pop.
			glColor4f( 0, 0, 1, 1 );
			glPopAttrib();
		}

		Imath::Box3f bound() const override
		{
			return Imath::Box3f();
		}

};

TEST_F( SceneTest, RenderAndSelectGiveTheHostItsCurrentColourBack )
{
	// A group's colour becomes the current colour while its subtree draws, and primitives push
	// attributes of their own meanwhile; a child may set a colour too: the colour the host had must
	// be current afterwards.
	MeshPrimitivePtr square = new MeshPrimitive( 2 );
	// Six face-varying points, three for each of the two triangles, make an 8 x 8 square.
	square->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( {
		{ -4, -4, 0 }, { 4, -4, 0 }, { 4, 4, 0 }, { -4, -4, 0 }, { 4, 4, 0 }, { -4, 4, 0 }
	} ) ) );
	const std::vector<std::pair<std::string, RenderablePtr>> children = {
		{ "a mesh", square },
		{ "a renderable colouring in a level of its own", new ColouringRenderable },
	};
	// Unlike the group's red, the child's blue and the default white, so whichever of them is left
	// behind shows.
	const Imath::Color4f hostColor( 0.3f, 0.9f, 0.1f, 0.25f );
	for( const auto &child : children )
	{
		ScenePtr scene = new Scene;
		scene->setCamera( pixelCamera() );
		scene->root()->addChild( leaf( child.second, translation( -16, 0, 0 ), named( "scene:colour", colorState( g_red ) ) ) );
		const std::vector<std::pair<std::string, std::function<void ()>>> passes = {
			{ "render", [&] { scene->render(); } },
			{ "GL selection", [&] { std::vector<HitRecord> hits; scene->select( Selector::GLSelect, pixelRegion( 0, 0, 64, 64 ), hits ); } },
			{ "occlusion queries", [&] { std::vector<HitRecord> hits; scene->select( Selector::OcclusionQuery, pixelRegion( 0, 0, 64, 64 ), hits ); } },
			{ "ID rendering", [&] { std::vector<HitRecord> hits; scene->select( Selector::IDRender, pixelRegion( 0, 0, 64, 64 ), hits ); } },
		};
		for( const auto &pass : passes )
		{
			// The host's colour set just before the call, or long before (and read back since).
			for( bool settled : { false, true } )
			{
				SCOPED_TRACE( child.first + ", " + pass.first + ( settled ? ", settled colour" : ", colour just set" ) );
				RenderTarget target( 64 );
				Imath::Color4f after;
				target.draw( [&] {
					glColor4fv( hostColor.getValue() );
					if( settled )
					{
						// The value read is overwritten after the pass; only the act of querying
						// matters here.
						glGetFloatv( GL_CURRENT_COLOR, after.getValue() );
					}
					pass.second();
					glGetFloatv( GL_CURRENT_COLOR, after.getValue() );
					glMatrixMode( GL_MODELVIEW );
				} );
				EXPECT_EQ( after, hostColor );
			}
		}
	}
}

TEST( SceneBoundTest, IsTheRootsBoundAndTheCameraAddsNothing )
{
	ScenePtr scene = new Scene;
	EXPECT_TRUE( scene->bound().isEmpty() );
	EXPECT_EQ( scene->getCamera(), nullptr );
	scene->setCamera( pixelCamera() );
	EXPECT_TRUE( scene->bound().isEmpty() );
	// The quad from (0, 0) to (1, 2) moved by 5 in x gives the box from (5, 0, 0) to (6, 2, 0).
	scene->root()->addChild( leaf( new ProbeQuad( 0, 0, 1, 2 ), translation( 5, 0, 0 ), new State( false ) ) );
	EXPECT_EQ( scene->bound(), Imath::Box3f( Imath::V3f( 5, 0, 0 ), Imath::V3f( 6, 2, 0 ) ) );
	EXPECT_EQ( scene->bound(), scene->root()->bound() );
	GroupPtr root = scene->root();
	EXPECT_EQ( scene->root(), root );
}
