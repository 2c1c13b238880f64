#include "CapturedMessages.h"
#include "RenderTarget.h"
#include "SelectorTestSupport.h"
#include "ShadingTestSupport.h"

#include "VorcelGL/Exception.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class SelectorTest : public SelectorTestBase
{
};

// Left half: 0.2 above, 0.4 below. Right half: 0.1 above, 0.3 below.
const std::vector<Rectangle> g_leftHalf = { { -1, 0, 0, 1, 0.2f }, { -1, -1, 0, 0, 0.4f } };
const std::vector<Rectangle> g_rightHalf = { { 0, 0, 1, 1, 0.1f }, { 0, -1, 1, 0, 0.3f } };

// An ID shader whose output is not at location 0, and which marks what it wrote, so that a hit
// shows both that it was bound and that it was given the current name.
const std::string g_offsetIDFragment =
	"#version 330\n"
	"uniform uint vorcelGLNameIn;\n"
	"layout( location = 0 ) out vec4 colour;\n"
	"layout( location = 1 ) out uint vorcelGLNameOut;\n"
	"void main()\n"
	"{\n"
	"	colour = vec4( 1.0 );\n"
	"	vorcelGLNameOut = vorcelGLNameIn + 1000u;\n"
	"}\n";

const std::string g_noOutputFragment =
	"#version 330\n"
	"uniform uint vorcelGLNameIn;\n"
	"out vec4 colour;\n"
	"void main()\n"
	"{\n"
	"	colour = vec4( float( vorcelGLNameIn ) );\n"
	"}\n";


GLint currentProgram()
{
	GLint program = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &program );
	return program;
}

/// What a selector changes and must give back when its constructor fails.
std::vector<double> passGLState()
{
	std::vector<double> result;
	GLint integers[4] = { 0, 0, 0, 0 };
	for( GLenum query : { GL_VIEWPORT } )
	{
		glGetIntegerv( query, integers );
		result.insert( result.end(), integers, integers + 4 );
	}
	for( GLenum query : { GL_MATRIX_MODE, GL_RENDER_MODE, GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM, GL_ATTRIB_STACK_DEPTH, GL_DRAW_BUFFER0 } )
	{
		glGetIntegerv( query, integers );
		result.push_back( integers[0] );
	}
	GLdouble projection[16];
	glGetDoublev( GL_PROJECTION_MATRIX, projection );
	result.insert( result.end(), projection, projection + 16 );
	GLfloat clearColor[4];
	glGetFloatv( GL_COLOR_CLEAR_VALUE, clearColor );
	result.insert( result.end(), clearColor, clearColor + 4 );
	return result;
}

// A program that captures one float per vertex, for keeping transform feedback active: no
// program can be made current then, so the ID shader cannot be bound once the ID buffer is.
struct TransformFeedback
{
	void begin()
	{
		shader = glCreateShader( GL_VERTEX_SHADER );
		const char *source = "#version 130\nout float captured;\nvoid main()\n{\n\tcaptured = 1.0;\n\tgl_Position = vec4( 0.0 );\n}\n";
		glShaderSource( shader, 1, &source, nullptr );
		glCompileShader( shader );
		program = glCreateProgram();
		glAttachShader( program, shader );
		const char *varying = "captured";
		glTransformFeedbackVaryings( program, 1, &varying, GL_INTERLEAVED_ATTRIBS );
		glLinkProgram( program );
		glGenBuffers( 1, &buffer );
		glBindBuffer( GL_TRANSFORM_FEEDBACK_BUFFER, buffer );
		glBufferData( GL_TRANSFORM_FEEDBACK_BUFFER, 1024, nullptr, GL_STATIC_DRAW );
		glBindBufferBase( GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer );
		glUseProgram( program );
		glBeginTransformFeedback( GL_POINTS );
		ASSERT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
	}

	void end()
	{
		glEndTransformFeedback();
		glUseProgram( 0 );
		glBindBufferBase( GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0 );
		glBindBuffer( GL_TRANSFORM_FEEDBACK_BUFFER, 0 );
		glDeleteBuffers( 1, &buffer );
		glDeleteProgram( program );
		glDeleteShader( shader );
	}

	GLuint shader = 0;
	GLuint program = 0;
	GLuint buffer = 0;
};

} // namespace

//////////////////////////////////////////////////////////////////////////
// Beginning a pass
//////////////////////////////////////////////////////////////////////////

