/*
 * Draws, picks and bounds small sets of points and compares the results with pixels and boxes
 * worked out by hand. makePoints builds the primitive, draw renders it into a 64 x 64 target at
 * one scene unit per pixel, and the returned rows of colour letters are read through pixel,
 * coverage and look. The origin lies between pixels 31 and 32, so a point at 0.5 sits in the
 * middle of pixel 32; most expected numbers rest on that. For picking, namedScene puts the
 * primitive in a scene and pickPixel selects through a single pixel. The bound tests and the test
 * of the shader source draw nothing and use no fixture.
 */
#include "CapturedMessages.h"
#include "SceneTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

// Side of the square target in pixels, and also the width of the view in scene units. Pixel
// numbers written out in the tests, such as 32 for the centre and 42 for a point at 10.5, assume
// 64 and must be worked out again if this changes.
const int g_size = 64;

typedef VorcelScene::PrimitiveVariable PrimVar;

PrimVar constant( float value )
{
	return PrimVar( PrimVar::Constant, new Vorcel::FloatData( value ) );
}

PrimVar vertex( const std::vector<float> &values )
{
	return PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( values ) );
}

PrimVar positions( const std::vector<Imath::V3f> &p )
{
	return PrimVar( PrimVar::Vertex, new Vorcel::V3fVectorData( p ) );
}

// A list rather than a map, so variables are added in the order written and a name may come twice.
// The tests of short arrays use this to give "constantwidth" first as a good value and then as a
// refused one.
typedef std::vector<std::pair<std::string, PrimVar>> Variables;

// "P" goes in before the other variables, so the number of points is known when each of them is
// added and a short array is reported at that moment. Tests that need another order add the
// variables themselves.
PointsPrimitivePtr makePoints( PointsPrimitive::Type type, const std::vector<Imath::V3f> &p, const Variables &variables = {} )
{
	PointsPrimitivePtr points = new PointsPrimitive( type );
	points->addPrimitiveVariable( "P", positions( p ) );
	for( const auto &v : variables )
	{
		points->addPrimitiveVariable( v.first, v.second );
	}
	return points;
}

/// Draws under the state, with the host's state made hostile, and returns the picture.
std::vector<std::string> draw( const Renderable &renderable, const StatePtr &state )
{
	RenderTarget target( g_size );
	// Set up outside the draw and checked after it, so that a change the drawing leaves behind in
	// the host's state fails the test that made it, whatever the picture looks like.
	HostileHostState hostile;
	target.draw( [&] {
		loadPixelCamera( g_size );
		drawUnder( renderable, *state );
	} );
	hostile.expectUntouched();
	return target.picture().letters();
}

// Adds to the state it is given and hands the same one back. It makes no copy, so pass a freshly
// made state, not one that another draw still needs with its old usage.
StatePtr withUsage( StatePtr state, GLPointsUsage usage )
{
	state->add( new PointsPrimitive::UseGLPoints( usage ) );
	return state;
}

/// The drawn size of the point at the centre, and whether the corners of its box are filled.
enum class Look { GLPoint, Square, Round };

// Tells the shapes apart by their covered box: one pixel in all is a GL point of size 1, a box
// with its lower and upper corners both filled is a square, and anything else is round. The
// picture must hold a single shape, since two would share one box, and a quad must not be turned,
// as its corners would then be empty.
Look look( const std::vector<std::string> &picture )
{
	const PixelBox box = coverage( picture );
	if( box.count == 1 )
	{
		return Look::GLPoint;
	}
	return pixel( picture, box.x0, box.y0 ) != '.' && pixel( picture, box.x1, box.y1 ) != '.' ? Look::Square : Look::Round;
}

// Gives words for failure messages; comparing the enum values directly would print only numbers.
const char *lookName( Look l )
{
	return l == Look::GLPoint ? "GL point" : l == Look::Square ? "square" : "round";
}

} // namespace

// Gives the drawing and picking tests the set-up of SceneGLTest and adds nothing to it.
class PointsPrimitiveTest : public SceneGLTest
{
};

TEST_F( PointsPrimitiveTest, EachTypeDrawsAsAShapeOrAGLPointAsTheUsageSays )
{
	struct Case
	{
		PointsPrimitive::Type type;
		GLPointsUsage usage;
		Look expected;
	};
	// Disks turn into GL points from ForParticlesAndDisks on, quads and spheres only under ForAll.
	// The Point type is a GL point even under ForGLPoints, and its "constantwidth" of 20 does not
	// enlarge it: it still covers one pixel.
	const Case cases[] = {
		{ PointsPrimitive::Point, ForGLPoints, Look::GLPoint },
		{ PointsPrimitive::Disk, ForGLPoints, Look::Round },
		{ PointsPrimitive::Quad, ForGLPoints, Look::Square },
		{ PointsPrimitive::Sphere, ForGLPoints, Look::Round },
		{ PointsPrimitive::Disk, ForParticlesAndDisks, Look::GLPoint },
		{ PointsPrimitive::Quad, ForParticlesAndDisks, Look::Square },
		{ PointsPrimitive::Sphere, ForParticlesAndDisks, Look::Round },
		{ PointsPrimitive::Disk, ForAll, Look::GLPoint },
		{ PointsPrimitive::Quad, ForAll, Look::GLPoint },
		{ PointsPrimitive::Sphere, ForAll, Look::GLPoint },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( "type " + std::to_string( c.type ) + ", usage " + std::to_string( c.usage ) );
		// Off the pixel grid, so that a GL point of size 1 covers exactly one pixel.
		PointsPrimitivePtr points = makePoints( c.type, { Imath::V3f( 0.5f, 0.5f, 0 ) }, { { "constantwidth", constant( 20 ) } } );
		const std::vector<std::string> picture = draw( *points, withUsage( flatState( Imath::Color4f( 1, 0, 0, 1 ) ), c.usage ) );

		const Look seen = look( picture );
		EXPECT_EQ( lookName( seen ), std::string( lookName( c.expected ) ) );
		EXPECT_EQ( pixel( picture, 32, 32 ), 'r' );
		// The width is checked only for shapes, as a GL point has already been found to cover one
		// pixel. A shape 20 wide around 0.5 has its edges at -9.5 and 10.5, right on pixel
		// centres, so either edge may gain or lose a pixel; hence the tolerance of 1.
		if( c.expected != Look::GLPoint )
		{
			const PixelBox box = coverage( picture );
			EXPECT_NEAR( box.width(), 20, 1 );
			EXPECT_NEAR( box.height(), 20, 1 );
		}
	}
}

