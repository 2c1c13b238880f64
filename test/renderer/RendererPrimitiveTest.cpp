/*
 * Checks how a Renderer draws primitives, shaders, attributes and images, in immediate and in
 * deferred mode. The parameterised tests describe a small world as a function, render it through
 * the fixture in the mode under test, and look at pixels inside and outside the expected shapes.
 * The rest build a deferred scene and inspect its leaves, compare the two modes, or check what GL
 * state the host gets back. Messages are collected by a CapturedMessages object, which has to
 * exist before the calls it watches.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathBoxAlgo.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;
using VorcelScene::PrimitiveVariableMap;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;

// Where the tests expect DejaVuSans.ttf to be installed; the text cases find no glyphs without it.
const char *g_fontDirectory = "/usr/share/fonts/truetype/dejavu";

void image( Renderer &r, const Imath::Box2i &displayWindow, const Imath::Color3f &c )
{
	// The window's corners are both inclusive, hence the added ones: (0, 0) to (1, 1) is 2 x 2
	// pixels, so each channel needs 4 values.
	const size_t n = ( displayWindow.size().x + 1 ) * ( displayWindow.size().y + 1 );
	PrimitiveVariableMap primVars;
	primVars["R"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData( std::vector<float>( n, c[0] ) ) );
	primVars["G"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData( std::vector<float>( n, c[1] ) ) );
	primVars["B"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData( std::vector<float>( n, c[2] ) ) );
	// The window is passed twice, as display window and as data window, so the channels cover the
	// whole image.
	r.image( displayWindow, displayWindow, primVars );
}

/// True when the pixel is mostly the given primary colour: its channel high, the others low.
::testing::AssertionResult showsPrimary( const Imath::Color4f &pixel, int channel )
{
	for( int i = 0; i < 3; ++i )
	{
		// The gap between 0.5 and 0.2 leaves room for shading and still rejects mixtures: (0.8,
		// 0.1, 0.1) is red, while (0.8, 0.3, 0.1) is nothing. An empty pixel fails too, as its own
		// channel is below 0.5. Alpha is not considered.
		if( ( i == channel && pixel[i] < 0.5f ) || ( i != channel && pixel[i] > 0.2f ) )
		{
			return ::testing::AssertionFailure()
				<< "pixel (" << pixel.r << ", " << pixel.g << ", " << pixel.b << ", " << pixel.a << ") is not primary " << channel;
		}
	}
	return ::testing::AssertionSuccess();
}

/// One thing drawn, where it must show and where it must not.
struct DrawCase
{
	const char *name;
	Description describe;
	Imath::V2f inside;
	Imath::V2f outside;
	int primary;
};

// Each entry gives a name, the description, a point that must be covered, one that must stay
// empty, and the channel that must dominate. The shapes sit in different quarters, so a picture
// that is mirrored or has lost its transform does not pass for the right one.
std::vector<DrawCase> drawCases()
{
	const Imath::Color4f red( 1, 0, 0, 1 ), green( 0, 1, 0, 1 ), blue( 0, 0, 1, 1 );
	return {
		{ "mesh", [=]( Renderer &r ) { setColor( r, red ); square( r, 0.2f, 0.2f, 1.8f, 1.8f ); }, { 1, 1 }, { -1, -1 }, 0 },
		{ "sphere", [=]( Renderer &r ) {
			setColor( r, green );
			r.concatTransform( translation( -1, 1 ) );
			r.sphere( 0.8f, -1, 1, 360, PrimitiveVariableMap() );
		}, { -1, 1 }, { 1, -1 }, 1 },
		{ "disk", [=]( Renderer &r ) {
			setColor( r, blue );
			r.concatTransform( translation( 1, -1 ) );
			r.disk( 0.8f, 0, 360, PrimitiveVariableMap() );
		}, { 1, -1 }, { 1, 1 }, 2 },
		{ "points", [=]( Renderer &r ) {
			setColor( r, red );
			PrimitiveVariableMap primVars = positions( { Imath::V3f( -1, -1, 0 ) } );
			// A width of 1 makes the point reach half a unit to each side of (-1, -1), far from
			// the outside point at (1, 1).
			primVars["width"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::FloatData( 1.0f ) );
			r.points( 1, primVars );
		}, { -1, -1 }, { 1, 1 }, 0 },
		{ "curves", [=]( Renderer &r ) {
			setColor( r, green );
			r.setAttribute( "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) );
			// Line width counts in pixels. At 16 pixels a unit, 5 pixels is about 0.3 units, so
			// the line covers y = 0.05 and stays clear of y = 1.
			r.setAttribute( "gl:curvesPrimitive:glLineWidth", new Vorcel::FloatData( 5 ) );
			r.curves( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 2 } ), positions( { Imath::V3f( -1.9f, 0.05f, 0 ), Imath::V3f( 1.9f, 0.05f, 0 ) } ) );
		}, { 0, 0.05f }, { 0, 1 }, 1 },
		{ "text", [=]( Renderer &r ) {
			setColor( r, blue );
			// A glyph is about one unit tall: scaled up, the bar of an "I" covers the centre.
			r.concatTransform( Imath::M44f().setScale( Imath::V3f( 3 ) ) * translation( -0.5f, -1.2f ) );
			// Imath multiplies row vectors, so in the product above the scale acts first and the
			// move is not scaled: the text's origin lands at (-0.5, -1.2) and not at (-1.5, -3.6).
			r.text( "DejaVuSans.ttf", "I", 1.0f, PrimitiveVariableMap() );
		}, { -0.1f, 0 }, { 1.5f, 0 }, 2 },
		{ "image", [=]( Renderer &r ) {
			// Four pixels, one unit each: it covers (0, 0) to (2, 2) in the current coordinate system.
			image( r, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Color3f( 1, 0, 0 ) );
		}, { 1, 1 }, { -1, 1 }, 0 },
	};
}

/// Fonts, and the GLSL library that the built-in points and curves shaders include.
void hostOptions( Renderer &r )
{
	r.setOption( "searchPath:font", new Vorcel::StringData( g_fontDirectory ) );
	r.setOption( "searchPath:shaderInclude", new Vorcel::StringData( VORCELGL_SOURCE_DIR "/glsl" ) );
}

// Each TEST_P of this fixture runs once per mode. The parameter is the value of the "gl:mode"
// option, and the helpers below hide which way the picture is made.
class RendererPrimitiveTest : public GLTest, public ::testing::WithParamInterface<const char *>
{

	protected :

		bool immediate() const
		{
			// The parameter is a char pointer, so it is turned into a string first; comparing it
			// directly with the literal would compare addresses.
			return std::string( GetParam() ) == "immediate";
		}

		Picture render( const Description &world )
		{
			if( immediate() )
			{
				// The host options run before the world, because the font and shader include paths
				// must be known when text, points or curves are described.
				return renderImmediate( world, &hostOptions );
			}
			return renderDeferred( world, &hostOptions );
		}

		/// In deferred mode the scene is drawn twice: what a world leaves must draw every time.
		Picture renderTwice( const Description &world )
		{
			if( immediate() )
			{
				return renderImmediate( world, &hostOptions );
			}
			// One scene is built and drawn twice, and the second picture is the one returned.
			// Anything used up or broken by the first draw shows in it, and a message raised on
			// each draw would be captured twice.
			ScenePtr scene = buildDeferred( world, &hostOptions );
			renderScene( scene.get() );
			return renderScene( scene.get() );
		}

};

TEST_P( RendererPrimitiveTest, EachPrimitiveShowsWhereTheCameraSaysInItsColour )
{
	// Each case is rendered as a world of its own, because the descriptions set colours and
	// transforms without closing a block around them.
	for( const auto &c : drawCases() )
	{
		SCOPED_TRACE( c.name );
		CapturedMessages captured;
		const Picture picture = render( c.describe );
		EXPECT_TRUE( showsPrimary( at( picture, c.inside.x, c.inside.y ), c.primary ) );
		EXPECT_TRUE( isEmpty( at( picture, c.outside.x, c.outside.y ) ) );
		// A correct picture is not enough: none of these primitives may report anything on the
		// way.
		expectMessages( captured.messages(), {} );
	}
}

TEST_P( RendererPrimitiveTest, AShaderGivenAsSourceChangesTheColour )
{
	const Picture picture = render( []( Renderer &r ) {
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		Vorcel::CompoundDataMap parameters;
		parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = vec4( 0, 0, 1, 1 ); }" );
		r.attributeBegin();
		// The source comes with the parameters, so the name is not looked up and may be anything.
		r.shader( "surface", "ignoredName", parameters );
		square( r, -1.8f, -1.8f, -0.2f, -0.2f );
		r.attributeEnd();
		// The block restores the default shader.
		square( r, 0.2f, 0.2f, 1.8f, 1.8f );
	} );
	// The shader writes plain blue and ignores the red set above, so this pixel is compared as an
	// exact colour. The square drawn after the block must be red again.
	EXPECT_TRUE( colorNear( at( picture, -1, -1 ), Imath::Color4f( 0, 0, 1, 1 ) ) );
	EXPECT_TRUE( showsPrimary( at( picture, 1, 1 ), 0 ) );
}

TEST_P( RendererPrimitiveTest, ShaderUniformsComeFromTheOtherParameters )
{
	const Picture picture = render( []( Renderer &r ) {
		Vorcel::CompoundDataMap parameters;
		parameters["gl:fragmentSource"] = new Vorcel::StringData( "uniform vec3 tint; void main() { gl_FragColor = vec4( tint, 1 ); }" );
		// A parameter without the "gl:" prefix is matched by name with a uniform of the shader: a
		// colour of three floats fills the vec3 called tint.
		parameters["tint"] = new Vorcel::Color3fData( Imath::Color3f( 0, 1, 0 ) );
		// The type may carry the "gl:" prefix and means the same as plain "surface". The name is
		// empty because the source is given.
		r.shader( "gl:surface", "", parameters );
		square( r, -1, -1, 1, 1 );
	} );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), Imath::Color4f( 0, 1, 0, 1 ) ) );
}

TEST_P( RendererPrimitiveTest, CullingDropsExactlyWhatLiesOutsideTheBox )
{
	const Picture picture = render( []( Renderer &r ) {
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		// The box spans -2 to 0 in x and y and -1 to 1 in z. With no culling space set yet,
		// primitives are tested by their own coordinates.
		r.setAttribute( "gl:cullingBox", new Vorcel::Box3fData( Imath::Box3f( Imath::V3f( -2, -2, -1 ), Imath::V3f( 0, 0, 1 ) ) ) );
		square( r, -1.5f, -1.5f, -0.5f, -0.5f ); // inside
		square( r, -0.5f, 0.5f, -0.1f, 1.5f );   // above the box
		square( r, 0.0f, -1.5f, 0.5f, -0.5f );   // touching its right face: kept
		r.sphere( 0.3f, -1, 1, 360, PrimitiveVariableMap() ); // overlapping the corner: kept
		// Object space: the box does not move with the transform.
		r.transformBegin();
		r.concatTransform( translation( 2.5f, 2.5f ) );
		square( r, -1.5f, -1.5f, -0.5f, -0.5f ); // drawn around (1.5, 1.5), tested around (-1, -1): kept
		r.transformEnd();
		// World space: tested where it is drawn.
		r.setAttribute( "gl:cullingSpace", new Vorcel::StringData( "world" ) );
		r.transformBegin();
		r.concatTransform( translation( 2.5f, 0 ) );
		square( r, -1.5f, -1.5f, -0.5f, -0.5f ); // drawn and tested around (1.5, -1): dropped
		r.transformEnd();
	} );
	EXPECT_TRUE( showsPrimary( at( picture, -1, -1 ), 0 ) );
	EXPECT_TRUE( isEmpty( at( picture, -0.3f, 1 ) ) );
	// This point and (0.1, 0.1) lie outside the box, yet are covered: a primitive is kept or
	// dropped as a whole and is not clipped to the box.
	EXPECT_TRUE( showsPrimary( at( picture, 0.25f, -1 ), 0 ) );
	EXPECT_TRUE( showsPrimary( at( picture, 0.1f, 0.1f ), 0 ) );
	EXPECT_TRUE( showsPrimary( at( picture, 1.5f, 1.5f ), 0 ) );
	// The same square was kept under a transform when tested in object space. In world space its x
	// range is 1 to 2, beyond the box's right face at 0.
	EXPECT_TRUE( isEmpty( at( picture, 1.5f, -1 ) ) );
}

TEST_P( RendererPrimitiveTest, CameraInvisibleGeometryIsNotDrawnButTheStateGoesOn )
{
	const Picture picture = render( []( Renderer &r ) {
		r.setAttribute( "gl:visibility:camera", new Vorcel::BoolData( false ) );
		// The colour is set while geometry is invisible and has to reach the second square, so
		// visibility may skip the drawing but not the state.
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		square( r, -1.5f, -1.5f, -0.5f, -0.5f );
		r.setAttribute( "gl:visibility:camera", new Vorcel::BoolData( true ) );
		square( r, 0.5f, 0.5f, 1.5f, 1.5f );
	} );
	EXPECT_TRUE( isEmpty( at( picture, -1, -1 ) ) );
	EXPECT_TRUE( showsPrimary( at( picture, 1, 1 ), 0 ) );
}

TEST_P( RendererPrimitiveTest, ASphereWithNoTessellationThrowsItsReasonAndTheWorldGoesOn )
{
	struct Case
	{
		float zMin, zMax, thetaMax;
		const char *reason;
	};
	// NaN compares false with everything, so a check of the form "below -1 or above 1" would let
	// it pass. Both the z range and the sweep are tried with it.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float infinity = std::numeric_limits<float>::infinity();
	// Each row breaks one rule and names the text it must bring. The last sweep, 1e30, is finite
	// as a float but still counts as having no usable tessellation.
	const Case cases[] = {
		{ -1.5f, 1, 360, "zMin and zMax must lie within -1 to 1" },
		{ -1, 2, 360, "zMin and zMax must lie within -1 to 1" },
		{ nan, 1, 360, "zMin and zMax must lie within -1 to 1" },
		{ -1, 1, nan, "thetaMax must be a finite sweep" },
		{ -1, 1, infinity, "thetaMax must be a finite sweep" },
		{ -1, 1, -infinity, "thetaMax must be a finite sweep" },
		{ -1, 1, 1e30f, "thetaMax must be a finite sweep" },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( std::to_string( c.zMin ) + " " + std::to_string( c.zMax ) + " " + std::to_string( c.thetaMax ) );
		std::string thrown;
		const Picture picture = render( [&]( Renderer &r ) {
			setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
			// The exception is caught inside the description, so that the square after it shows
			// the renderer is still usable within the same world.
			thrown = thrownText( [&] { r.sphere( 1, c.zMin, c.zMax, c.thetaMax, PrimitiveVariableMap() ); } );
			square( r, 0.2f, 0.2f, 1.8f, 1.8f );
		} );
		// A part of the text is searched for, so the message may carry more than the reason.
		EXPECT_NE( thrown.find( c.reason ), std::string::npos ) << thrown;
		EXPECT_TRUE( showsPrimary( at( picture, 1, 1 ), 0 ) );
		EXPECT_TRUE( isEmpty( at( picture, -1, -1 ) ) );
	}
}

TEST_P( RendererPrimitiveTest, BlocksNestDeeperThanGLsMatrixStack )
{
	// GL keeps 32 model-view matrices at the least; these blocks nest 80 deep, each moving on.
	const int depth = 40;
	const Picture picture = render( [&]( Renderer &r ) {
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		for( int i = 0; i < depth; ++i )
		{
			r.attributeBegin();
			// Forty moves of 1/40 add up to (1, 1), so the innermost square covers 0.5 to 1.5 on
			// both axes. Were the levels past some depth lost, it would lie nearer the origin.
			r.concatTransform( translation( 1.0f / depth, 1.0f / depth ) );
			r.transformBegin();
		}
		square( r, -0.5f, -0.5f, 0.5f, 0.5f );
		for( int i = 0; i < depth; ++i )
		{
			// The ends mirror the begins: the transform block was opened last, so it is closed
			// first at each level.
			r.transformEnd();
			r.attributeEnd();
		}
		setColor( r, Imath::Color4f( 0, 1, 0, 1 ) );
		square( r, -1.5f, -1.5f, -0.5f, -0.5f );
	} );
	// An overflow or underflow of GL's own stack would be recorded as an error here, even if the
	// picture happened to look right.
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
	EXPECT_TRUE( showsPrimary( at( picture, 1, 1 ), 0 ) );
	// With no moves at all the first square would reach 0.5 and cover this point.
	EXPECT_TRUE( isEmpty( at( picture, 0.25f, 0.25f ) ) );
	// This square was drawn after the blocks were closed. It sits at its own coordinates, which
	// shows the transform came back to the identity, apart from rounding.
	EXPECT_TRUE( showsPrimary( at( picture, -1, -1 ), 1 ) );
}

TEST_P( RendererPrimitiveTest, LinesAndPointsOfNoPositiveWidthDrawNothingAndLeaveNoGLError )
{
	struct Case
	{
		const char *attribute;
		float width;
	};
	// glLineWidth and glPointSize raise GL_INVALID_VALUE for a width of zero or less, so such a
	// width must be caught before it gets to GL. Zero, negative values and NaN are all tried.
	const Case cases[] = {
		{ "gl:primitive:wireframeWidth", 0 },
		{ "gl:primitive:outlineWidth", -1 },
		{ "gl:primitive:pointWidth", 0 },
		{ "gl:curvesPrimitive:glLineWidth", 0 },
		{ "gl:pointsPrimitive:glPointWidth", -2 },
		{ "gl:curvesPrimitive:glLineWidth", std::numeric_limits<float>::quiet_NaN() },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( std::string( c.attribute ) + " " + std::to_string( c.width ) );
		const Picture picture = render( [&]( Renderer &r ) {
			setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
			// Solid drawing is off, so the square consists of its edges and points alone and its
			// inside can not hide what a pass does.
			r.setAttribute( "gl:primitive:solid", new Vorcel::BoolData( false ) );
			for( const char *pass : { "gl:primitive:wireframe", "gl:primitive:outline", "gl:primitive:points" } )
			{
				r.setAttribute( pass, new Vorcel::BoolData( true ) );
			}
			// Every other width is wide, so that whatever the one under test lets through shows.
			for( const char *width : { "gl:primitive:wireframeWidth", "gl:primitive:outlineWidth", "gl:primitive:pointWidth", "gl:curvesPrimitive:glLineWidth", "gl:pointsPrimitive:glPointWidth" } )
			{
				r.setAttribute( width, new Vorcel::FloatData( 9 ) );
			}
			// This must follow the loop, which has just given the same attribute a width of 9.
			r.setAttribute( c.attribute, new Vorcel::FloatData( c.width ) );
			square( r, -1.5f, -1.5f, -0.5f, -0.5f );
			// The square is already described with its wireframe pass, so this affects the curve
			// and the point that follow.
			r.setAttribute( "gl:primitive:wireframe", new Vorcel::BoolData( false ) );
			r.setAttribute( "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) );
			r.curves( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 2 } ), positions( { Imath::V3f( 0.2f, 1, 0 ), Imath::V3f( 1.8f, 1, 0 ) } ) );
			PrimitiveVariableMap points = positions( { Imath::V3f( 1, -1, 0 ) } );
			// The type asks for GL points, the kind that "gl:pointsPrimitive:glPointWidth" applies
			// to; without it the width under test would play no part.
			points["type"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::StringData( "gl:point" ) );
			r.points( 1, points );
		} );
		// The error flag is read once per case, so an error is reported under the trace of the
		// width that caused it.
		EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
		const std::string attribute = c.attribute;
		// The square's passes, the curve and the GL points: what the width under test belongs to
		// is not drawn, the rest is.
		const bool squareEdges = attribute != "gl:primitive:wireframeWidth" && attribute != "gl:primitive:outlineWidth" && attribute != "gl:primitive:pointWidth";
		// The wireframe, the outline and the points all reach the square's corner. When one of
		// their widths is under test the other passes may cover that pixel, so it is looked at
		// just for the curve and point widths.
		if( squareEdges )
		{
			EXPECT_FALSE( isEmpty( at( picture, -1.5f, -1.5f ) ) );
		}
		// Comparing two truth values checks both directions: the curve is missing exactly when its
		// own width is the bad one, and present otherwise. The next line does the same for the
		// point.
		EXPECT_EQ( isEmpty( at( picture, 1, 1 ) ), attribute == "gl:curvesPrimitive:glLineWidth" );
		EXPECT_EQ( isEmpty( at( picture, 1, -1 ) ), attribute == "gl:pointsPrimitive:glPointWidth" );
	}
}

TEST_P( RendererPrimitiveTest, AnImageThatCannotBeATextureIsRefusedAtTheCallAndAddsNothing )
{
	CapturedMessages captured;
	std::vector<Vorcel::CapturingMessageHandler::Message> atTheCall;
	const Picture picture = renderTwice( [&]( Renderer &r ) {
		imageThatCannotBeATextureThenASquare( r );
		// A copy of the messages is taken while the world is still being described. The refusal
		// must be in it already, not appear at the first draw.
		atTheCall = captured.messages();
	} );
	expectMessages( atTheCall, imageThatCannotBeATextureMessages() );
	// The list is still the same after the scene was drawn, so drawing added no further message.
	expectMessages( captured.messages(), imageThatCannotBeATextureMessages() );
	// The host's 2 x 2 square, 16 pixels a unit, and nothing else.
	EXPECT_EQ( picture.coveredPixels(), 1024u );
	// 2 x 2 units at 16 pixels a unit is 32 x 32, or the 1024 pixels counted above. A trace of the
	// refused image anywhere would raise that number.
	EXPECT_TRUE( showsPrimary( at( picture, 0, 0 ), 0 ) );
}

TEST_P( RendererPrimitiveTest, ASurfaceShaderThatDoesNotCompileWarnsOnceAndWhatLiesUnderItIsLeftOut )
{
	// The same object serves as the description to render and as the judge of the result, so the
	// world and its expectations stay together.
	const WorldWithABrokenShader world;
	CapturedMessages captured;
	// Drawing twice matters here: in deferred mode a shader that is tried again at each draw would
	// warn a second time.
	const Picture picture = renderTwice( world );
	world.expectDrawnAndReported( picture, captured.messages() );
}

// These strings are passed on as they stand. A value other than "immediate" makes the fixture take
// its deferred path.
INSTANTIATE_TEST_SUITE_P( Modes, RendererPrimitiveTest, ::testing::Values( "immediate", "deferred" ) );

// These tests run once. They look into a deferred scene, compare the two modes themselves, or go
// through the modes in a loop of their own.
class RendererPrimitiveSceneTest : public GLTest
{
};

TEST_F( RendererPrimitiveSceneTest, ImmediateAndDeferredDrawTheSamePicture )
{
	const Description world = []( Renderer &r ) {
		r.attributeBegin();
		setColor( r, Imath::Color4f( 1, 0.5f, 0, 1 ) );
		square( r, -1.8f, -1.8f, 0.3f, 0.3f );
		r.attributeEnd();
		r.attributeBegin();
		// The sphere is moved one unit towards the viewer and overlaps the orange square, so the
		// two modes must also agree on depth.
		r.concatTransform( translation( 0.8f, 0.8f, 1 ) );
		setColor( r, Imath::Color4f( 0, 0.5f, 1, 1 ) );
		r.sphere( 0.9f, -1, 1, 360, PrimitiveVariableMap() );
		r.attributeEnd();
		r.transformBegin();
		r.concatTransform( translation( -1, 1 ) );
		r.setAttribute( "gl:primitive:wireframe", new Vorcel::BoolData( true ) );
		r.disk( 0.6f, 0.5f, 270, PrimitiveVariableMap() );
		r.transformEnd();
		// Pixels are one unit each, so this image covers (0, -2) to (2, 0) and overlaps the square
		// as well.
		image( r, Imath::Box2i( Imath::V2i( 0, -2 ), Imath::V2i( 1, -1 ) ), Imath::Color3f( 0, 1, 0 ) );
	};
	// No host options are passed: nothing in this world needs a font or the shader include path.
	const Picture immediate = renderImmediate( world );
	const Picture deferred = renderDeferred( world );
	// The sizes are asserted first because the loop reads both pictures at the same coordinates.
	ASSERT_EQ( immediate.width(), deferred.width() );
	ASSERT_EQ( immediate.height(), deferred.height() );

	// Rasterisation of edges may differ by a pixel where the two paths compute matrices apart.
	size_t differing = 0;
	for( int y = 0; y < immediate.height(); ++y )
	{
		for( int x = 0; x < immediate.width(); ++x )
		{
			// The comparison is negated, so each pixel that differs by more than the tolerance
			// adds one.
			differing += !colorNear( immediate.pixel( x, y ), deferred.pixel( x, y ), 0.05f );
		}
	}
	// Two empty pictures would agree perfectly; this makes sure that there is something to
	// compare.
	EXPECT_GT( immediate.coveredPixels(), size_t( 1000 ) );
	EXPECT_LE( differing, size_t( 40 ) ) << "of " << immediate.width() * immediate.height();
}

TEST_F( RendererPrimitiveSceneTest, EqualMeshesShareOneGLPrimitiveUnderAutomaticInstancing )
{
	ScenePtr scene = buildDeferred( []( Renderer &r ) {
		square( r, 0, 0, 1, 1 );
		square( r, 0, 0, 1, 1 );
		// From here on equal meshes are no longer merged. The first pair shares a primitive, while
		// the third and fourth squares get one each, though their data is equal to the first.
		r.setAttribute( "gl:automaticInstancing", new Vorcel::BoolData( false ) );
		square( r, 0, 0, 1, 1 );
		square( r, 0, 0, 1, 1 );
	} );
	const std::vector<Leaf> l = leaves( scene.get() );
	ASSERT_EQ( l.size(), 4u );
	EXPECT_TRUE( Vorcel::runTimeCast<const MeshPrimitive>( l[0].child ) );
	EXPECT_EQ( l[0].child, l[1].child );
	// Switching the attribute off must also keep the third square from picking up the primitive
	// that the first pair already shares.
	EXPECT_NE( l[2].child, l[0].child );
	EXPECT_NE( l[3].child, l[2].child );
	// Each leaf has a group and a state of its own.
	EXPECT_NE( l[0].group, l[1].group );
	// Sharing stops at the primitive: transform and state belong to the leaf, so two equal meshes
	// can still be coloured or named apart.
	EXPECT_NE( l[0].group->getState(), l[1].group->getState() );
}

TEST_F( RendererPrimitiveSceneTest, BadMeshesWarnUnderTheMeshCallAndAddNothing )
{
	struct Case
	{
		const char *name;
		std::vector<int> verticesPerFace;
		std::vector<int> vertexIds;
		PrimitiveVariableMap primVars;
		std::string text;
	};
	const PrimitiveVariableMap p4 = positions( { Imath::V3f( 0 ), Imath::V3f( 1, 0, 0 ), Imath::V3f( 1, 1, 0 ), Imath::V3f( 0, 1, 0 ) } );
	PrimitiveVariableMap pAsColor;
	// Four values, the right number for four points, so that the type is the one thing wrong with
	// it.
	pAsColor["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 4 ) ) );
	PrimitiveVariableMap shortVariable = p4;
	// Three colours for four vertices: the positions are fine and the extra variable is what makes
	// the mesh invalid.
	shortVariable["Cs"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 3 ) ) );
	// An empty text means that the wording is left open. The ids must lie within 0 to 3, as there
	// are four points. The counts 4 and 3 ask for 7 ids where 4 are given, whereas 2 and 2 add up
	// to 4, so that case fails on the face size alone.
	const std::vector<Case> cases = {
		{ "no P", { 4 }, { 0, 1, 2, 3 }, PrimitiveVariableMap(), "Trying to render a mesh without \"P\"" },
		{ "P of another type", { 4 }, { 0, 1, 2, 3 }, pAsColor, "Mesh \"P\" variable has incorrect type" },
		{ "an id past the points", { 4 }, { 0, 1, 2, 7 }, p4, "" },
		{ "a negative id", { 4 }, { 0, 1, -2, 3 }, p4, "" },
		{ "counts that do not add up", { 4, 3 }, { 0, 1, 2, 3 }, p4, "" },
		{ "a face of two vertices", { 2, 2 }, { 0, 1, 2, 3 }, p4, "" },
		{ "a variable of the wrong size", { 4 }, { 0, 1, 2, 3 }, shortVariable, "" },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		CapturedMessages captured;
		ScenePtr scene = buildDeferred( [&]( Renderer &r ) {
			r.mesh( new Vorcel::IntVectorData( c.verticesPerFace ), new Vorcel::IntVectorData( c.vertexIds ), "linear", c.primVars );
		} );
		EXPECT_TRUE( leaves( scene.get() ).empty() );
		const auto messages = captured.messages();
		// An assertion rather than an expectation, because the lines after it read the first
		// element.
		ASSERT_EQ( messages.size(), 1u );
		EXPECT_EQ( messages[0].level, Warning );
		EXPECT_EQ( messages[0].context, "Renderer::mesh" );
		if( !c.text.empty() )
		{
			EXPECT_EQ( messages[0].message, c.text );
		}
		else
		{
			// The exact wording is not fixed for this case, but some explanation has to be there.
			EXPECT_FALSE( messages[0].message.empty() );
		}
	}

	// Null topology data is an empty mesh: valid, and nothing to draw.
	CapturedMessages captured;
	ScenePtr scene = buildDeferred( [&]( Renderer &r ) {
		r.mesh( nullptr, new Vorcel::IntVectorData( { 0, 1, 2 } ), "linear", p4 );
	} );
	EXPECT_TRUE( leaves( scene.get() ).empty() );
	// Null topology adds no leaf and brings one message under the mesh call; its level and text
	// are not pinned down here.
	ASSERT_EQ( captured.messages().size(), 1u );
	EXPECT_EQ( captured.messages()[0].context, "Renderer::mesh" );
}

TEST_F( RendererPrimitiveSceneTest, GeometryOutsideAWorldWarnsAndDoesNothing )
{
	struct Case
	{
		const char *call;
		Description describe;
	};
	// The names are those of the Renderer methods, because the expected context and message are
	// both put together from them.
	const std::vector<Case> cases = {
		{ "mesh", []( Renderer &r ) { square( r, 0, 0, 1, 1 ); } },
		{ "points", []( Renderer &r ) { r.points( 1, positions( { Imath::V3f( 0 ) } ) ); } },
		{ "curves", []( Renderer &r ) { r.curves( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 2 } ), positions( { Imath::V3f( 0 ), Imath::V3f( 1 ) } ) ); } },
		{ "disk", []( Renderer &r ) { r.disk( 1, 0, 360, PrimitiveVariableMap() ); } },
		{ "sphere", []( Renderer &r ) { r.sphere( 1, -1, 1, 360, PrimitiveVariableMap() ); } },
		{ "text", []( Renderer &r ) { r.text( "DejaVuSans.ttf", "x", 1, PrimitiveVariableMap() ); } },
		{ "image", []( Renderer &r ) { image( r, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Color3f( 1 ) ); } },
		{ "coordinateSystem", []( Renderer &r ) { r.coordinateSystem( "axes" ); } },
		{ "shader", []( Renderer &r ) { r.shader( "surface", "x", Vorcel::CompoundDataMap() ); } },
		{ "procedural", []( Renderer &r ) {
			r.procedural( new VorcelScene::Renderer::ExternalProcedural( "x", Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1 ) ), Vorcel::CompoundDataMap() ) );
		} },
	};

	for( const char *mode : { "immediate", "deferred" } )
	{
		RendererPtr renderer = new Renderer;
		renderer->setOption( "gl:mode", new Vorcel::StringData( mode ) );
		// Coordinate systems are off by default; switched on, the call has something to refuse,
		// like the others.
		renderer->setOption( "gl:drawCoordinateSystems", new Vorcel::BoolData( true ) );
		hostOptions( *renderer );
		// One renderer goes through both phases. Phase 0 runs before it has seen a world; an empty
		// world is then opened and closed, and phase 1 repeats the calls after it. A world that
		// left some state behind would show in the second round.
		for( int phase = 0; phase < 2; ++phase )
		{
			for( const auto &c : cases )
			{
				SCOPED_TRACE( std::string( mode ) + " " + c.call + ( phase ? " after the world" : " before the world" ) );
				// A fresh capture for each call, so the single expected warning can not come from
				// the one before.
				CapturedMessages captured;
				c.describe( *renderer );
				expectMessages( captured.messages(), {
					{ Warning, std::string( "Renderer::" ) + c.call, std::string( "Unsupported " ) + c.call + " call outside world begin/end blocks." },
				} );
			}
			renderer->worldBegin();
			renderer->worldEnd();
		}
		// There may be no scene to look at, depending on the mode. Where there is one, none of the
		// refused calls may have left a leaf in it.
		if( ScenePtr scene = renderer->scene() )
		{
			EXPECT_TRUE( leaves( scene.get() ).empty() );
		}
	}
}

TEST_F( RendererPrimitiveSceneTest, ATexturedDrawGivesTheHostItsActiveTextureUnitBack )
{
	// An image draws through a shader with a texture, which makes its unit the active one.
	const Description world = []( Renderer &r ) {
		image( r, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Color3f( 1, 0, 0 ) );
	};
	const auto activeTexture = [] {
		GLint unit = 0;
		glGetIntegerv( GL_ACTIVE_TEXTURE, &unit );
		return unit;
	};

	// Unit 2 plays the host's choice. It is not GL's initial unit, so a renderer that simply went
	// back to unit 0 would be noticed.
	glActiveTexture( GL_TEXTURE2 );
	{
		// The inner scope destroys the renderer before the check, so whatever its destructor does
		// to GL counts as well.
		Renderer renderer;
		addPictureCamera( renderer );
		renderer.worldBegin();
		world( renderer );
		renderer.worldEnd();
	}
	EXPECT_EQ( activeTexture(), GL_TEXTURE2 ) << "after an immediate world";

	VorcelGL::ScenePtr scene = buildDeferred( world );
	// Set again so that the check below concerns the drawing alone, whatever building the scene
	// may have done.
	glActiveTexture( GL_TEXTURE2 );
	// The scene is rendered directly here, not through renderScene, so the test saves both
	// matrices itself before the scene's camera can replace them.
	glMatrixMode( GL_PROJECTION );
	glPushMatrix();
	glMatrixMode( GL_MODELVIEW );
	glPushMatrix();
	scene->render();
	EXPECT_EQ( activeTexture(), GL_TEXTURE2 ) << "after drawing a deferred scene";
	// glPopMatrix works on the stack of the current matrix mode, so the mode is selected again
	// ahead of each pop.
	glMatrixMode( GL_PROJECTION );
	glPopMatrix();
	glMatrixMode( GL_MODELVIEW );
	glPopMatrix();
	// Back to GL's initial unit, so that this test does not affect the ones that share the
	// context.
	glActiveTexture( GL_TEXTURE0 );
}

TEST_F( RendererPrimitiveSceneTest, AWorldAndItsSceneGiveTheHostItsCurrentColourBack )
{
	// The world's colour becomes the current colour, and every primitive pushes attributes of its
	// own while it is current; in immediate mode a procedural may also draw with GL itself, in a
	// colour set inside a level of its own. The host's colour must be current afterwards.
	const Description world = []( Renderer &r ) {
		setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
		square( r, -1, -1, 1, 1 );
	};
	const Description immediateWorld = [&]( Renderer &r ) {
		world( r );
		r.procedural( procedural( []( VorcelScene::Renderer * ) {
			// GL_ENABLE_BIT does not cover the current colour. The matching pop therefore restores
			// the enables and leaves blue current, and it is up to the renderer to bring the
			// host's colour back.
			glPushAttrib( GL_ENABLE_BIT );
			glColor4f( 0, 0, 1, 1 );
			glPopAttrib();
		} ) );
	};
	// Four different components, unlike both the world's red and the procedural's blue, so that a
	// wrong or a partly restored colour can not match.
	const Imath::Color4f hostColor( 0.3f, 0.9f, 0.1f, 0.25f );
	const auto currentColor = [] {
		Imath::Color4f c;
		glGetFloatv( GL_CURRENT_COLOR, c.getValue() );
		return c;
	};

	// Saves the colour the test found; the last line of the test restores it. Without this pair
	// the host colour would leak into later tests.
	glPushAttrib( GL_CURRENT_BIT );
	glColor4fv( hostColor.getValue() );
	{
		Renderer renderer;
		addPictureCamera( renderer );
		renderer.worldBegin();
		immediateWorld( renderer );
		renderer.worldEnd();
	}
	EXPECT_EQ( currentColor(), hostColor ) << "after an immediate world";

	// The plain world is used here: direct GL calls are not recorded in a scene, so the procedural
	// would add nothing to it.
	VorcelGL::ScenePtr scene = buildDeferred( world );
	glMatrixMode( GL_PROJECTION );
	glPushMatrix();
	glMatrixMode( GL_MODELVIEW );
	glPushMatrix();
	scene->render();
	EXPECT_EQ( currentColor(), hostColor ) << "after drawing a deferred scene";
	std::vector<VorcelGL::HitRecord> hits;
	scene->select( VorcelGL::Selector::OcclusionQuery, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), hits );
	// Without a hit the picking might not have drawn anything, and the colour check after it would
	// prove little.
	EXPECT_FALSE( hits.empty() );
	EXPECT_EQ( currentColor(), hostColor ) << "after picking in a deferred scene";
	glMatrixMode( GL_PROJECTION );
	glPopMatrix();
	glMatrixMode( GL_MODELVIEW );
	glPopMatrix();
	glPopAttrib();
}

TEST_F( RendererPrimitiveSceneTest, ACameraThatGLCannotProjectThroughThrowsInsteadOfLeavingAGLError )
{
	// Valid parameters, but the window shrinks to nothing on a near plane this close.
	const auto describeCamera = []( Renderer &r ) {
		Vorcel::CompoundDataMap parameters;
		parameters["resolution"] = new Vorcel::V2iData( Imath::V2i( 8, 8 ) );
		parameters["projection"] = new Vorcel::StringData( "perspective" );
		// Half this angle is 5e-31; times the near distance of 1e-20 it gives a window of at most
		// about 5e-51. The smallest float above zero is about 1.4e-45, so the window's sides round
		// to the same value, which glFrustum rejects.
		parameters["projection:fov"] = new Vorcel::FloatData( 1e-30f );
		parameters["clippingPlanes"] = new Vorcel::V2fData( Imath::V2f( 1e-20f, 1 ) );
		r.camera( "main", parameters );
	};

	{
		Renderer renderer;
		describeCamera( renderer );
		// In immediate mode the camera is needed as soon as the world begins, so that is where it
		// throws.
		const std::string thrown = thrownText( [&] { renderer.worldBegin(); } );
		EXPECT_NE( thrown.find( "GL cannot project" ), std::string::npos ) << thrown;
		EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) ) << "immediate";
	}

	// Building the deferred scene succeeds with the same camera; the exception comes when the
	// scene is first rendered.
	VorcelGL::ScenePtr scene = buildDeferred( []( Renderer &r ) { square( r, 0, 0, 1, 1 ); }, describeCamera );
	const std::string thrown = thrownText( [&] { scene->render(); } );
	EXPECT_NE( thrown.find( "GL cannot project" ), std::string::npos ) << thrown;
	// GL's error flag stays set until it is read, so it is checked after the exception: an error
	// left behind would be blamed on a later call of the host.
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) ) << "deferred";
}

TEST_F( RendererPrimitiveSceneTest, PickingFindsSmoothedGeometry )
{
	// Raster coordinates run from 0 to 1 with y downwards, so world (1, 1) is at (0.75, 0.25), the
	// centre of the region used here.
	const auto pick = []( const VorcelGL::Scene *scene, Selector::Mode mode ) {
		// Picking needs a viewport of the camera's size, as drawing does.
		RenderTarget target( g_pictureSize );
		std::vector<VorcelGL::HitRecord> hits;
		// Around (1, 1), where the square and both lines lie.
		target.draw( [&] { scene->select( mode, Imath::Box2f( Imath::V2f( 0.7f, 0.2f ), Imath::V2f( 0.8f, 0.3f ) ), hits ); } );
		std::vector<std::string> names;
		for( const auto &hit : hits )
		{
			names.push_back( NameStateComponent::nameFromGLName( hit.name ) );
		}
		// The order of the hits depends on the mode, so they are sorted. Duplicates are kept, so
		// an object reported twice fails the comparison.
		std::sort( names.begin(), names.end() );
		return names;
	};

	VorcelGL::ScenePtr scene = buildDeferred( []( Renderer &r ) {
		// Set outside the blocks, so smoothing holds for all five objects below.
		for( const char *smoothing : { "gl:smoothing:points", "gl:smoothing:lines", "gl:smoothing:polygons" } )
		{
			r.setAttribute( smoothing, new Vorcel::BoolData( true ) );
		}
		r.attributeBegin();
		setName( &r, "square" );
		square( r, 0.5f, 0.5f, 1.5f, 1.5f );
		r.attributeEnd();
		r.attributeBegin();
		setName( &r, "lines" );
		r.setAttribute( "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) );
		r.setAttribute( "gl:curvesPrimitive:glLineWidth", new Vorcel::FloatData( 4 ) );
		r.curves( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 2 } ), positions( { Imath::V3f( 0.2f, 1, 0.5f ), Imath::V3f( 1.8f, 1, 0.5f ) } ) );
		r.attributeEnd();
		r.attributeBegin();
		setName( &r, "wireframe" );
		r.setAttribute( "gl:primitive:wireframe", new Vorcel::BoolData( true ) );
		// With solid drawing off just the edges can be hit. The square starts at y = 1, which puts
		// its lower edge right through (1, 1).
		r.setAttribute( "gl:primitive:solid", new Vorcel::BoolData( false ) );
		r.concatTransform( translation( 0, 0, 1 ) );
		square( r, 0.5f, 1, 1.5f, 1.5f );
		r.attributeEnd();
		r.attributeBegin();
		setName( &r, "sphere" );
		// The sphere reaches from z = -1.3 to -0.7, behind the square at 0. It can be found where
		// depth is ignored but not where the front surface wins.
		r.concatTransform( translation( 1, 1, -1 ) );
		r.sphere( 0.3f, -1, 1, 360, PrimitiveVariableMap() );
		r.attributeEnd();
		r.attributeBegin();
		setName( &r, "points" );
		// At z = 0.25 the point lies in front of the square and the sphere, and behind the lines
		// at 0.5 and the wireframe at 1.
		r.points( 1, positions( { Imath::V3f( 1, 1, 0.25f ) } ) );
		r.attributeEnd();
	} );

	// GL selection finds everything in the region; IDs are only what lies in front, where the
	// points' disk, a unit across, hides the square and the sphere.
	EXPECT_EQ( pick( scene.get(), Selector::GLSelect ), std::vector<std::string>( { "lines", "points", "sphere", "square", "wireframe" } ) );
	EXPECT_EQ( pick( scene.get(), Selector::IDRender ), std::vector<std::string>( { "lines", "points", "wireframe" } ) );
}

TEST_F( RendererPrimitiveSceneTest, AnEditCannotEndABlockThatTheWorldLeftOpen )
{
	Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	addPictureCamera( renderer );
	renderer.worldBegin();
	// Deliberately left without its end, so the world closes with one attribute block open.
	renderer.attributeBegin();
	renderer.worldEnd();

	renderer.command( "editBegin", Vorcel::CompoundDataMap() );
	{
		CapturedMessages captured;
		// The open block belongs to the world. Ending it from the edit would take away the level
		// under which the edit adds its geometry.
		renderer.attributeEnd();
		expectMessages( captured.messages(), { { Warning, "DeferredRendererImplementation::attributeEnd", "Bad nesting." } } );
	}
	// What the edit adds still has a transform to add under, also through a procedural.
	EXPECT_EQ( renderer.getTransform(), Imath::M44f() );
	// The procedural is handed the general renderer interface, while square needs the GL one,
	// hence the cast.
	renderer.procedural( procedural( []( VorcelScene::Renderer *r ) { square( static_cast<Renderer &>( *r ), 0.5f, 0.5f, 1.5f, 1.5f ); } ) );
	renderer.command( "editEnd", Vorcel::CompoundDataMap() );

	const Picture picture = renderScene( renderer.scene().get() );
	// The square of the procedural is at its own coordinates, so the edit worked under the
	// identity transform and reached the scene.
	EXPECT_FALSE( isEmpty( at( picture, 1, 1 ) ) );
	EXPECT_TRUE( isEmpty( at( picture, -1, -1 ) ) );
}

TEST_F( RendererPrimitiveSceneTest, AnImageIsCulledCentredOnTheOriginAndDrawnAsAScaledQuad )
{
	ScenePtr scene = buildDeferred( []( Renderer &r ) {
		// Inclusive corners make this 100 x 50 pixels, which is why the drawn bound further down
		// ends at (100, 50) and not at (99, 49).
		image( r, Imath::Box2i( Imath::V2i( 0, 0 ), Imath::V2i( 99, 49 ) ), Imath::Color3f( 1 ) );
		// Tested as (-50, -25) to (50, 25): a box around (75, 40), where it is drawn, misses it.
		r.attributeBegin();
		r.setAttribute( "gl:cullingBox", new Vorcel::Box3fData( Imath::Box3f( Imath::V3f( 70, 35, -1 ), Imath::V3f( 80, 45, 1 ) ) ) );
		image( r, Imath::Box2i( Imath::V2i( 0, 0 ), Imath::V2i( 99, 49 ) ), Imath::Color3f( 1 ) );
		r.attributeEnd();
	} );
	const std::vector<Leaf> l = leaves( scene.get() );
	// Just the first image is left. The culled one would have been kept if it had been tested
	// where it is drawn, as (75, 40) lies inside it.
	ASSERT_EQ( l.size(), 1u );
	const QuadPrimitive *quad = Vorcel::runTimeCast<const QuadPrimitive>( l[0].child );
	ASSERT_TRUE( quad );
	// The quad's own bound does not say where the image is; scale and position are in the leaf's
	// transform, so the two are combined before comparing.
	const Imath::Box3f drawn = Imath::transform( quad->bound(), l[0].transform );
	EXPECT_TRUE( drawn.min.equalWithAbsError( Imath::V3f( 0, 0, 0 ), 1e-4f ) );
	EXPECT_TRUE( drawn.max.equalWithAbsError( Imath::V3f( 100, 50, 0 ), 1e-4f ) );
	// The lookup is by type id, so the static cast gives back the type asked for. The image's leaf
	// must have a shader in its own state.
	const ShaderStateComponent *shader = static_cast<const ShaderStateComponent *>( l[0].group->getState()->get( ShaderStateComponent::staticTypeId() ) );
	ASSERT_TRUE( shader );
}

TEST_F( RendererPrimitiveSceneTest, ImagesInsideInstancesAreRefused )
{
	RendererPtr renderer = new Renderer;
	// An open definition is enough for this check and no world is needed. The capture starts after
	// it and sees the image call alone.
	renderer->instanceBegin( "i", Vorcel::CompoundDataMap() );
	CapturedMessages captured;
	image( *renderer, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Color3f( 1 ) );
	expectMessages( captured.messages(), { { Warning, "Renderer::image", "Images currently not supported inside instances." } } );
	renderer->instanceEnd();
}

TEST_F( RendererPrimitiveSceneTest, CoordinateSystemsAreDrawnOnlyWhenAsked )
{
	ScenePtr hidden = buildDeferred( []( Renderer &r ) { r.coordinateSystem( "axes" ); } );
	EXPECT_TRUE( leaves( hidden.get() ).empty() );

	ScenePtr shown = buildDeferred(
		[]( Renderer &r ) { r.coordinateSystem( "axes" ); },
		[]( Renderer &r ) { r.setOption( "gl:drawCoordinateSystems", new Vorcel::BoolData( true ) ); }
	);
	const std::vector<Leaf> l = leaves( shown.get() );
	ASSERT_EQ( l.size(), 1u );
	const CurvesPrimitive *curves = Vorcel::runTimeCast<const CurvesPrimitive>( l[0].child );
	ASSERT_TRUE( curves );
	// The axes run one unit from the origin along x, y and z, so their bound is the unit cube.
	EXPECT_EQ( curves->bound(), Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1 ) ) );
	const State *state = l[0].group->getState();
	// The name in the state carries a prefix, so a coordinate system is not mistaken for an object
	// that is also called "axes".
	EXPECT_EQ( static_cast<const NameStateComponent *>( state->get( NameStateComponent::staticTypeId() ) )->name(), "coordinateSystem:axes" );
	EXPECT_TRUE( static_cast<const CurvesPrimitive::UseGLLines *>( state->get( CurvesPrimitive::UseGLLines::staticTypeId() ) )->value() );
	EXPECT_EQ( static_cast<const CurvesPrimitive::GLLineWidth *>( state->get( CurvesPrimitive::GLLineWidth::staticTypeId() ) )->value(), 2.0f );
}

TEST_F( RendererPrimitiveSceneTest, ShaderTypesAndNamedShaders )
{
	TemporaryDirectory directory;
	{
		// The stream is a temporary, so the file is flushed and closed at the end of the
		// statement, before the renderer looks for it.
		std::ofstream( directory.fileName( "tinted.frag" ) ) << "void main() { gl_FragColor = vec4( 1, 0, 1, 1 ); }\n";
	}

	CapturedMessages captured;
	const Picture picture = renderDeferred(
		[]( Renderer &r ) {
			r.shader( "displacement", "x", Vorcel::CompoundDataMap() );
			r.shader( "gl:displacement", "x", Vorcel::CompoundDataMap() );
			// A type with another renderer's prefix is passed over without a warning, unlike an
			// unsupported type with no prefix or with "gl:".
			r.shader( "ri:surface", "x", Vorcel::CompoundDataMap() );
			// Without sources the name is found on the shader search path.
			r.shader( "gl:surface", "tinted", Vorcel::CompoundDataMap() );
			square( r, -1, -1, 1, 1 );
		},
		[&]( Renderer &r ) { r.setOption( "searchPath:shader", new Vorcel::StringData( directory.path().string() ) ); }
	);
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::shader", "Unsupported shader type \"displacement\"." },
		{ Warning, "Renderer::shader", "Unsupported shader type \"gl:displacement\"." },
	} );
	// Magenta comes from the file, so none of the three ignored calls replaced the shader or kept
	// it from being found.
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), Imath::Color4f( 1, 0, 1, 1 ) ) );
}

TEST_F( RendererPrimitiveSceneTest, TheCallsThisRendererLeavesOutOnlyWarn )
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	// The calls are made inside a world, so that each brings its own message and not one about
	// being in the wrong place.
	renderer->worldBegin();
	CapturedMessages captured;
	renderer->editBegin( "x", Vorcel::CompoundDataMap() );
	renderer->editEnd();
	renderer->setTransform( "world" );
	// The warning comes with a usable result, the identity matrix.
	EXPECT_EQ( renderer->getTransform( "world" ), Imath::M44f() );
	// The knot vectors may be null here because the call warns and draws nothing.
	renderer->nurbs( 4, nullptr, 0, 1, 4, nullptr, 0, 1, PrimitiveVariableMap() );
	renderer->patchMesh( Vorcel::CubicBasisf::linear(), Vorcel::CubicBasisf::linear(), 2, false, 2, false, PrimitiveVariableMap() );
	renderer->motionBegin( { 0.0f, 1.0f } );
	renderer->motionEnd();
	renderer->light( "l", "h", Vorcel::CompoundDataMap() );
	renderer->illuminate( "h", true );
	// The one message that names its argument, since it concerns this type of geometry and not the
	// method as a whole.
	renderer->geometry( "teapot", Vorcel::CompoundDataMap(), PrimitiveVariableMap() );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::editBegin", "Not implemented" },
		{ Warning, "Renderer::editEnd", "Not implemented" },
		{ Warning, "Renderer::setTransform", "Not implemented" },
		{ Warning, "Renderer::getTransform", "Not implemented" },
		{ Warning, "Renderer::nurbs", "Not implemented" },
		{ Warning, "Renderer::patchMesh", "Not implemented" },
		{ Warning, "Renderer::motionBegin", "Not implemented" },
		{ Warning, "Renderer::motionEnd", "Not implemented" },
		{ Warning, "Renderer::light", "Not implemented" },
		{ Warning, "Renderer::illuminate", "Not implemented" },
		{ Warning, "Renderer::geometry", "Geometry type \"teapot\" not implemented." },
	} );
	renderer->worldEnd();
	// None of the calls added a leaf, so a world made of them alone is empty.
	EXPECT_TRUE( leaves( renderer->scene().get() ).empty() );
}

TEST_F( RendererPrimitiveSceneTest, AMissingFontWarnsAndKerningStaysWithTheFont )
{
	CapturedMessages captured;
	ScenePtr scene = buildDeferred(
		[]( Renderer &r ) {
			r.text( "NoSuchFont.ttf", "x", 1, PrimitiveVariableMap() );
			// The fourth character of this pair of calls differs by design: the same font and
			// string are used with kerning 0 and then 1, so a setting that stuck to the shared
			// font would make the two widths equal.
			r.text( "DejaVuSans.ttf", "AV", 0, PrimitiveVariableMap() );
			r.text( "DejaVuSans.ttf", "AV", 1, PrimitiveVariableMap() );
		},
		&hostOptions
	);
	const auto messages = captured.messages();
	ASSERT_FALSE( messages.empty() );
	// Just the last message is checked: looking for the font may have reported something of its
	// own before it.
	EXPECT_EQ( messages.back().level, Warning );
	EXPECT_EQ( messages.back().context, "Renderer::text" );
	EXPECT_EQ( messages.back().message, "Font \"NoSuchFont.ttf\" not found." );
	const std::vector<Leaf> l = leaves( scene.get() );
	// The missing font adds no leaf, so the unkerned text is the first leaf and the kerned one the
	// second.
	ASSERT_EQ( l.size(), 2u );
	// Kerning pulls "A" and "V" together: the unkerned string is wider.
	EXPECT_GT( l[0].child->bound().size().x, l[1].child->bound().size().x );
}

TEST_F( RendererPrimitiveSceneTest, ProceduralsOnSeveralThreadsDescribeEveryKindOfGeometry )
{
	// The loaders, the shared fonts' kerning and the first use of the tables are reached from the
	// tasks of sibling procedurals at once.
	TemporaryDirectory directory;
	{
		std::ofstream( directory.fileName( "flat.frag" ) ) << "void main() { gl_FragColor = vec4( 1, 1, 0, 1 ); }\n";
	}
	const int numProcedurals = 8;
	CapturedMessages captured;
	ScenePtr scene = buildDeferred(
		[&]( Renderer &r ) {
			for( int i = 0; i < numProcedurals; ++i )
			{
				r.attributeBegin();
				// The index is captured by value, because the procedural may run on another thread
				// after the loop has moved on.
				r.procedural( new FunctionProcedural( [i]( VorcelScene::Renderer *renderer ) {
					Renderer &p = *static_cast<Renderer *>( renderer );
					p.setAttribute( "name", new Vorcel::StringData( "procedural" + std::to_string( i ) ) );
					p.setAttribute( "gl:blend:srcFactor", new Vorcel::StringData( "one" ) );
					p.shader( "surface", "flat", Vorcel::CompoundDataMap() );
					// The kerning alternates between 0 and 1, so neighbouring procedurals ask for
					// the same font with different settings.
					p.text( "DejaVuSans.ttf", "text", float( i % 2 ), PrimitiveVariableMap() );
					image( p, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Color3f( 1 ) );
					p.sphere( 1, -1, 1, 360, PrimitiveVariableMap() );
					p.disk( 1, 0, 360, PrimitiveVariableMap() );
					p.coordinateSystem( "axes" );
					// The height grows with the index, so the eight meshes differ and automatic
					// instancing has eight primitives to keep apart.
					square( p, 0, 0, 1, float( i + 1 ) );
				} ) );
				r.attributeEnd();
			}
		},
		[&]( Renderer &r ) {
			hostOptions( r );
			r.setOption( "gl:drawCoordinateSystems", new Vorcel::BoolData( true ) );
			r.setOption( "searchPath:shader", new Vorcel::StringData( directory.path().string() ) );
		}
	);
	expectMessages( captured.messages(), {} );
	const std::vector<Leaf> l = leaves( scene.get() );
	// Six leaves from each procedural: text, image, sphere, disk, coordinate system and square, so
	// 48 in all. A leaf lost between threads shows up here.
	EXPECT_EQ( l.size(), size_t( 6 * numProcedurals ) );
	std::map<std::string, int> kinds;
	for( const auto &leaf : l )
	{
		// A kind that has not been seen yet starts at zero, so the checks below also work for one
		// that is missing. Images count as quads and coordinate systems as curves.
		kinds[leaf.child->typeName()]++;
	}
	EXPECT_EQ( kinds["VorcelGL::TextPrimitive"], numProcedurals );
	EXPECT_EQ( kinds["VorcelGL::QuadPrimitive"], numProcedurals );
	EXPECT_EQ( kinds["VorcelGL::SpherePrimitive"], numProcedurals );
	EXPECT_EQ( kinds["VorcelGL::DiskPrimitive"], numProcedurals );
	EXPECT_EQ( kinds["VorcelGL::CurvesPrimitive"], numProcedurals );
	EXPECT_EQ( kinds["VorcelGL::MeshPrimitive"], numProcedurals );
	// Drawing on the test's own thread at the end shows that what the tasks described together can
	// be rendered.
	renderScene( scene.get() );
}

} // namespace