TEST_F( SelectorTest, PickMatrixMapsTheRegionOntoTheViewport )
{
	struct Case
	{
		const char *name;
		GLint viewport[4];
		Imath::Box2f region;
	};

	const Case cases[] = {
		{ "whole viewport", { 0, 0, 32, 32 }, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ) },
		{ "upper-left quarter", { 0, 0, 32, 32 }, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 0.5f ) ) },
		{ "upper-left quarter of an offset viewport", { 8, 4, 16, 24 }, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 0.5f ) ) },
		{ "small region low on the right", { 2, 6, 20, 10 }, Imath::Box2f( Imath::V2f( 0.6f, 0.7f ), Imath::V2f( 0.9f, 0.8f ) ) },
	};

	// Any projection: the pass puts the pick matrix in front of it.
	glMatrixMode( GL_PROJECTION );
	glOrtho( -2, 3, -1, 4, 0.5, 7 );
	glMatrixMode( GL_MODELVIEW );
	Imath::M44d projection;
	glGetDoublev( GL_PROJECTION_MATRIX, projection.getValue() );

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		glViewport( c.viewport[0], c.viewport[1], c.viewport[2], c.viewport[3] );
		glMatrixMode( GL_PROJECTION );
		glLoadMatrixd( projection.getValue() );
		glMatrixMode( GL_MODELVIEW );

		std::vector<HitRecord> hits;
		Imath::M44d pick;
		{
			Selector selector( c.region, Selector::GLSelect, hits );
			pick = selector.postProjectionMatrix();
		}

		// The region's corners (y down, in the viewport scaled to 0 to 1) reach the corners of
		// clip space (y up).
		const Imath::V2f corners[2] = { c.region.min, c.region.max };
		const Imath::V2d expected[2] = { Imath::V2d( -1, 1 ), Imath::V2d( 1, -1 ) };
		for( int i = 0; i < 2; ++i )
		{
			Imath::V3d mapped;
			pick.multVecMatrix( Imath::V3d( 2.0 * corners[i].x - 1.0, 1.0 - 2.0 * corners[i].y, 0 ), mapped );
			EXPECT_NEAR( mapped.x, expected[i].x, 1e-5 );
			EXPECT_NEAR( mapped.y, expected[i].y, 1e-5 );
		}

		Imath::M44d after;
		glGetDoublev( GL_PROJECTION_MATRIX, after.getValue() );
		EXPECT_TRUE( after.equalWithAbsError( projection * pick, 1e-6 ) );
		GLint matrixMode = 0;
		glGetIntegerv( GL_MATRIX_MODE, &matrixMode );
		EXPECT_EQ( matrixMode, GL_MODELVIEW );
	}
}

TEST_F( SelectorTest, AnEmptyRegionLeavesTheProjectionAndStillRunsThePass )
{
	glMatrixMode( GL_PROJECTION );
	glOrtho( -1, 1, -1, 1, -1, 1 );
	glMatrixMode( GL_MODELVIEW );
	Imath::M44d before;
	glGetDoublev( GL_PROJECTION_MATRIX, before.getValue() );

	std::vector<HitRecord> hits;
	{
		Selector selector( Imath::Box2f(), Selector::GLSelect, hits );
		EXPECT_EQ( selector.postProjectionMatrix(), Imath::M44d() );
		Imath::M44d during;
		glGetDoublev( GL_PROJECTION_MATRIX, during.getValue() );
		EXPECT_EQ( during, before );

		selector.loadName( 4 );
		drawFixedFunction( { -0.5f, -0.5f, 0.5f, 0.5f, 0.5f } );
	}
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 4 } ) );
}

TEST_F( SelectorTest, ASecondSelectorThrowsAndTheFirstKeepsWorking )
{
	std::vector<HitRecord> hits;
	std::vector<HitRecord> otherHits;
	IDRectangles rectangles( g_leftHalf );
	{
		Selector first( wholeRegion(), Selector::IDRender, hits );
		const std::vector<double> before = passGLState();
		EXPECT_EQ(
			thrownText<Vorcel::Exception>( [&] { Selector second( wholeRegion(), Selector::GLSelect, otherHits ); } ),
			"Another Selector is already active"
		);
		EXPECT_EQ( Selector::currentSelector(), &first );
		EXPECT_EQ( passGLState(), before );

		first.loadName( 8 );
		Shader::Setup::ScopedBinding binding( rectangles.setup() );
		rectangles.draw( 0 );
	}
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 8 } ) );
}