TEST_F( PointsPrimitiveTest, SphereInstancesAreShadedAsSpheres )
{
	// The default shader shades by facing ratio: a sphere darkens towards its rim, a disk does not.
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Sphere, { Imath::V3f( 0.5f, 0.5f, 0 ) }, { { "constantwidth", constant( 40 ) } } );
	// The plain default state is used instead of flatState, because a flat colour would make a
	// sphere and a disk look alike.
	StatePtr state = new State( *State::defaultState() );

	RenderTarget target( g_size );
	HostileHostState hostile;
	target.draw( [&] {
		loadPixelCamera( g_size );
		drawUnder( *points, *state );
	} );
	hostile.expectUntouched();
	// Lit fully at the centre, less near the rim, nothing outside.
	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_EQ( pixel( picture, 32, 32 ), 'w' );
	// The radius is 20. A pixel 18 from the centre is still on the sphere but faces the viewer at
	// only sqrt( 1 - 0.9 * 0.9 ), about 0.44, so it is neither white nor background. A pixel 22
	// away is outside.
	EXPECT_EQ( pixel( picture, 32 + 18, 32 ), '?' );
	EXPECT_EQ( pixel( picture, 32 + 22, 32 ), '.' );
}

TEST_F( PointsPrimitiveTest, SizeAndAspectRatioFollowTheVariablesInConstantAndVertexForm )
{
	// Two quads side by side, centred on whole units so that their edges fall between pixels. Each
	// case gives the drawn half width and half height of both; the bound must hold each point
	// widened by the larger of the two on every axis, neither more nor less.
	struct Case
	{
		const char *description;
		Variables variables;
		Imath::V2f halfExtent[2];
	};
	// The full width is "constantwidth" times "width", and the height is that width divided by
	// "patchaspectratio". With 2 and 5 the width is 10 and the half width 5. With a width of 8,
	// ratios of 0.5 and 2 give heights of 16 and 4, so half heights of 8 and 2.
	const Case cases[] = {
		{ "constant width", { { "constantwidth", constant( 10 ) } }, { { 5, 5 }, { 5, 5 } } },
		{ "constant width per point", { { "constantwidth", vertex( { 10, 6 } ) } }, { { 5, 5 }, { 3, 3 } } },
		{ "width", { { "constantwidth", constant( 2 ) }, { "width", constant( 5 ) } }, { { 5, 5 }, { 5, 5 } } },
		{ "width per point", { { "constantwidth", constant( 2 ) }, { "width", vertex( { 5, 3 } ) } }, { { 5, 5 }, { 3, 3 } } },
		{ "aspect ratio", { { "constantwidth", constant( 10 ) }, { "patchaspectratio", constant( 0.5f ) } }, { { 5, 10 }, { 5, 10 } } },
		{ "aspect ratio per point", { { "constantwidth", constant( 8 ) }, { "patchaspectratio", vertex( { 0.5f, 2 } ) } }, { { 4, 8 }, { 4, 2 } } },
	};

	// At 12 units either side of the origin, with half widths of at most 5, each quad stays within
	// its own half of the picture, so the two can be measured apart by columns.
	const std::vector<Imath::V3f> p = { Imath::V3f( -12, 0, 0 ), Imath::V3f( 12, 0, 0 ) };
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		PointsPrimitivePtr points = makePoints( PointsPrimitive::Quad, p, c.variables );
		const std::vector<std::string> picture = draw( *points, flatState( Imath::Color4f( 0, 1, 0, 1 ) ) );

		// A default Box3f is empty, so the first extendBy sets it and the later ones widen it.
		Imath::Box3f expectedBound;
		for( int i = 0; i < 2; ++i )
		{
			// Point 0 is looked for in columns 0 to 31 and point 1 in 32 to 63. For a half width
			// of 5, point 0 spans -17 to -7, which is pixels 15 to 24; the last pixel takes 31
			// instead of 32 because it ends at that edge.
			const PixelBox box = coverage( picture, i * 32, i * 32 + 31 );
			const Imath::V2f &h = c.halfExtent[i];
			// One unit per pixel, the origin between pixels 31 and 32.
			EXPECT_EQ( box.x0, int( p[i].x - h.x ) + 32 ) << "point " << i;
			EXPECT_EQ( box.x1, int( p[i].x + h.x ) + 31 ) << "point " << i;
			EXPECT_EQ( box.y0, int( -h.y ) + 32 ) << "point " << i;
			EXPECT_EQ( box.y1, int( h.y ) + 31 ) << "point " << i;
			EXPECT_EQ( box.count, box.width() * box.height() ) << "point " << i << " is not a filled rectangle";

			// The bound grows by the same radius on x, y and z, although a quad is flat. A quad of
			// half extents 4 and 8 therefore adds 8 on every axis.
			const float radius = std::max( h.x, h.y );
			expectedBound.extendBy( p[i] - Imath::V3f( radius ) );
			expectedBound.extendBy( p[i] + Imath::V3f( radius ) );
		}
		// Compared exactly, with no tolerance. The extents chosen are whole numbers, so rounding
		// plays no part.
		EXPECT_EQ( points->bound(), expectedBound );
	}
}

