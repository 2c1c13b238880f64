/*
 * Renders small pictures in immediate mode and checks the pixels, the messages and the GL state
 * left behind. Cameras and displays are given first, primitives are drawn between worldBegin() and
 * worldEnd(), and worldEnd() writes the display files that the tests read back. The renderer
 * shares the host's GL context, so several tests take a snapshot before the world and compare it
 * afterwards, also when a writer throws or the renderer is destroyed early. Some tests pass
 * callbacks to renderImmediate() and get the picture back; others drive a Renderer by hand where
 * displays, errors or host state matter.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"
#include "TemporaryDirectory.h"

#include "VorcelGL/Renderer.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/Reader.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace Imath;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;
const Vorcel::Msg::Level Error = Vorcel::Msg::Error;

class RendererImmediateTest : public GLTest
{

	protected :

		// Sets the colour for what is drawn from here on, until it is set again or the enclosing
		// attribute block ends.
		static void colour( VorcelScene::Renderer *renderer, const Color4f &c )
		{
			renderer->setAttribute( "gl:color", new Vorcel::Color4fData( c ) );
		}

		// The position is applied in a transform block of its own, so the camera takes it while
		// the transform outside stays as it was. Has to be called before worldBegin(). It may be
		// called more than once, and the last camera given is the one used.
		static void camera( Renderer &renderer, const V2i &resolution, const Box2f &screenWindow, const V3f &position = V3f( 0, 0, 5 ) )
		{
			Vorcel::CompoundDataMap parameters;
			parameters["projection"] = new Vorcel::StringData( "orthographic" );
			parameters["resolution"] = new Vorcel::V2iData( resolution );
			parameters["screenWindow"] = new Vorcel::Box2fData( screenWindow );
			renderer.transformBegin();
			renderer.concatTransform( M44f().setTranslation( position ) );
			renderer.camera( "c", parameters );
			renderer.transformEnd();
		}

};

const Color4f g_red( 1, 0, 0, 1 );
const Color4f g_green( 0, 1, 0, 1 );
const Color4f g_clear( 0, 0, 0, 0 );

TEST_F( RendererImmediateTest, TheLastCameraGivenSizesTheFrameBufferAndIsDrawnWith )
{
	TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "two.exr" );

	Renderer renderer;
	// Differs in size and window from the next camera: a picture made with this one would be 16 x
	// 16 and fail the size checks.
	camera( renderer, V2i( 16, 16 ), Box2f( V2f( -10 ), V2f( 10 ) ) );
	// 48 x 24 pixels over x in [0, 4] and y in [0, 2]: 12 pixels to the unit.
	camera( renderer, V2i( 48, 24 ), Box2f( V2f( 0, 0 ), V2f( 4, 2 ) ) );
	renderer.display( fileName, "exr", "rgba", Vorcel::CompoundDataMap() );
	renderer.worldBegin();
	colour( &renderer, g_red );
	// Centre (1, 1) and half size 0.5 span 0.5 to 1.5 units, which at 12 pixels to the unit is
	// pixels 6 to 17 each way: 12 x 12 = 144 covered pixels.
	addSquare( &renderer, V2f( 1, 1 ), 0.5f );
	renderer.worldEnd();

	Picture picture = readPicture( fileName );
	ASSERT_TRUE( picture.image() );
	ASSERT_EQ( picture.width(), 48 );
	ASSERT_EQ( picture.height(), 24 );
	// The square covers x 6..17 and y 6..17 (rows 6..17 from the top as from the bottom).
	EXPECT_TRUE( colorNear( picture.pixel( 12, 11 ), g_red ) );
	// One pixel inside two edges of the square. The next two points lie three pixels past 17, the
	// last covered column and row.
	EXPECT_TRUE( colorNear( picture.pixel( 7, 16 ), g_red ) );
	EXPECT_TRUE( colorNear( picture.pixel( 20, 11 ), g_clear ) );
	EXPECT_TRUE( colorNear( picture.pixel( 12, 20 ), g_clear ) );
	EXPECT_EQ( picture.coveredPixels(), 144u );
}

TEST_F( RendererImmediateTest, EachDisplayWritesTheBufferItsDataNames )
{
	TemporaryDirectory directory;
	const std::string rgba = directory.fileName( "colour.exr" );
	const std::string rgb = directory.fileName( "colour.png" );
	const std::string z = directory.fileName( "depth.exr" );

	Renderer renderer;
	addPictureCamera( renderer );
	// Three displays share one world, and each picks its buffer by the data name: rgba and rgb
	// take the colour, z takes the depth.
	renderer.display( rgba, "exr", "rgba", Vorcel::CompoundDataMap() );
	renderer.display( rgb, "png", "rgb", Vorcel::CompoundDataMap() );
	renderer.display( z, "exr", "z", Vorcel::CompoundDataMap() );
	{
		// The world runs under a disturbed host state, which is checked as soon as the world ends.
		// The scope closes before the files are read.
		HostileHostState hostile;
		renderer.worldBegin();
		colour( &renderer, g_green );
		addSquare( &renderer, V2f( 0 ), 1.0f );
		renderer.worldEnd();
		hostile.expectUntouched();
	}

	VorcelImage::ConstImagePrimitivePtr colourImage = readImage( rgba );
	ASSERT_TRUE( colourImage );
	for( const char *channel : { "R", "G", "B", "A" } )
	{
		EXPECT_TRUE( colourImage->channels.count( channel ) ) << channel;
	}
	Picture colourPicture{ colourImage };
	EXPECT_TRUE( colorNear( at( colourPicture, 0, 0 ), g_green ) );
	EXPECT_TRUE( colorNear( at( colourPicture, 1.5f, 1.5f ), g_clear ) );

	VorcelImage::ConstImagePrimitivePtr rgbImage = readImage( rgb );
	ASSERT_TRUE( rgbImage );
	// With rgb the alpha channel is left out altogether rather than written as a constant.
	EXPECT_EQ( rgbImage->channels.size(), 3u );
	EXPECT_FALSE( rgbImage->channels.count( "A" ) );
	Picture rgbPicture{ rgbImage };
	EXPECT_NEAR( rgbPicture.channel( "G", 32, 31 ), 1.0f, 0.01f );
	EXPECT_NEAR( rgbPicture.channel( "R", 32, 31 ), 0.0f, 0.01f );

	VorcelImage::ConstImagePrimitivePtr depthImage = readImage( z );
	ASSERT_TRUE( depthImage );
	ASSERT_EQ( depthImage->channels.size(), 1u );
	ASSERT_TRUE( depthImage->channels.count( "Z" ) );
	Picture depthPicture{ depthImage };
	// The square lies 5 units in front of the camera, well inside the clipping range.
	EXPECT_LT( depthPicture.channel( "Z", 32, 31 ), 0.999f );
	EXPECT_GT( depthPicture.channel( "Z", 32, 31 ), 0.0f );
	// Where nothing was drawn the depth keeps its cleared value of 1, the far end of the range.
	// This point lies well away from the square.
	EXPECT_FLOAT_EQ( depthPicture.channel( "Z", 2, 61 ), 1.0f );
}

TEST_F( RendererImmediateTest, DisplayWithUnknownDataOrTypeWarnsAndTheNextIsStillWritten )
{
	TemporaryDirectory directory;
	const std::string badData = directory.fileName( "badData.exr" );
	const std::string badType = directory.fileName( "badType.xyz" );
	const std::string good = directory.fileName( "good.exr" );

	Renderer renderer;
	addPictureCamera( renderer );
	// Unknown data with a known type here, known data with an unknown type in the next, so each
	// warning has a single cause.
	renderer.display( badData, "exr", "rgbaz", Vorcel::CompoundDataMap() );
	renderer.display( badType, "xyz", "rgba", Vorcel::CompoundDataMap() );
	renderer.display( good, "exr", "rgba", Vorcel::CompoundDataMap() );
	// Capturing starts after the display() calls, so the expected warnings have to come from the
	// world itself. Nothing is drawn in it, and the good display must still be written.
	CapturedMessages captured;
	renderer.worldBegin();
	renderer.worldEnd();
	expectMessages( captured.messages(), {
		{ Warning, "Display::display", "Unsupported data format \"rgbaz\"." },
		{ Warning, "Display::display", "Unsupported display type \"xyz\"." },
	} );
	EXPECT_FALSE( std::filesystem::exists( badData ) );
	EXPECT_FALSE( std::filesystem::exists( badType ) );
	EXPECT_TRUE( std::filesystem::exists( good ) );
}

TEST_F( RendererImmediateTest, HostileHostStateNeitherMasksNorClipsTheWorld )
{
	TemporaryDirectory directory;
	const std::string second = directory.fileName( "hostileBefore.exr" );
	Renderer renderer;
	addPictureCamera( renderer );
	renderer.display( second, "exr", "rgba", Vorcel::CompoundDataMap() );
	{
		HostileHostState hostile;
		// Each of these settings would spoil the picture if it reached the world's drawing: closed
		// masks and GL_NEVER tests would lose the square, GL_LINE would draw only its outline, and
		// the white clear colour would fill the background.
		glColorMask( GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE );
		glDepthMask( GL_FALSE );
		glEnable( GL_STENCIL_TEST );
		glStencilFunc( GL_NEVER, 0, 0 );
		glDepthFunc( GL_NEVER );
		glPolygonMode( GL_FRONT_AND_BACK, GL_LINE );
		glClearColor( 1, 1, 1, 1 );
		// Taken after the changes above, so the host's odd settings are themselves the state that
		// has to come back.
		const HostStateSnapshot before;
		renderer.worldBegin();
		colour( &renderer, g_red );
		addSquare( &renderer, V2f( 0 ), 1.0f );
		renderer.worldEnd();

		// Given back as the host set it.
		HostStateSnapshot().expectEqual( before, "was not given back by the world" );
		// The depth function and the clear colour are also read straight from GL and compared with
		// the values set above.
		GLint depthFunc = 0;
		glGetIntegerv( GL_DEPTH_FUNC, &depthFunc );
		EXPECT_EQ( depthFunc, GL_NEVER );
		GLfloat clearColor[4];
		glGetFloatv( GL_COLOR_CLEAR_VALUE, clearColor );
		EXPECT_EQ( Color4f( clearColor[0], clearColor[1], clearColor[2], clearColor[3] ), Color4f( 1 ) );
	}
	Picture drawn = readPicture( second );
	ASSERT_TRUE( drawn.image() );
	EXPECT_TRUE( colorNear( at( drawn, 0, 0 ), g_red ) );
	EXPECT_TRUE( colorNear( at( drawn, 1.5f, 1.5f ), g_clear ) );
	// The square is 2 units wide and fills 32 pixels each way. A bare outline would cover far
	// fewer than these 1024 pixels, even though it could have the right colour.
	EXPECT_EQ( drawn.coveredPixels(), 32u * 32u );
}

TEST_F( RendererImmediateTest, HostsFrameBufferProgramAndMatricesAreBackAfterTheWorld )
{
	// Stands for a host that draws into its own frame buffer with its own program and matrices.
	// The world has to return to these, not to GL's defaults.
	FrameBufferPtr hostFrameBuffer = new FrameBuffer;
	hostFrameBuffer->setColor( new ColorTexture( 8, 8 ), 0 );
	hostFrameBuffer->validate();
	ShaderPtr hostShader = new Shader( Shader::defaultVertexSource(), Shader::constantFragmentSource() );

	// Neither matrix is the identity, so a world that merely reset the matrices at its end would
	// be found out.
	const M44f hostProjection = M44f().setScale( V3f( 0.5f ) );
	const M44f hostModelView = M44f().setTranslation( V3f( 1, 2, 3 ) );

	FrameBuffer::ScopedBinding hostBinding( *hostFrameBuffer, GL_FRAMEBUFFER );
	GLint previousProgram = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &previousProgram );
	glUseProgram( hostShader->program() );
	glMatrixMode( GL_PROJECTION );
	glPushMatrix();
	glLoadMatrixf( hostProjection.getValue() );
	glMatrixMode( GL_MODELVIEW );
	glPushMatrix();
	glLoadMatrixf( hostModelView.getValue() );

	const GLStateSnapshot before;
	{
		// Destroyed before the comparison, so whatever its destructor does to the state is checked
		// too.
		Renderer renderer;
		addPictureCamera( renderer );
		renderer.worldBegin();
		renderer.attributeBegin();
		addSquare( &renderer, V2f( 0 ), 1.0f );
		renderer.attributeEnd();
		renderer.worldEnd();
	}
	EXPECT_EQ( GLStateSnapshot(), before );
	EXPECT_EQ( Camera::matrix(), hostModelView );
	EXPECT_EQ( Camera::projectionMatrix(), hostProjection );

	// The first pop needs GL_MODELVIEW to be the current matrix mode, as it was before the world.
	// The two pops undo the two pushes above, so the stacks are left at the depth they had.
	glPopMatrix();
	glMatrixMode( GL_PROJECTION );
	glPopMatrix();
	glMatrixMode( GL_MODELVIEW );
	glUseProgram( previousProgram );
}

TEST_F( RendererImmediateTest, CameraInvisibleContentIsSkippedWhileStatesStillApply )
{
	int expansions = 0;
	Picture picture = renderImmediate(
		[&expansions]( Renderer &renderer ) {
			// Invisible content is dropped before any work is done on it: the square is not drawn
			// and the procedural is not even expanded, so expansions stays 0.
			renderer.setAttribute( "gl:visibility:camera", new Vorcel::BoolData( false ) );
			addSquare( &renderer, V2f( -1, 0 ), 0.5f );
			renderer.procedural( procedural( [&expansions]( VorcelScene::Renderer *r ) { ++expansions; addSquare( r, V2f( 1, 0 ), 0.5f ); } ) );
			// Set while camera visibility is still off, yet the square drawn once it is back on
			// must be red.
			colour( &renderer, g_red );
			renderer.setAttribute( "gl:visibility:camera", new Vorcel::BoolData( true ) );
			addSquare( &renderer, V2f( 0, 1 ), 0.5f );
		}
	);
	EXPECT_EQ( expansions, 0 );
	EXPECT_TRUE( colorNear( at( picture, -1, 0 ), g_clear ) );
	EXPECT_TRUE( colorNear( at( picture, 1, 0 ), g_clear ) );
	EXPECT_TRUE( colorNear( at( picture, 0, 1 ), g_red ) );
}

TEST_F( RendererImmediateTest, SetTransformIsReadBackByGetTransform )
{
	Renderer renderer;
	// The camera stands away from the origin, so its position would show up in the result if
	// getTransform() returned the transform mixed with the camera's matrix.
	camera( renderer, V2i( 8, 8 ), Box2f( V2f( -1 ), V2f( 1 ) ), V3f( 1, -2, 7 ) );
	renderer.worldBegin();
	const M44f m = M44f().setAxisAngle( V3f( 1, 1, 0 ).normalized(), 0.7f ) * M44f().setTranslation( V3f( 3, 4, 5 ) );
	renderer.setTransform( m );
	EXPECT_TRUE( renderer.getTransform().equalWithAbsError( m, 1e-5f ) );
	// The new matrix acts before the one already there, which with Imath's row vectors is written
	// scale * m. The translation therefore stays (3, 4, 5); the other order would double it to (6,
	// 8, 10).
	renderer.concatTransform( M44f().setScale( V3f( 2 ) ) );
	EXPECT_TRUE( renderer.getTransform().equalWithAbsError( M44f().setScale( V3f( 2 ) ) * m, 1e-5f ) );
	renderer.worldEnd();
}

TEST_F( RendererImmediateTest, MismatchedOrExtraEndsWarnAndChangeNothing )
{
	CapturedMessages captured;
	Picture picture = renderImmediate(
		[]( Renderer &renderer ) {
			renderer.attributeBegin();
			renderer.concatTransform( M44f().setTranslation( V3f( 1, 0, 0 ) ) );
			colour( &renderer, g_red );
			// Closes nothing: the open block is an attribute block.
			renderer.transformEnd();
			// The attribute block is still open after the mismatched end, so its translation moves
			// this square from (0, 1) to (1, 1) and its colour makes it red.
			addSquare( &renderer, V2f( 0, 1 ), 0.25f );
			renderer.attributeEnd();
			// Past the bottom: neither the world's entry nor a GL matrix may go.
			renderer.attributeEnd();
			renderer.transformEnd();
			// The transform block stays open through the mismatched attributeEnd(), which gives
			// the fourth and last warning. The transformEnd() after that closes it without one.
			renderer.transformBegin();
			renderer.attributeEnd();
			renderer.transformEnd();
			addSquare( &renderer, V2f( 0, -1 ), 0.25f );
		}
	);
	expectMessages( captured.messages(), {
		{ Warning, "ImmediateRendererImplementation::transformEnd", "Bad nesting." },
		{ Warning, "ImmediateRendererImplementation::attributeEnd", "Bad nesting." },
		{ Warning, "ImmediateRendererImplementation::transformEnd", "Bad nesting." },
		{ Warning, "ImmediateRendererImplementation::attributeEnd", "Bad nesting." },
	} );
	// The first square in the block, moved and red; the second after it, back at the origin
	// in the world's white.
	EXPECT_TRUE( colorNear( at( picture, 1, 1 ), g_red ) );
	EXPECT_TRUE( colorNear( at( picture, 0, 1 ), g_clear ) );
	EXPECT_TRUE( colorNear( at( picture, 0, -1 ), Color4f( 1 ) ) );
}

TEST_F( RendererImmediateTest, BlocksLeftOpenAtWorldEndAreClosedWithTheWorld )
{
	Renderer renderer;
	addPictureCamera( renderer );
	const GLStateSnapshot before;
	renderer.worldBegin();
	renderer.attributeBegin();
	renderer.transformBegin();
	renderer.attributeBegin();
	// Three blocks are still open. The world has to unwind them itself, or their matrices and
	// attributes would stay behind in the host's state.
	renderer.worldEnd();
	EXPECT_EQ( GLStateSnapshot(), before );
}

TEST_F( RendererImmediateTest, RendererDestroyedInAnOpenWorldGivesTheHostStateBack )
{
	const GLStateSnapshot before;
	{
		// worldEnd() is not called: the end of this scope destroys the renderer with a world and a
		// block open, and its destructor has to put the state back.
		Renderer renderer;
		addPictureCamera( renderer );
		renderer.worldBegin();
		renderer.attributeBegin();
		addSquare( &renderer, V2f( 0 ), 1.0f );
	}
	EXPECT_EQ( GLStateSnapshot(), before );
}

TEST_F( RendererImmediateTest, WriterExceptionReachesTheCallerWithTheWorldEnded )
{
	TemporaryDirectory directory;
	// The directories in this path are not created, so the writer cannot open the file.
	const std::string unwritable = directory.fileName( "missing/directory/picture.exr" );

	Renderer renderer;
	addPictureCamera( renderer );
	renderer.display( unwritable, "exr", "rgba", Vorcel::CompoundDataMap() );
	const GLStateSnapshot before;
	renderer.worldBegin();
	// The exception passes to the caller, but the world must be closed and the GL state restored
	// by then. A world left open would make the next worldBegin() warn.
	EXPECT_THROW( renderer.worldEnd(), std::exception );
	EXPECT_EQ( GLStateSnapshot(), before );

	// The world is over: the next one begins without a complaint (and fails alike at its end).
	CapturedMessages captured;
	renderer.worldBegin();
	EXPECT_TRUE( captured.messages().empty() );
	// Displays are kept from one world to the next, so the same file fails again without another
	// display() call.
	EXPECT_THROW( renderer.worldEnd(), std::exception );
	EXPECT_EQ( GLStateSnapshot(), before );
}

TEST_F( RendererImmediateTest, FrameBufferThatCannotBeMadeIsReportedAndNothingIsWritten )
{
	TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "huge.exr" );

	GLint maxSize = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &maxSize );

	Renderer renderer;
	// Twice the largest texture width cannot be made: with a limit of 16384, for instance, this
	// asks for 32768 pixels.
	camera( renderer, V2i( maxSize * 2, 4 ), Box2f( V2f( -1 ), V2f( 1 ) ) );
	renderer.display( fileName, "exr", "rgba", Vorcel::CompoundDataMap() );
	const GLStateSnapshot before;
	CapturedMessages captured;
	renderer.worldBegin();
	renderer.worldEnd();
	// The failure is reported once, by worldBegin(). Drawing no picture for the display must not
	// add a second message from worldEnd().
	ASSERT_EQ( captured.messages().size(), 1u );
	EXPECT_EQ( captured.messages()[0].level, Error );
	EXPECT_EQ( captured.messages()[0].context, "Renderer::worldBegin" );
	// rfind() with position 0 can only match at the very start, so this checks the prefix and
	// leaves open what stands in the parentheses.
	EXPECT_EQ( captured.messages()[0].message.rfind( "Unable to make framebuffer (", 0 ), 0u ) << captured.messages()[0].message;
	EXPECT_FALSE( std::filesystem::exists( fileName ) );
	EXPECT_EQ( GLStateSnapshot(), before );
}

TEST_F( RendererImmediateTest, ProceduralsExpandAtOnceOnTheCallingThread )
{
	// Starts as the id of no thread, so the comparison below also fails if the procedural is not
	// run.
	std::thread::id expandedOn;
	Picture picture = renderImmediate(
		[&expandedOn]( Renderer &renderer ) {
			colour( &renderer, g_green );
			// The procedural draws with the colour current at its call, while its own transform
			// moves the square from the origin to x = -1.
			renderer.procedural( procedural( [&expandedOn]( VorcelScene::Renderer *r ) {
				expandedOn = std::this_thread::get_id();
				r->concatTransform( M44f().setTranslation( V3f( -1, 0, 0 ) ) );
				addSquare( r, V2f( 0 ), 0.5f );
			} ) );
		}
	);
	EXPECT_EQ( expandedOn, std::this_thread::get_id() );
	EXPECT_TRUE( colorNear( at( picture, -1, 0 ), g_green ) );
	EXPECT_TRUE( colorNear( at( picture, 1, 0 ), g_clear ) );
}

} // namespace

TEST_F( RendererImmediateTest, ShadersChangedWithinAWorldEachDrawWithTheirOwnAndTheHostsProgramIsBack )
{
	// The world keeps a program current between its draws; a block of another shader draws with its
	// own, and the draws after the block with the world's again. The hostile host's program comes
	// back at the end, which renderImmediate checks.
	Picture picture = renderImmediate( []( Renderer &r ) {
		colour( &r, g_red );
		addSquare( &r, V2f( -1, 0 ), 0.4f );
		r.attributeBegin();
		Vorcel::CompoundDataMap parameters;
		// Writes green whatever the state's colour is, so a green square shows that this source
		// was in use.
		parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = vec4( 0, 1, 0, 1 ); }" );
		r.shader( "surface", "", parameters );
		addSquare( &r, V2f( 0, 0 ), 0.4f );
		r.attributeEnd();
		addSquare( &r, V2f( 1, 0 ), 0.4f );
	} );
	EXPECT_TRUE( colorNear( at( picture, -1, 0 ), g_red ) );
	EXPECT_TRUE( colorNear( at( picture, 0, 0 ), g_green ) );
	EXPECT_TRUE( colorNear( at( picture, 1, 0 ), g_red ) );
	EXPECT_TRUE( colorNear( at( picture, 0, 1 ), g_clear ) );
}

TEST_F( RendererImmediateTest, EveryDrawReadsTheFlagsItsOwnMeshGivesWhateverCameBefore )
{
	// A square of its own vertex colour, green, turns the shader's "vertexCsActive" on for its draw;
	// a plain square must draw in the state's red, with the flag off again. Between the world's
	// calls its program may still hold the flag on: whatever the renderer runs there (states,
	// blocks, procedurals, instances) finds it as each call left it, a value the host set there
	// itself is found, and the program has its value of before the world back at the end.
	const auto greenSquare = []( Renderer &r, const V2f &centre ) {
		// Four corners, 0.4 to each side of the centre, in the order the single face below refers
		// to them.
		VorcelScene::PrimitiveVariableMap primVars = positions( {
			V3f( centre.x - 0.4f, centre.y - 0.4f, 0 ), V3f( centre.x + 0.4f, centre.y - 0.4f, 0 ),
			V3f( centre.x + 0.4f, centre.y + 0.4f, 0 ), V3f( centre.x - 0.4f, centre.y + 0.4f, 0 )
		} );
		// Vertex interpolation needs one colour for each corner, hence four equal values.
		primVars["Cs"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Color3f>( 4, Color3f( 0, 1, 0 ) ) ) );
		r.mesh( new Vorcel::IntVectorData( { 4 } ), new Vorcel::IntVectorData( { 0, 1, 2, 3 } ), "linear", primVars );
	};
	// Returns the current program with the location of its flag. The location belongs to that
	// program alone, so the two have to be used together, and it is -1 if the program has no such
	// active uniform.
	const auto flagOfCurrentProgram = []() {
		GLint program = 0;
		glGetIntegerv( GL_CURRENT_PROGRAM, &program );
		return std::make_pair( GLuint( program ), glGetUniformLocation( GLuint( program ), "vertexCsActive" ) );
	};

	// Filled by the procedural case only. It is declared ahead of the cases because that lambda
	// holds a reference to it.
	std::vector<GLint> flagsSeen;
	struct Case
	{
		const char *between;
		// Called twice in each picture, once before a plain square and once before a green one, so
		// whatever it draws must look the same when drawn again.
		std::function<void( Renderer & )> run;
		// What it draws itself, by point and colour.
		std::vector<std::pair<V2f, Color4f>> drawn;
	};
	const Case cases[] = {
		{ "nothing", []( Renderer & ) {}, {} },
		{ "a state", []( Renderer &r ) { colour( &r, g_red ); }, {} },
		{ "an empty attribute block", []( Renderer &r ) { r.attributeBegin(); r.attributeEnd(); }, {} },
		{ "a block of another shader", []( Renderer &r ) {
			r.attributeBegin();
			Vorcel::CompoundDataMap parameters;
			parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = vec4( 0, 0, 1, 1 ); }" );
			r.shader( "surface", "", parameters );
			addSquare( &r, V2f( -1, -1 ), 0.4f );
			r.attributeEnd();
		}, { { V2f( -1, -1 ), Color4f( 0, 0, 1, 1 ) } } },
		{ "a procedural reading the flag", [&]( Renderer &r ) {
			r.procedural( procedural( [&]( VorcelScene::Renderer * ) {
				const auto flag = flagOfCurrentProgram();
				GLint value = -1;
				glGetUniformiv( flag.first, flag.second, &value );
				flagsSeen.push_back( value );
			} ) );
		}, {} },
		{ "an instance of a plain square", []( Renderer &r ) { r.instance( "plain" ); }, { { V2f( -1, 1 ), g_red } } },
		{ "the host setting the flag off itself", [&]( Renderer & ) {
			// glUniform1i() acts on the current program, so this case depends on the world leaving
			// its program current between calls.
			const auto flag = flagOfCurrentProgram();
			glUniform1i( flag.second, 0 );
		}, {} },
	};

	// The shader that draws where none was given. Its program outlives the worlds, so a flag left
	// on in it would be seen by whoever uses the program next.
	const GLuint defaultProgram = static_cast<const ShaderStateComponent *>(
		State::defaultState()->get( ShaderStateComponent::staticTypeId() )
	)->shaderSetup()->shader()->program();
	const GLint defaultFlag = glGetUniformLocation( defaultProgram, "vertexCsActive" );
	// GL gives -1 for a uniform that is not active, and the flag could then be neither read nor
	// compared.
	ASSERT_GE( defaultFlag, 0 );

	for( const Case &c : cases )
	{
		SCOPED_TRACE( std::string( "between the calls: " ) + c.between );
		GLint flagBefore = -1;
		glGetUniformiv( defaultProgram, defaultFlag, &flagBefore );
		Picture picture = renderImmediate(
			[&]( Renderer &r ) {
				// The step under test comes each time after a green square has turned the flag on.
				// The first time a plain square follows, which needs the flag off; the second time
				// a green one, which needs it on. The last two squares change over once more
				// without a step between them.
				colour( &r, g_red );
				greenSquare( r, V2f( -1, 0 ) );
				c.run( r );
				addSquare( &r, V2f( 1, 0 ), 0.4f );
				greenSquare( r, V2f( 0, 1 ) );
				c.run( r );
				greenSquare( r, V2f( 0, -1 ) );
				addSquare( &r, V2f( 1, 1 ), 0.4f );
				greenSquare( r, V2f( 1, -1 ) );
			},
			[]( Renderer &r ) {
				// Recorded in each case, though only one draws it, so that the cases differ in
				// nothing but the step between the calls.
				r.instanceBegin( "plain", Vorcel::CompoundDataMap() );
				addSquare( &r, V2f( -1, 1 ), 0.4f );
				r.instanceEnd();
			}
		);
		EXPECT_TRUE( colorNear( at( picture, -1, 0 ), g_green ) );
		EXPECT_TRUE( colorNear( at( picture, 1, 0 ), g_red ) );
		EXPECT_TRUE( colorNear( at( picture, 0, 1 ), g_green ) );
		EXPECT_TRUE( colorNear( at( picture, 0, -1 ), g_green ) );
		EXPECT_TRUE( colorNear( at( picture, 1, 1 ), g_red ) );
		EXPECT_TRUE( colorNear( at( picture, 1, -1 ), g_green ) );
		for( const auto &d : c.drawn )
		{
			EXPECT_TRUE( colorNear( at( picture, d.first.x, d.first.y ), d.second ) ) << "at " << d.first;
		}
		// Uniform values are stored in the program object, so a change made during the world would
		// still be visible here.
		GLint flagAfter = -1;
		glGetUniformiv( defaultProgram, defaultFlag, &flagAfter );
		EXPECT_EQ( flagAfter, flagBefore );
		// Each value the procedural read must be 0, although a green square was drawn just before
		// it. For the cases that read nothing, this compares two empty lists.
		EXPECT_EQ( flagsSeen, std::vector<GLint>( flagsSeen.size(), 0 ) );
		flagsSeen.clear();
	}
}