TEST_F( SelectorTest, AConstructorThatFailsLeavesNoSelectorAndGLAsItFoundIt )
{
	struct Case
	{
		const char *name;
		Selector::Mode mode;
		// Makes the constructor fail; `end` undoes it afterwards.
		std::function<void ( TransformFeedback & )> provoke;
		std::function<void ( TransformFeedback & )> end;
		GLenum error;
	};

	const Case cases[] = {
		{
			"a GL error pending from earlier work", Selector::GLSelect,
			[]( TransformFeedback & ) { glEnable( 0xFFFF ); },
			[]( TransformFeedback & ) {},
			GL_INVALID_ENUM
		},
		{
			"an ID shader that cannot be bound after the ID buffer was set up", Selector::IDRender,
			[]( TransformFeedback &t ) { t.begin(); },
			[]( TransformFeedback &t ) { t.end(); },
			GL_INVALID_OPERATION
		},
	};

	// Made before any of the cases keeps GL busy.
	Selector::defaultIDShader();
	RenderTarget target( 32 );
	IDRectangles rectangles( g_leftHalf );

	target.draw( [&] {
		for( const Case &c : cases )
		{
			SCOPED_TRACE( c.name );
			glMatrixMode( GL_PROJECTION );
			glLoadIdentity();
			glOrtho( -1, 1, -1, 1, -1, 1 );
			glMatrixMode( GL_MODELVIEW );

			TransformFeedback transformFeedback;
			c.provoke( transformFeedback );
			const std::vector<double> before = passGLState();

			std::vector<HitRecord> hits = { HitRecord( 0, 0, 99 ) };
			EXPECT_EQ(
				thrownText<VorcelGL::Exception>( [&] { Selector selector( wholeRegion(), c.mode, hits ); } ),
				reinterpret_cast<const char *>( gluErrorString( c.error ) )
			);
			EXPECT_EQ( Selector::currentSelector(), nullptr );
			EXPECT_EQ( passGLState(), before );
			EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
			EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 99 } ) );
			c.end( transformFeedback );

			// And the next pass runs.
			hits.clear();
			{
				Selector selector( wholeRegion(), Selector::IDRender, hits );
				selector.loadName( 3 );
				Shader::Setup::ScopedBinding binding( rectangles.setup() );
				rectangles.draw( 0 );
			}
			EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 3 } ) );
		}
	} );
}

TEST_F( SelectorTest, AnIDRenderSetUpThatFailsPartWayGivesTheHostsWriteStateBack )
{
	// Before the ID pass binds its ID shader it has opened every draw buffer's colour masks, turned
	// the scissor test and the logic op off and cleared its target with depth writes on. Transform
	// feedback makes the binding fail, before the pass's own attribute push is made: every one of
	// those settings must be the host's again all the same.
	const auto writeState = [] {
		std::vector<double> result;
		GLint numDrawBuffers = 0;
		glGetIntegerv( GL_MAX_DRAW_BUFFERS, &numDrawBuffers );
		for( GLint i = 0; i < numDrawBuffers; ++i )
		{
			GLboolean mask[4];
			glGetBooleani_v( GL_COLOR_WRITEMASK, GLuint( i ), mask );
			result.insert( result.end(), mask, mask + 4 );
		}
		for( GLenum capability : { GL_SCISSOR_TEST, GL_COLOR_LOGIC_OP } )
		{
			result.push_back( glIsEnabled( capability ) );
		}
		GLint integers[4] = { 0, 0, 0, 0 };
		glGetIntegerv( GL_SCISSOR_BOX, integers );
		result.insert( result.end(), integers, integers + 4 );
		for( GLenum query : { GL_LOGIC_OP_MODE, GL_DEPTH_WRITEMASK } )
		{
			glGetIntegerv( query, integers );
			result.push_back( integers[0] );
		}
		GLdouble clearDepth = 0;
		glGetDoublev( GL_DEPTH_CLEAR_VALUE, &clearDepth );
		result.push_back( clearDepth );
		return result;
	};

	Selector::defaultIDShader();
	RenderTarget target( 32 );
	target.draw( [&] {
		glEnable( GL_SCISSOR_TEST );
		glScissor( 1, 2, 3, 4 );
		glEnable( GL_COLOR_LOGIC_OP );
		glLogicOp( GL_INVERT );
		glColorMaski( 0, GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE );
		glColorMaski( 1, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE );
		glDepthMask( GL_FALSE );
		glClearDepth( 0.25 );
		const std::vector<double> before = writeState();

		TransformFeedback transformFeedback;
		transformFeedback.begin();
		std::vector<HitRecord> hits;
		EXPECT_EQ(
			thrownText<VorcelGL::Exception>( [&] { Selector selector( wholeRegion(), Selector::IDRender, hits ); } ),
			reinterpret_cast<const char *>( gluErrorString( GL_INVALID_OPERATION ) )
		);
		transformFeedback.end();

		EXPECT_EQ( Selector::currentSelector(), nullptr );
		EXPECT_EQ( writeState(), before );
	} );
}

TEST_F( SelectorTest, LoadNameWithoutAnArgumentCountsFromOneOnEachSelector )
{
	for( int pass = 0; pass < 2; ++pass )
	{
		std::vector<HitRecord> hits;
		Selector selector( wholeRegion(), Selector::GLSelect, hits );
		selector.loadName( 40 );
		EXPECT_EQ( selector.loadName(), 1u );
		EXPECT_EQ( selector.loadName(), 2u );
		EXPECT_EQ( selector.loadName(), 3u );
	}
}