TEST_F( PointsPrimitiveTest, RotationTurnsInstancesInConstantAndVertexForm )
{
	struct Case
	{
		const char *description;
		PrimVar rotation;
		bool turned[2];
	};
	const Case cases[] = {
		{ "constant", constant( 45 ), { true, true } },
		{ "per point", vertex( { 45, 0 } ), { true, false } },
	};

	const std::vector<Imath::V3f> p = { Imath::V3f( -14, 0, 0 ), Imath::V3f( 14, 0, 0 ) };
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		PointsPrimitivePtr points = makePoints( PointsPrimitive::Quad, p, { { "constantwidth", constant( 14 ) }, { "patchrotation", c.rotation } } );
		const std::vector<std::string> picture = draw( *points, flatState( Imath::Color4f( 0, 0, 1, 1 ) ) );
		for( int i = 0; i < 2; ++i )
		{
			const int x = int( p[i].x ) + 32;
			// A square of side 14 turned by 45 degrees reaches 9.9 along the axes and leaves the
			// corners of the unturned square empty.
			EXPECT_EQ( pixel( picture, x + 8, 0 + 32 ) != '.', c.turned[i] ) << "point " << i;
			// The pixel centre at 6.5, 6.5 is inside the unturned square of half side 7 but
			// outside the turned one, as 6.5 + 6.5 exceeds 9.9. Together with the check above,
			// this tells turning from a mere change of size.
			EXPECT_EQ( pixel( picture, x + 6, 6 + 32 ) != '.', !c.turned[i] ) << "point " << i;
			EXPECT_EQ( pixel( picture, x, 32 ), 'b' ) << "point " << i;
		}
		// Turned quads reach out to their corners, half the diagonal from their points.
		const float r = 7 * std::sqrt( 2.0f );
		// The per-point case expects the same box, although its second quad has a rotation of 0:
		// giving the variable widens every quad to its half diagonal, whatever the angle. The
		// comparison is exact, so a different order of float operations in bound could fail here
		// by a rounding step.
		EXPECT_EQ( points->bound(), Imath::Box3f( Imath::V3f( -14 - r, -r, -r ), Imath::V3f( 14 + r, r, r ) ) );
	}
}

TEST( PointsPrimitiveBoundTest, EachPointIsWidenedByHalfItsWidthOverAnAspectRatioBelowOne )
{
	struct Case
	{
		const char *description;
		Variables variables;
		float radius[2];
	};
	// The default width is 1, so the default radius is 0.5. Only a ratio between 0 and 1 widens
	// it, since the height, width over ratio, is then the longer side: 1 / 0.5 gives a height of 2
	// and a radius of 1. Above 1 the width is the longer side, and 0 or a negative ratio is not
	// divided by at all.
	const Case cases[] = {
		{ "defaults", {}, { 0.5f, 0.5f } },
		{ "constant width times per-point width", { { "constantwidth", constant( 2 ) }, { "width", vertex( { 1, 3 } ) } }, { 1, 3 } },
		{ "aspect ratio of one half doubles", { { "patchaspectratio", constant( 0.5f ) } }, { 1, 1 } },
		{ "aspect ratio of zero changes nothing", { { "patchaspectratio", constant( 0 ) } }, { 0.5f, 0.5f } },
		{ "negative aspect ratio changes nothing", { { "patchaspectratio", constant( -0.5f ) } }, { 0.5f, 0.5f } },
		{ "aspect ratio above one changes nothing", { { "patchaspectratio", constant( 2 ) } }, { 0.5f, 0.5f } },
		{ "a width array shorter than the points is refused", { { "width", vertex( { 4 } ) } }, { 0.5f, 0.5f } },
		{ "an aspect array shorter than the points is refused", { { "patchaspectratio", vertex( { 0.25f } ) } }, { 0.5f, 0.5f } },
		{ "an empty width array is refused", { { "width", vertex( {} ) } }, { 0.5f, 0.5f } },
		{ "a Constant width array gives its first value to every point, as drawn", { { "width", PrimVar( PrimVar::Constant, new Vorcel::FloatVectorData( { 4 } ) ) } }, { 2, 2 } },
		{ "width of another type gives the default", { { "width", PrimVar( PrimVar::Constant, new Vorcel::IntData( 7 ) ) } }, { 0.5f, 0.5f } },
		{ "rotation changes nothing for disks", { { "patchrotation", constant( 45 ) } }, { 0.5f, 0.5f } },
	};

	// The points differ on every axis, so that a mix-up of axes or a point left out changes the
	// expected box.
	const std::vector<Imath::V3f> p = { Imath::V3f( 0, 0, 0 ), Imath::V3f( 10, 20, 30 ) };
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		PointsPrimitivePtr points = makePoints( PointsPrimitive::Disk, p, c.variables );
		Imath::Box3f expected;
		for( int i = 0; i < 2; ++i )
		{
			expected.extendBy( p[i] - Imath::V3f( c.radius[i] ) );
			expected.extendBy( p[i] + Imath::V3f( c.radius[i] ) );
		}
		EXPECT_EQ( points->bound(), expected );
	}
}