//////////////////////////////////////////////////////////////////////////
// IDRender
//////////////////////////////////////////////////////////////////////////

TEST_F( SelectorTest, IDRenderReplacesTheHitsWithTheNearestNamesAndTheirDepthRanges )
{
	struct Drawing
	{
		GLuint name;
		std::vector<Rectangle> rectangles;
	};

	struct Case
	{
		const char *name;
		std::vector<Drawing> drawings;
		std::vector<ExpectedHit> expected;
	};

	const Case cases[] = {
		{ "nothing drawn", {}, {} },
		{
			// Drawn in the opposite order to their GL names.
			"two names side by side", { { 7, g_leftHalf }, { 3, g_rightHalf } },
			{ { 3, 0.1f, 0.3f }, { 7, 0.2f, 0.4f } }
		},
		{
			// Only names nearest in some pixel are hit: the depth test stays as the state set it.
			"a name hidden behind another", { { 5, { { -1, -1, 1, 1, 0.5f } } }, { 6, { { -0.5f, -0.5f, 0.5f, 0.5f, 0.7f } } } },
			{ { 5, 0.5f, 0.5f } }
		},
	};

	GLint viewport[4];
	glGetIntegerv( GL_VIEWPORT, viewport );

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		std::vector<std::unique_ptr<IDRectangles>> drawings;
		for( const Drawing &d : c.drawings )
		{
			drawings.emplace_back( new IDRectangles( d.rectangles ) );
		}

		std::vector<HitRecord> hits = { HitRecord( 0.0f, 1.0f, 12345 ) };
		{
			Selector selector( wholeRegion(), Selector::IDRender, hits );
			EXPECT_EQ( selector.mode(), Selector::IDRender );
			for( size_t i = 0; i < c.drawings.size(); ++i )
			{
				selector.loadName( c.drawings[i].name );
				Shader::Setup::ScopedBinding binding( drawings[i]->setup() );
				for( size_t r = 0; r < c.drawings[i].rectangles.size(); ++r )
				{
					drawings[i]->draw( r );
				}
			}
		}
		expectHits( hits, c.expected );

		GLint viewportAfter[4];
		glGetIntegerv( GL_VIEWPORT, viewportAfter );
		EXPECT_EQ( std::vector<GLint>( viewportAfter, viewportAfter + 4 ), std::vector<GLint>( viewport, viewport + 4 ) );
	}
}

TEST_F( SelectorTest, IDRenderClearsItsTargetsWhateverTheHostsMasksAndScissorBox )
{
	// A host drawing without depth writes, inside a scissor box that covers only the upper half of
	// the ID buffer, and with a clear depth that every fragment would fail against.
	glDepthMask( GL_FALSE );
	glEnable( GL_SCISSOR_TEST );
	glScissor( 0, 64, 128, 64 );
	glClearDepth( 0.0 );

	IDRectangles rectangles( { { -1, -1, 1, 1, 0.5f } } );
	std::vector<HitRecord> hits;
	{
		Selector selector( wholeRegion(), Selector::IDRender, hits );
		selector.loadName( 4 );
		Shader::Setup::ScopedBinding binding( rectangles.setup() );
		rectangles.draw( 0 );
	}
	// Drawn without depth writes, the pixels keep the depth the whole buffer was cleared to.
	expectHits( hits, { { 4, 1.0f, 1.0f } } );
}

TEST_F( SelectorTest, IDRenderAndOcclusionQueryPickTheWholeRegionWhateverTheHostsScissorMaskStencilAndLogicOp )
{
	// A host picking in a scissored panel, or with colour writes partly off, a stencil test or a
	// logic op left on, must find what the other modes find: both passes map the region onto a
	// whole viewport, the ID buffer's or the host's, which the host's settings for its own view do
	// not fit. The rectangle lies wholly outside the scissor box, so nothing of it would reach the
	// ID buffer or pass a query if the box clipped the pass.
	struct Case
	{
		const char *name;
		std::function<void()> hostState;
	};

	const Case cases[] = {
		{ "scissor box elsewhere", [] { glEnable( GL_SCISSOR_TEST ); glScissor( 0, 0, 2, 2 ); } },
		{ "empty scissor box", [] { glEnable( GL_SCISSOR_TEST ); glScissor( 0, 0, 0, 0 ); } },
		{ "red writes off", [] { glColorMask( GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE ); } },
		{ "all colour writes off", [] { glColorMask( GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE ); } },
		{ "logic op clear", [] { glEnable( GL_COLOR_LOGIC_OP ); glLogicOp( GL_CLEAR ); } },
		{ "logic op invert", [] { glEnable( GL_COLOR_LOGIC_OP ); glLogicOp( GL_INVERT ); } },
		{ "stencil test passing nothing", [] { glEnable( GL_STENCIL_TEST ); glStencilFunc( GL_NEVER, 0, ~0u ); } },
		{ "stencil test passing only what the stencil marks", [] { glEnable( GL_STENCIL_TEST ); glStencilFunc( GL_EQUAL, 1, ~0u ); } },
	};

	// A target with a stencil buffer, as a host's window has: a stencil test acts only there. The
	// ID pass keeps the host's depth test, which writes the depths it records.
	RenderTarget target( 32, Imath::M44f(), RenderTarget::DepthTested );
	const Rectangle rightHalf = { 0, -1, 1, 1, 0.5f };
	IDRectangles rectangles( { rightHalf } );
	for( const Case &c : cases )
	{
		for( Selector::Mode mode : { Selector::IDRender, Selector::OcclusionQuery } )
		{
			SCOPED_TRACE( std::string( c.name ) + ( mode == Selector::IDRender ? ", IDRender" : ", OcclusionQuery" ) );
			std::vector<HitRecord> hits;
			target.draw( [&] {
				c.hostState();

				GLboolean masksBefore[4];
				glGetBooleanv( GL_COLOR_WRITEMASK, masksBefore );
				GLint scissorBefore[4];
				glGetIntegerv( GL_SCISSOR_BOX, scissorBefore );
				const GLboolean scissorTestBefore = glIsEnabled( GL_SCISSOR_TEST );
				const GLboolean logicOpBefore = glIsEnabled( GL_COLOR_LOGIC_OP );
				const GLboolean stencilTestBefore = glIsEnabled( GL_STENCIL_TEST );

				{
					Selector selector( wholeRegion(), mode, hits );
					if( mode == Selector::IDRender )
					{
						selector.loadName( 8 );
						Shader::Setup::ScopedBinding binding( rectangles.setup() );
						rectangles.draw( 0 );
					}
					else
					{
						// As a scene draws, under the pass's base state, which turns depth testing off.
						selector.baseState()->bind();
						selector.loadName( 8 );
						drawFixedFunction( rightHalf );
					}
				}

				// And the host's settings are its own again.
				GLboolean masksAfter[4];
				glGetBooleanv( GL_COLOR_WRITEMASK, masksAfter );
				GLint scissorAfter[4];
				glGetIntegerv( GL_SCISSOR_BOX, scissorAfter );
				EXPECT_EQ( std::vector<GLboolean>( masksAfter, masksAfter + 4 ), std::vector<GLboolean>( masksBefore, masksBefore + 4 ) );
				EXPECT_EQ( std::vector<GLint>( scissorAfter, scissorAfter + 4 ), std::vector<GLint>( scissorBefore, scissorBefore + 4 ) );
				EXPECT_EQ( glIsEnabled( GL_SCISSOR_TEST ), scissorTestBefore );
				EXPECT_EQ( glIsEnabled( GL_COLOR_LOGIC_OP ), logicOpBefore );
				EXPECT_EQ( glIsEnabled( GL_STENCIL_TEST ), stencilTestBefore );
			} );
			// ID rendering records the depth drawn at; a query has no depth to give.
			const float depth = mode == Selector::IDRender ? 0.5f : 0.0f;
			expectHits( hits, { { 8, depth, depth } } );
		}
	}
}

TEST_F( SelectorTest, IDRenderBindsTheShadersOfSetUpsAsIDShaders )
{
	// Three rectangles stacked top to bottom in the left half, and one in the right half.
	ConstShaderPtr offsetIDShader = new Shader( "", g_offsetIDFragment );
	IDRectangles offset( { { -1, 0.5f, 0, 1, 0.5f }, { -1, 0, 0, 0.5f, 0.5f }, { -1, -0.5f, 0, 0, 0.5f } }, offsetIDShader.get() );
	IDRectangles plain( { { 0, -1, 1, 1, 0.5f } } );

	std::vector<HitRecord> hits;
	{
		Selector selector( wholeRegion(), Selector::IDRender, hits );
		const GLint defaultProgram = Selector::defaultIDShader()->program();
		EXPECT_EQ( currentProgram(), defaultProgram );

		// Unmatched pops must not take the selector's own ID shader away.
		selector.popIDShader();
		selector.popIDShader();

		// The name loaded before the binding reaches the shader bound by it, and so does one
		// loaded while it is bound.
		selector.loadName( 5 );
		{
			Shader::Setup::ScopedBinding binding( offset.setup() );
			EXPECT_EQ( currentProgram(), GLint( offsetIDShader->program() ) );
			offset.draw( 0 );
			selector.loadName( 7 );
			offset.draw( 1 );
		}
		EXPECT_EQ( currentProgram(), defaultProgram );

		// Binding the same shader again binds it again: it is no longer the current ID shader.
		selector.loadName( 9 );
		{
			Shader::Setup::ScopedBinding binding( offset.setup() );
			offset.draw( 2 );
		}

		selector.loadName( 6 );
		Shader::Setup::ScopedBinding binding( plain.setup() );
		plain.draw( 0 );
	}
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 6, 1005, 1007, 1009 } ) );
}