TEST_F( PointsPrimitiveTest, TurnedQuadsStayInsideTheirBound )
{
	// The renderer culls by the bound, so every pixel a quad covers, turned or not, lies inside it.
	// A turned quad reaches half its diagonal from its point, and the bound reaches no further.
	struct Case
	{
		const char *description;
		float width;
		Variables variables;
		// How far the quad reaches right or up, whichever is further.
		float drawnHalfExtent;
	};
	const float root2 = std::sqrt( 2.0f );
	// A quad with half sides a and b, turned by an angle t, reaches a * cos( t ) + b * sin( t ) to
	// the right. The tall one is 20 wide and 20 / 0.5 = 40 high, so at 45 degrees it reaches ( 10
	// + 20 ) / sqrt( 2 ), which is 15 * root2. The flat one is 40 by 20 and, turned by 90 degrees,
	// reaches 20 upwards.
	const Case cases[] = {
		{ "a square turned by 45 degrees", 40, { { "patchrotation", constant( 45 ) } }, 20 * root2 },
		{ "a square turned per point", 40, { { "patchrotation", vertex( { 45 } ) } }, 20 * root2 },
		{ "a square turned by 30 degrees", 40, { { "patchrotation", constant( 30 ) } }, 20 * ( std::cos( float( M_PI ) / 6 ) + 0.5f ) },
		{ "a tall quad turned by 45 degrees", 20, { { "patchaspectratio", constant( 0.5f ) }, { "patchrotation", constant( 45 ) } }, 15 * root2 },
		{ "a flat quad turned by 90 degrees", 40, { { "patchaspectratio", constant( 2 ) }, { "patchrotation", constant( 90 ) } }, 20 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		Variables variables = c.variables;
		// The case is const, so the width is added to a copy of its variables.
		variables.insert( variables.begin(), { "constantwidth", constant( c.width ) } );
		PointsPrimitivePtr points = makePoints( PointsPrimitive::Quad, { Imath::V3f( 0 ) }, variables );
		const PixelBox box = coverage( draw( *points, flatState( Imath::Color4f( 0, 0, 1, 1 ) ) ) );
		const Imath::Box3f bound = points->bound();

		// Pixel x covers x - 32 to x - 31, and row y covers y - 32 to y - 31.
		EXPECT_GE( box.x0 - 32, bound.min.x ) << bound.min;
		EXPECT_LE( box.x1 - 31, bound.max.x ) << bound.max;
		EXPECT_GE( box.y0 - 32, bound.min.y ) << bound.min;
		EXPECT_LE( box.y1 - 31, bound.max.y ) << bound.max;
		// And it holds what is drawn closely, not by any margin.
		const float reach = float( std::max( box.x1, box.y1 ) - 31 );
		EXPECT_NEAR( reach, c.drawnHalfExtent, 1 );
		// The bound holds for any angle, so it may exceed what is drawn at this one. The flat quad
		// has a half diagonal of sqrt( 20 * 20 + 10 * 10 ), about 22.4, and draws to 20; the limit
		// of 23 admits that, but not the longer half side times root2, which is 28.3.
		EXPECT_LE( bound.max.x, 1.15f * c.drawnHalfExtent );
	}
}

TEST( PointsPrimitiveBoundTest, FollowsLaterVariablesAndIsEmptyWithoutV3fPoints )
{
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Disk, { Imath::V3f( 0 ) } );
	EXPECT_EQ( points->bound(), Imath::Box3f( Imath::V3f( -0.5f ), Imath::V3f( 0.5f ) ) );

	// The bound has already been asked for once, so a value kept from that call and not renewed
	// would show here.
	points->addPrimitiveVariable( "constantwidth", constant( 4 ) );
	EXPECT_EQ( points->bound(), Imath::Box3f( Imath::V3f( -2 ), Imath::V3f( 2 ) ) );

	// Replaces the positions with doubles. These do not count as points for the bound, so it must
	// become empty instead of keeping the box of the earlier "P".
	points->addPrimitiveVariable( "P", PrimVar( PrimVar::Vertex, new Vorcel::V3dVectorData( { Imath::V3d( 1 ) } ) ) );
	EXPECT_TRUE( points->bound().isEmpty() );

	EXPECT_TRUE( PointsPrimitivePtr( new PointsPrimitive( PointsPrimitive::Quad ) )->bound().isEmpty() );
}