TEST_F( SelectorTest, ABindingPopsOnlyFromThePassItPushedTo )
{
	// A binding pops the ID shader it pushed only while its own pass is active: not when it was
	// made outside any pass, nor once its pass has ended and a later selector (here at the very
	// same address) is under way. A wrong pop would take the outer binding's shader back while
	// the inner one draws, marking what it writes.
	ConstShaderPtr offsetIDShader = new Shader( "", g_offsetIDFragment );
	Shader::SetupPtr offsetOnly = new Shader::Setup( offsetIDShader );
	IDRectangles plain( { { -1, -1, 1, 1, 0.5f } } );

	// The binding made before the pass ends inside it, outlived by the selector; the others outlive
	// the selector of their own time.
	enum class Earlier
	{
		NoPass,
		IDRenderPass,
		GLSelectPass
	};
	struct Case
	{
		const char *name;
		Earlier earlier;
	};
	const Case cases[] = {
		{ "a binding made before any pass", Earlier::NoPass },
		{ "a binding pushed to a pass that has ended", Earlier::IDRenderPass },
		{ "a binding made in a GL selection pass that has ended", Earlier::GLSelectPass },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		std::vector<HitRecord> earlierHits;
		std::vector<HitRecord> hits;
		std::optional<Selector> selector;
		std::unique_ptr<Shader::Setup::ScopedBinding> stale;
		// Every way the binding puts the default ID shader's program back when it ends, as the
		// inner binding below needs.
		switch( c.earlier )
		{
			case Earlier::IDRenderPass :
				selector.emplace( wholeRegion(), Selector::IDRender, earlierHits );
				stale.reset( new Shader::Setup::ScopedBinding( *offsetOnly ) );
				selector.reset();
				break;
			case Earlier::GLSelectPass :
				// GL selection renders no IDs, so the binding hands its shader to no one.
				selector.emplace( wholeRegion(), Selector::GLSelect, earlierHits );
				glUseProgram( Selector::defaultIDShader()->program() );
				stale.reset( new Shader::Setup::ScopedBinding( *offsetOnly ) );
				glUseProgram( 0 );
				selector.reset();
				break;
			case Earlier::NoPass :
				glUseProgram( Selector::defaultIDShader()->program() );
				stale.reset( new Shader::Setup::ScopedBinding( *offsetOnly ) );
				glUseProgram( 0 );
				break;
		}

		selector.emplace( wholeRegion(), Selector::IDRender, hits );
		{
			Shader::Setup::ScopedBinding outer( *offsetOnly );
			Shader::Setup::ScopedBinding inner( plain.setup() );
			stale.reset();
			selector->loadName( 4 );
			plain.draw( 0 );
		}
		selector.reset();
		EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 4 } ) );
	}
}

TEST_F( SelectorTest, ABindingThatFailsPartWayDisablesTheArraysItEnabled )
{
	// A set-up enables its arrays before it hands its shader to the pass, which refuses one without
	// the name uniform: the binding then fails with its arrays enabled, and must disable them again
	// (and give their divisors back) as its destructor would, leaving the host's own array alone.
	const std::string vertex =
		"#version 330 compatibility\n"
		"in vec3 vertexP;\n"
		"in vec3 vertexN;\n"
		"in vec2 vertexuv;\n"
		"void main() { gl_Position = vec4( vertexP + vertexN + vec3( vertexuv, 0.0 ), 1.0 ); }\n";
	const std::string fragment =
		"#version 330\n"
		"out vec4 colour;\n"
		"void main() { colour = vec4( 1.0 ); }\n";
	ConstShaderPtr shader = new Shader( vertex, fragment );
	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addVertexAttribute( "vertexP", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 0 ) ) ) );
	setup->addVertexAttribute( "vertexN", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 1, Imath::V3f( 0 ) ) ), 1 );
	setup->addVertexAttribute( "vertexuv", new Vorcel::V2fVectorData( std::vector<Imath::V2f>( 3, Imath::V2f( 0 ) ) ) );

	std::vector<GLuint> locations;
	for( const char *name : { "vertexP", "vertexN", "vertexuv" } )
	{
		ASSERT_NE( shader->vertexAttribute( name ), nullptr ) << name;
		locations.push_back( GLuint( shader->vertexAttribute( name )->location ) );
	}
	const auto attribute = []( GLuint location, GLenum query ) {
		GLint value = -1;
		glGetVertexAttribiv( location, query, &value );
		return value;
	};

	GLint maxAttributes = 0;
	glGetIntegerv( GL_MAX_VERTEX_ATTRIBS, &maxAttributes );
	const GLuint hostLocation = GLuint( maxAttributes - 1 );
	ASSERT_EQ( std::count( locations.begin(), locations.end(), hostLocation ), 0 );
	glEnableVertexAttribArray( hostLocation );

	std::vector<HitRecord> hits;
	{
		Selector selector( wholeRegion(), Selector::IDRender, hits );
		const GLint defaultProgram = currentProgram();
		EXPECT_EQ(
			thrownText<Vorcel::Exception>( [&] { Shader::Setup::ScopedBinding binding( *setup ); } ),
			"ID shader does not have an vorcelGLNameIn parameter"
		);
		EXPECT_EQ( currentProgram(), defaultProgram );
		for( GLuint location : locations )
		{
			EXPECT_EQ( attribute( location, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), GL_FALSE ) << "location " << location;
			EXPECT_EQ( attribute( location, GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), 0 ) << "location " << location;
		}
		EXPECT_EQ( attribute( hostLocation, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), GL_TRUE );
	}
	glDisableVertexAttribArray( hostLocation );
	EXPECT_TRUE( hits.empty() );
}