TEST( PointsPrimitiveBoundTest, KeepsItsOwnCopiesOfTheVariables )
{
	Vorcel::FloatVectorDataPtr width = new Vorcel::FloatVectorData( { 4 } );
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Disk, { Imath::V3f( 0 ) }, { { "width", PrimVar( PrimVar::Vertex, width ) } } );
	// Writes to the array the test still holds. The bound must stay at 4 / 2 = 2; if the primitive
	// shared the array, it would become 50.
	width->writable()[0] = 100;
	EXPECT_EQ( points->bound(), Imath::Box3f( Imath::V3f( -2 ), Imath::V3f( 2 ) ) );
}

TEST_F( PointsPrimitiveTest, SetUpsAreKeptPerShaderComponentContentNotOnlyPerShader )
{
	// Two components of the same sources compile to the same shader, but their parameter values
	// differ, and the instancing set-up holds those values.
	StatePtr red = new State( *State::defaultState() );
	red->add( constantShader( "", "", constantColor( Imath::Color3f( 1, 0, 0 ) ) ) );
	StatePtr green = new State( *State::defaultState() );
	green->add( constantShader( "", "", constantColor( Imath::Color3f( 0, 1, 0 ) ) ) );

	for( PointsPrimitive::Type type : { PointsPrimitive::Disk, PointsPrimitive::Quad, PointsPrimitive::Sphere } )
	{
		SCOPED_TRACE( "type " + std::to_string( type ) );
		PointsPrimitivePtr points = makePoints( type, { Imath::V3f( 0.5f, 0.5f, 0 ) }, { { "constantwidth", constant( 10 ) } } );
		EXPECT_EQ( pixel( draw( *points, red ), 32, 32 ), 'r' );
		EXPECT_EQ( pixel( draw( *points, green ), 32, 32 ), 'g' );
		// Red is drawn a second time because the same primitive has meanwhile been set up for
		// green: going back must find red's values, not those used last.
		EXPECT_EQ( pixel( draw( *points, red ), 32, 32 ), 'r' );
	}
}

TEST_F( PointsPrimitiveTest, ChangingTheUsageBetweenDrawsDrawsTheOtherWay )
{
	// One primitive serves all three draws, so anything it keeps from drawing one way must not
	// decide how it is drawn under the next state.
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Disk, { Imath::V3f( 0.5f, 0.5f, 0 ) }, { { "constantwidth", constant( 10 ) } } );
	const StatePtr shapes = withUsage( flatState( Imath::Color4f( 1, 0, 0, 1 ) ), ForGLPoints );
	const StatePtr glPoints = withUsage( flatState( Imath::Color4f( 1, 0, 0, 1 ) ), ForAll );
	EXPECT_EQ( look( draw( *points, shapes ) ), Look::Round );
	EXPECT_EQ( look( draw( *points, glPoints ) ), Look::GLPoint );
	EXPECT_EQ( look( draw( *points, shapes ) ), Look::Round );
}

TEST_F( PointsPrimitiveTest, GLPointsTakeTheirSizeFromGLPointWidth )
{
	// Placed on the corner between pixels, so that an even size of 6 covers three whole pixels on
	// each side.
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Point, { Imath::V3f( 0, 0, 0 ) } );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	state->add( new PointsPrimitive::GLPointWidth( 6 ) );
	const PixelBox box = coverage( draw( *points, state ) );
	EXPECT_EQ( box.width(), 6 );
	EXPECT_EQ( box.height(), 6 );
}

TEST_F( PointsPrimitiveTest, GLPointsWithWireframeAreDrawnOnceInTheWireframeColour )
{
	PointsPrimitivePtr points = makePoints( PointsPrimitive::Point, { Imath::V3f( 0.5f, 0.5f, 0 ), Imath::V3f( 10.5f, 0.5f, 0 ) } );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	state->add( new Primitive::DrawWireframe( true ) );
	state->add( new WireframeColorStateComponent( Imath::Color4f( 0, 1, 0, 1 ) ) );
	const std::vector<std::string> picture = draw( *points, state );
	EXPECT_EQ( pixel( picture, 32, 32 ), 'g' );
	EXPECT_EQ( pixel( picture, 42, 32 ), 'g' );
	// Two pixels in all, both green, means that the solid colour appears nowhere and that each
	// point keeps its size of 1.
	EXPECT_EQ( coverage( picture ).count, 2 );
}

TEST_F( PointsPrimitiveTest, PointsWithoutPositionsDrawNothing )
{
	for( PointsPrimitive::Type type : { PointsPrimitive::Point, PointsPrimitive::Disk, PointsPrimitive::Quad, PointsPrimitive::Sphere } )
	{
		PointsPrimitivePtr points = new PointsPrimitive( type );
		// A width is given, so that the lack of "P" is the only reason for an empty picture.
		points->addPrimitiveVariable( "constantwidth", constant( 10 ) );
		EXPECT_TRUE( coverage( draw( *points, flatState( Imath::Color4f( 1, 0, 0, 1 ) ) ) ).empty() ) << "type " << type;
	}
}

TEST_F( PointsPrimitiveTest, PerPointColourReachesInstances )
{
	PointsPrimitivePtr points = makePoints(
		PointsPrimitive::Disk, { Imath::V3f( -9.5f, 0.5f, 0 ), Imath::V3f( 10.5f, 0.5f, 0 ) },
		{
			{ "constantwidth", constant( 8 ) },
			{ "Cs", PrimVar( PrimVar::Vertex, new Vorcel::Color3fVectorData( { Imath::Color3f( 1, 0, 0 ), Imath::Color3f( 0, 0, 1 ) } ) ) }
		}
	);
	// The state's colour is white, so red and blue can only have come from "Cs", and their order
	// shows that each instance reads the value of its own point.
	const std::vector<std::string> picture = draw( *points, flatState( Imath::Color4f( 1, 1, 1, 1 ) ) );
	EXPECT_EQ( pixel( picture, 22, 32 ), 'r' );
	EXPECT_EQ( pixel( picture, 42, 32 ), 'b' );
}

TEST_F( PointsPrimitiveTest, AStateShaderWithItsOwnVertexStageIsUsedUnchanged )
{
	// This vertex stage ignores where the point is and draws the shape 20 times its size at the
	// origin: what it draws shows that it, and not the built-in instancing stage, ran.
	const std::string vertexSource =
		"#version 120\n"
		"attribute vec3 instanceP;\n"
		"varying vec3 fragmentCs;\n"
		"void main()\n"
		"{\n"
		"	gl_Position = gl_ModelViewProjectionMatrix * vec4( instanceP * 20.0, 1.0 );\n"
		"	fragmentCs = vec3( 0, 0, 1 );\n"
		"}\n";
	StatePtr state = new State( *State::defaultState() );
	state->add( constantShader( vertexSource ) );

	PointsPrimitivePtr points = makePoints( PointsPrimitive::Disk, { Imath::V3f( 20.5f, 0.5f, 0 ) }, { { "constantwidth", constant( 4 ) } } );
	const std::vector<std::string> picture = draw( *points, state );
	EXPECT_EQ( pixel( picture, 32, 32 ), 'b' );
	// Pixel 52 is where a disk at 20.5 would appear if the point's position were used. The width
	// tells the same: the unit shape times 20 is 20 pixels wide, whereas "constantwidth" would
	// have made it 4.
	EXPECT_EQ( pixel( picture, 52, 32 ), '.' );
	EXPECT_NEAR( coverage( picture ).width(), 20, 1 );
}

namespace
{

/// A scene of the renderable alone, named, under the components, seen as `draw` sees it: one unit
/// per pixel, the origin at the centre of the 64 x 64 view.
ScenePtr namedScene( const std::string &name, RenderablePtr renderable, const std::vector<StateComponentPtr> &components )
{
	ScenePtr scene = new Scene;
	scene->setCamera( new Camera(
		translation( 0, 0, 50 ), true, Imath::V2i( g_size ),
		Imath::Box2f( Imath::V2f( -g_size / 2 ), Imath::V2f( g_size / 2 ) ), Imath::V2f( 0.1f, 100 )
	) );
	GroupPtr group = new Group;
	group->getState()->add( new NameStateComponent( name ) );
	for( const StateComponentPtr &c : components )
	{
		group->getState()->add( c );
	}
	group->addChild( renderable );
	scene->root()->addChild( group );
	return scene;
}

/// The names hit in the one pixel (x, y), y up.
std::set<std::string> pickPixel( const Scene &scene, Selector::Mode mode, int x, int y )
{
	std::vector<HitRecord> hits;
	RenderTarget target( g_size );
	target.draw( [&] {
		HostileHostState hostile;
		// The selection region is a fraction of the view with y counted from the top, while the
		// tests count y upwards, so the row is turned over. Pixel ( 60, 32 ) becomes row 31 and
		// the region 60/64 to 61/64 across and 31/64 to 32/64 down.
		const Imath::V2f rowFromTop( float( x ), float( g_size - 1 - y ) );
		scene.select( mode, Imath::Box2f( rowFromTop / g_size, ( rowFromTop + Imath::V2f( 1 ) ) / g_size ), hits );
		hostile.expectUntouched();
	} );
	// The names come back as a set, so several hits on one name count as one.
	return hitNames( hits );
}

const Selector::Mode g_modes[] = { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender };

// A vertex stage for GL points that shows the user variable "shade" in green when it is bound, and
// draws red when it is not.
const std::string g_shadeVertexSource =
	"#version 120\n"
	"attribute vec3 vertexP;\n"
	"attribute float vertexshade;\n"
	"uniform bool vertexshadeActive = false;\n"
	"varying vec3 fragmentCs;\n"
	"void main()\n"
	"{\n"
	"	gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1.0 );\n"
	"	fragmentCs = vertexshadeActive ? vec3( 0.0, vertexshade, 0.0 ) : vec3( 1.0, 0.0, 0.0 );\n"
	"}\n";

} // namespace