TEST_F( SelectorTest, IDShadersWithoutTheNameUniformOrOutputAreRefused )
{
	struct Case
	{
		const char *name;
		std::function<const Shader *()> shader;
		std::string expected;
	};

	ConstShaderPtr noOutput = new Shader( "", g_noOutputFragment );
	const Case cases[] = {
		{ "without the uniform", [] { return Shader::constant(); }, "ID shader does not have an vorcelGLNameIn parameter" },
		{ "without the output", [&noOutput] { return noOutput.get(); }, "ID shader does not have an vorcelGLNameOut output" },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		const Shader *shader = c.shader();
		IDRectangles refused( { { -1, -1, 0, 1, 0.5f } }, shader );
		IDRectangles plain( { { 0, -1, 1, 1, 0.5f } } );

		std::vector<HitRecord> hits;
		{
			Selector selector( wholeRegion(), Selector::IDRender, hits );
			const GLint defaultProgram = Selector::defaultIDShader()->program();

			EXPECT_EQ( thrownText<Vorcel::Exception>( [&] { Shader::Setup::ScopedBinding binding( refused.setup() ); } ), c.expected );
			EXPECT_EQ( currentProgram(), defaultProgram );

			// Not pushed, so there is nothing to pop.
			EXPECT_EQ( thrownText<Vorcel::Exception>( [&] { selector.pushIDShader( shader ); } ), c.expected );
			selector.popIDShader();
			EXPECT_EQ( currentProgram(), defaultProgram );

			selector.loadName( 2 );
			Shader::Setup::ScopedBinding binding( plain.setup() );
			plain.draw( 0 );
		}
		EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 2 } ) );
	}
}

//////////////////////////////////////////////////////////////////////////
// GLSelect
//////////////////////////////////////////////////////////////////////////

TEST_F( SelectorTest, GLSelectAppendsARecordPerNameDrawn )
{
	std::vector<HitRecord> hits = { HitRecord( 0.0f, 1.0f, 12345 ) };
	{
		Selector selector( wholeRegion(), Selector::GLSelect, hits );
		// Drawn before any name is loaded: recorded under 0.
		drawFixedFunction( { -1, -1, 1, 1, 0.75f } );
		selector.loadName( 5 );
		drawFixedFunction( { -1, -1, 1, 1, 0.25f } );
		drawFixedFunction( { -1, -1, 1, 1, 0.5f } );
		selector.loadName( 9 );
		drawFixedFunction( { -1, -1, 1, 1, 0.125f } );
		// Outside the region: no record.
		selector.loadName( 11 );
		drawFixedFunction( { 2, 2, 3, 3, 0.5f } );
	}
	expectHits( hits, { { 12345, 0.0f, 1.0f }, { 0, 0.75f, 0.75f }, { 5, 0.25f, 0.5f }, { 9, 0.125f, 0.125f } }, 1e-5f );
}

TEST_F( SelectorTest, GLSelectReportsRecordsWithOtherThanOneNameAndReadsOn )
{
	CapturedMessages messages;
	std::vector<HitRecord> hits;
	{
		Selector selector( wholeRegion(), Selector::GLSelect, hits );
		selector.loadName( 1 );
		drawFixedFunction( { -1, -1, 1, 1, 0.5f } );
		// A host that pushes onto the name stack itself makes a record of two names.
		glPushName( 99 );
		drawFixedFunction( { -1, -1, 1, 1, 0.5f } );
		glPopName();
		selector.loadName( 2 );
		drawFixedFunction( { -1, -1, 1, 1, 0.5f } );
	}
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 1, 2 } ) );

	expectMessages( messages.messages(), { { Vorcel::Msg::Error, "VorcelGL::Selector::end", "HitRecord supports only one name - found 2." } } );
}