TEST_F( PointsPrimitiveTest, AVariableWithFewerValuesThanPointsIsRefusedForDrawingPickingAndTheBound )
{
	// Eight points in a row. Every instance reads its point's value from every per-point variable, so
	// one holding fewer values would be read past its end: it is refused, with one warning that names
	// it, and the points are drawn, picked and bounded as if it had never been given.
	std::vector<Imath::V3f> p;
	for( int i = 0; i < 8; ++i )
	{
		// The points lie 8 apart, from -27.5 to 28.5, each in the middle of a pixel. The last one
		// falls in pixel 60.
		p.push_back( Imath::V3f( -27.5f + 8 * i, 0.5f, 0 ) );
	}
	const Imath::Color3f green( 0, 1, 0 );
	struct Case
	{
		const char *description;
		PointsPrimitive::Type type;
		std::string name;
		PrimVar variable;
		size_t values;
		bool shadeShader;
	};
	// The Vertex, Varying, Uniform and Invalid interpolations all need one value per point here,
	// that is 8. The field after the variable is the number of values it holds, which the warning
	// must state. In the case of "constantwidth" the good value of 4 added before it must survive
	// the refusal.
	const Case cases[] = {
		{ "Vertex width", PointsPrimitive::Disk, "width", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 1.5f } ) ), 1, false },
		{ "Varying width", PointsPrimitive::Quad, "width", PrimVar( PrimVar::Varying, new Vorcel::FloatVectorData( { 1.5f, 1.5f } ) ), 2, false },
		{ "Uniform width", PointsPrimitive::Sphere, "width", PrimVar( PrimVar::Uniform, new Vorcel::FloatVectorData( { 1.5f } ) ), 1, false },
		{ "empty Vertex width", PointsPrimitive::Disk, "width", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData() ), 0, false },
		{ "Vertex constant width", PointsPrimitive::Quad, "constantwidth", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 6, 6, 6 } ) ), 3, false },
		{ "Vertex aspect ratio", PointsPrimitive::Disk, "patchaspectratio", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 0.5f } ) ), 1, false },
		{ "Varying aspect ratio", PointsPrimitive::Quad, "patchaspectratio", PrimVar( PrimVar::Varying, new Vorcel::FloatVectorData( { 0.5f, 0.5f, 0.5f } ) ), 3, false },
		{ "Vertex rotation", PointsPrimitive::Quad, "patchrotation", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 45 } ) ), 1, false },
		{ "Uniform rotation", PointsPrimitive::Quad, "patchrotation", PrimVar( PrimVar::Uniform, new Vorcel::FloatVectorData( { 45 } ) ), 1, false },
		{ "Vertex colour of GL points", PointsPrimitive::Point, "Cs", PrimVar( PrimVar::Vertex, new Vorcel::Color3fVectorData( { green, green } ) ), 2, false },
		{ "Varying colour of disks", PointsPrimitive::Disk, "Cs", PrimVar( PrimVar::Varying, new Vorcel::Color3fVectorData( { green } ) ), 1, false },
		{ "Invalid colour of spheres", PointsPrimitive::Sphere, "Cs", PrimVar( PrimVar::Invalid, new Vorcel::Color3fVectorData( { green, green, green } ) ), 3, false },
		{ "Vertex user variable", PointsPrimitive::Point, "shade", PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 1, 1 } ) ), 2, true },
		{ "Varying user variable", PointsPrimitive::Point, "shade", PrimVar( PrimVar::Varying, new Vorcel::FloatVectorData( { 1 } ) ), 1, true },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		std::vector<StateComponentPtr> components = { new PointsPrimitive::GLPointWidth( 3 ) };
		if( c.shadeShader )
		{
			// The shader is added only for the "shade" cases. If the short array were bound, the
			// points would lose their red; being refused, it leaves them as red as the reference,
			// which never had the variable.
			components = { components[0], constantShader( g_shadeVertexSource ) };
		}
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), components );

		PointsPrimitivePtr reference = makePoints( c.type, p, { { "constantwidth", constant( 4 ) } } );
		PointsPrimitivePtr points;
		{
			// This capture ends with the block, so the warning from adding is checked on its own.
			// The capture below starts afterwards and must stay empty through drawing, bounding
			// and picking.
			CapturedMessages captured;
			points = makePoints( c.type, p, { { "constantwidth", constant( 4 ) }, { c.name, c.variable } } );
			expectMessages( captured.messages(), { {
				Vorcel::Msg::Warning, "PointsPrimitive::addPrimitiveVariable",
				"Primitive variable \"" + c.name + "\" has " + std::to_string( c.values ) + " of the 8 values it needs; it is ignored."
			} } );
		}

		CapturedMessages captured;
		const std::vector<std::string> picture = draw( *points, state );
		// Compares whole pictures, so a single pixel that differs from the primitive without the
		// variable fails the test.
		EXPECT_EQ( picture, draw( *reference, state ) );
		EXPECT_EQ( coverage( picture ).count, coverage( draw( *reference, state ) ).count );
		EXPECT_EQ( pixel( picture, 60, 32 ), 'r' );
		EXPECT_EQ( points->bound(), reference->bound() );

		// The last point, where nothing of the refused variable could reach, is hit in every mode.
		ScenePtr scene = namedScene( "shortVariable", points, components );
		for( Selector::Mode mode : g_modes )
		{
			EXPECT_EQ( pickPixel( *scene, mode, 60, 32 ), std::set<std::string>( { "shortVariable" } ) ) << "mode " << mode;
		}
		// Nothing more is reported when it is drawn and picked.
		expectMessages( captured.messages(), {} );
	}
}