TEST_F( SelectorTest, GLSelectOverflowWarnsAndKeepsTheWholeRecordsThatFit )
{
	CapturedMessages messages;
	std::vector<HitRecord> hits;
	{
		Selector selector( wholeRegion(), Selector::GLSelect, hits );
		for( int i = 0; i < 6000; ++i )
		{
			selector.loadName();
			drawFixedFunction( { -0.1f, -0.1f, 0.1f, 0.1f, 0.5f } );
		}
	}

	expectMessages( messages.messages(), { { Vorcel::Msg::Warning, "VorcelGL::Selector::end", "Selection buffer overflow." } } );

	// 20000 words hold 5000 records of one name.
	ASSERT_EQ( hits.size(), 5000u );
	for( size_t i = 0; i < hits.size(); ++i )
	{
		ASSERT_EQ( hits[i].name, GLuint( i + 1 ) );
		ASSERT_NEAR( hits[i].depthMin, 0.5f, 1e-5f );
	}
}

TEST( HitRecordTest, ReadsOneSelectionRecord )
{
	struct Case
	{
		std::vector<GLuint> record;
		float depthMin;
		float depthMax;
		GLuint name;
	};

	// Depths are scaled by 2^-32, not divided by 2^32 - 1.
	const Case cases[] = {
		{ { 1, 0, 2147483648u, 17 }, 0.0f, 0.5f, 17 },
		{ { 1, 1073741824u, 4294967295u, 0 }, 0.25f, 1.0f, 0 },
	};
	for( const Case &c : cases )
	{
		const HitRecord hit( c.record.data() );
		EXPECT_EQ( hit.depthMin, c.depthMin );
		EXPECT_EQ( hit.depthMax, c.depthMax );
		EXPECT_EQ( hit.name, c.name );
		EXPECT_EQ( hit.offsetToNext(), 4u );
	}
}

TEST( HitRecordTest, RecordsWithOtherThanOneNameThrow )
{
	// Exactly as long as each record, so that reading a word too many would read past it.
	const std::vector<std::vector<GLuint>> records = { { 0, 5, 6 }, { 2, 5, 6, 7, 8 } };
	const char *expected[] = { "HitRecord supports only one name - found 0.", "HitRecord supports only one name - found 2." };
	for( size_t i = 0; i < records.size(); ++i )
	{
		EXPECT_EQ( thrownText<Vorcel::Exception>( [&] { HitRecord hit( records[i].data() ); } ), expected[i] );
	}
}

TEST( HitRecordTest, SortingPutsTheNearestFirst )
{
	std::vector<HitRecord> hits = { HitRecord( 0.5f, 0.6f, 1 ), HitRecord( 0.25f, 0.9f, 2 ), HitRecord( 0.75f, 0.8f, 3 ) };
	std::sort( hits.begin(), hits.end() );
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { 2, 1, 3 } ) );
}

//////////////////////////////////////////////////////////////////////////
// OcclusionQuery
//////////////////////////////////////////////////////////////////////////

TEST_F( SelectorTest, OcclusionQueryRecordsEveryNameThatPassedSamplesWithDepthTestingForcedOff )
{
	RenderTarget target( 32, Imath::M44f() );
	std::vector<HitRecord> hits = { HitRecord( 0.0f, 1.0f, 12345 ) };
	target.draw( [&] {
		Selector selector( wholeRegion(), Selector::OcclusionQuery, hits );

		// No state bound during the pass turns depth testing back on.
		selector.baseState()->bind();
		State depthTestOn( false );
		depthTestOn.add( new DepthTestStateComponent( true ) );
		State::ScopedBinding binding( depthTestOn, *selector.baseState() );
		EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );

		selector.loadName( 1 );
		drawFixedFunction( { -1, -1, 1, 1, 0.2f } );
		// Outside the view: no sample passes.
		selector.loadName( 2 );
		drawFixedFunction( { 2, 2, 3, 3, 0.5f } );
		// Behind name 1, yet recorded.
		selector.loadName( 3 );
		drawFixedFunction( { -0.5f, -0.5f, 0.5f, 0.5f, 0.8f } );
		// A name loaded again gets a query, and a record, of its own.
		selector.loadName( 1 );
		drawFixedFunction( { -1, -1, 1, 1, 0.2f } );
	} );
	expectHits( hits, { { 12345, 0.0f, 1.0f }, { 1, 0, 0 }, { 3, 0, 0 }, { 1, 0, 0 } } );
}