TEST_F( PointsPrimitiveTest, VariablesGivenBeforeThePointsAreJudgedWhenThePointsCome )
{
	// Variables come in name order, and "Cs" comes before "P": the points decide then.
	PointsPrimitivePtr points = new PointsPrimitive( PointsPrimitive::Disk );
	points->addPrimitiveVariable( "Cs", PrimVar( PrimVar::Vertex, new Vorcel::Color3fVectorData( { Imath::Color3f( 0, 1, 0 ) } ) ) );
	// "N" has three values for two points. Having more than needed is no reason to refuse it, so
	// only "Cs" is named in the warning expected below.
	points->addPrimitiveVariable( "N", PrimVar( PrimVar::Vertex, new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 0, 0, 1 ) ) ) ) );
	points->addPrimitiveVariable( "constantwidth", constant( 6 ) );
	// Capturing starts just before "P" is added, which pins the warning to the arrival of the
	// points.
	CapturedMessages captured;
	points->addPrimitiveVariable( "P", positions( { Imath::V3f( -9.5f, 0.5f, 0 ), Imath::V3f( 10.5f, 0.5f, 0 ) } ) );
	expectMessages( captured.messages(), { {
		Vorcel::Msg::Warning, "PointsPrimitive::addPrimitiveVariable", "Primitive variable \"Cs\" has 1 of the 2 values it needs; it is ignored."
	} } );

	const std::vector<std::string> picture = draw( *points, flatState( Imath::Color4f( 1, 0, 0, 1 ) ) );
	// Both points take the red of the state. Green on the first alone would mean that the one
	// value of "Cs" had still been used.
	EXPECT_EQ( pixel( picture, 22, 32 ), 'r' );
	EXPECT_EQ( pixel( picture, 42, 32 ), 'r' );
}

TEST_F( PointsPrimitiveTest, VariablesOfNoValuesArePickedPastInGLSelection )
{
	// Mesa crashes drawing in GL selection mode from an attribute array of no values.
	for( PointsPrimitive::Type type : { PointsPrimitive::Point, PointsPrimitive::Disk } )
	{
		SCOPED_TRACE( "type " + std::to_string( type ) );
		CapturedMessages captured;
		PointsPrimitivePtr points = makePoints(
			type, { Imath::V3f( -10.5f, 0.5f, 0 ), Imath::V3f( -3.5f, 0.5f, 0 ), Imath::V3f( 3.5f, 0.5f, 0 ), Imath::V3f( 10.5f, 0.5f, 0 ) },
			{
				{ "constantwidth", constant( 4 ) },
				{ "width", vertex( {} ) },
				{ "Cs", PrimVar( PrimVar::Invalid, new Vorcel::Color3fVectorData() ) },
			}
		);
		ScenePtr scene = namedScene( "emptyVariables", points, { new PointsPrimitive::GLPointWidth( 3 ) } );
		for( Selector::Mode mode : g_modes )
		{
			// Pixel 42 holds the last of the four points, at 10.5.
			EXPECT_EQ( pickPixel( *scene, mode, 42, 32 ), std::set<std::string>( { "emptyVariables" } ) ) << "mode " << mode;
		}
		// One warning each for "width" and "Cs", given when they were added. Picking in the three
		// modes must not add to them.
		EXPECT_EQ( captured.messages().size(), 2u );
	}
}

namespace
{

TEST( PointsPrimitiveSourcesTest, TheInstancingStageKeepsItsIncludesNamesAndLength )
{
	// What the include files and the set-ups rely on, in this order. Besides the four outputs
	// that the instanced shapes' fragment stages read, fragmentP is handed on too, for lit ones.
	const std::string &source = PointsPrimitive::instancingVertexSource();
	const std::vector<std::string> lines = {
		"#include \"VorcelGL/PointsPrimitive.h\"", "#include \"VorcelGL/VertexShader.h\"",
		"VORCELGL_POINTSPRIMITIVE_DECLAREVERTEXPARAMETERS",
		"VORCELGL_VERTEXSHADER_IN vec3 vertexCs;", "VORCELGL_VERTEXSHADER_IN vec3 instanceP;",
		"VORCELGL_VERTEXSHADER_IN vec3 instanceN;", "VORCELGL_VERTEXSHADER_IN vec2 instanceuv;",
		"uniform bool vertexCsActive = false;", "uniform vec3 Cs = vec3( 1, 1, 1 );",
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentI;", "VORCELGL_VERTEXSHADER_OUT vec3 fragmentP;",
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentN;", "VORCELGL_VERTEXSHADER_OUT vec2 fragmentuv;",
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentCs;",
		"mat4 instanceMatrix = VORCELGL_POINTSPRIMITIVE_INSTANCEMATRIX;",
		"fragmentCs = mix( Cs, vertexCs, float( vertexCsActive ) );", "fragmentuv = instanceuv;",
	};
	EXPECT_EQ( source.compare( 0, 13, "#version 120\n" ), 0 ) << source;
	size_t from = 0;
	// Each search starts where the last match ended, so the lines must appear in this order and
	// none may be matched twice. ASSERT_NE stops at the first line missing, since the offset would
	// mean nothing for those after it.
	for( const std::string &line : lines )
	{
		const size_t at = source.find( line, from );
		ASSERT_NE( at, std::string::npos ) << "\"" << line << "\" after offset " << from << " of\n" << source;
		from = at + line.size();
	}
	// The exact length catches any edit that the lines above do not mention, even in white space.
	// Whoever changes the source on purpose must update this number too.
	EXPECT_EQ( source.size(), 1076u );
}

} // namespace
