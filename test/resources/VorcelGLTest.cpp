/*
 * Tests GLSL version parsing, the one-time `init`, and the turning of GL errors into exceptions
 * and messages. The init tests run their bodies in child processes and report through the exit
 * code, since what init does lasts for the life of a process. The exception tests raise a real GL
 * error where one is needed, and check both the text and that no error stays pending.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"

#include "../../src/resources/VorcelGLDetail.h"

#include "VorcelGL/Debug.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/VorcelGL.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// GLU returns unsigned characters, hence the cast. It returns null for a code it does not know,
// and a string cannot be built from null, so pass only codes that GLU has a text for.
std::string gluText( GLenum error )
{
	return reinterpret_cast<const char *>( gluErrorString( error ) );
}

} // namespace

TEST( GLSLVersionTest, VersionStringsParseToMajorTimesHundredPlusMinor )
{
	struct Case { const char *text; int expected; };
	// "4.60 NVIDIA via Cg compiler" gives 4 * 100 + 60 = 460, with the text after the number
	// ignored. A string that does not start with a number gives 0, as does null.
	const Case cases[] = {
		{ "1.20", 120 },
		{ "3.30", 330 },
		{ "4.60 NVIDIA via Cg compiler", 460 },
		{ "4.50 - Build 31.0.101", 450 },
		{ "OpenGL ES GLSL ES 3.20", 0 },
		{ "", 0 },
		{ nullptr, 0 },
	};
	for( const Case &c : cases )
	{
		EXPECT_EQ( Detail::parseGLSLVersion( c.text ), c.expected ) << ( c.text ? c.text : "null" );
	}
}

// Each of these runs in a fresh process of its own (the threadsafe death-test style re-executes
// the binary), so init really is a first call there.
class InitProcessTest : public ::testing::Test
{
	protected :

		void SetUp() override
		{
			// Has to be set before EXPECT_EXIT runs; googletest restores its flags after each
			// test.
			GTEST_FLAG_SET( death_test_style, "threadsafe" );
		}

};

TEST_F( InitProcessTest, WithoutADisplayInitReportsAndLeavesNoContext )
{
	// The child can only answer through its exit code, so all conditions are folded into 0 or 1.
	// Both messages must arrive in this order, and the second is matched only up to its opening
	// bracket.
	EXPECT_EXIT(
		{
			unsetenv( "DISPLAY" );
			CapturedMessages captured;
			init( false );
			const auto messages = captured.messages();
			const bool reported =
				messages.size() == 2 &&
				messages[0].level == Vorcel::Msg::Error && messages[0].context == "VorcelGL::init" &&
				messages[0].message == "Unable to open the X display." &&
				messages[1].context == "VorcelGL::init" &&
				messages[1].message.rfind( "GLEW initialisation failed (", 0 ) == 0;
			std::exit( reported && glslVersion() == 0 && !glGetString( GL_VERSION ) ? 0 : 1 );
		},
		::testing::ExitedWithCode( 0 ), ""
	);
}

TEST_F( InitProcessTest, OnlyTheFirstCallDoesAnything )
{
	// Without a display the first call is sure to leave messages, so a repeated attempt would
	// raise the count. Requiring more than zero keeps the comparison from passing on two empty
	// lists.
	EXPECT_EXIT(
		{
			unsetenv( "DISPLAY" );
			CapturedMessages captured;
			init( false );
			const size_t afterFirst = captured.messages().size();
			init( false );
			init( true );
			std::exit( afterFirst > 0 && captured.messages().size() == afterFirst ? 0 : 1 );
		},
		::testing::ExitedWithCode( 0 ), ""
	);
}

TEST_F( InitProcessTest, InitMakesAHiddenContextAndReadsTheGLSLVersion )
{
	// DISPLAY is left alone here, so this test needs a working X display. The version string is
	// checked for null before it is parsed, and 330 stands for GLSL 3.30.
	EXPECT_EXIT(
		{
			EXPECT_EQ( glslVersion(), 0 );
			CapturedMessages captured;
			init( false );
			const char *version = reinterpret_cast<const char *>( glGetString( GL_SHADING_LANGUAGE_VERSION ) );
			std::exit(
				captured.messages().empty() && version &&
				glslVersion() == Detail::parseGLSLVersion( version ) && glslVersion() >= 330 ? 0 : 1
			);
		},
		::testing::ExitedWithCode( 0 ), ""
	);
}

class ExceptionTest : public GLTest
{
};

TEST_F( ExceptionTest, ThrowIfErrorReturnsWhenNothingIsPending )
{
	EXPECT_NO_THROW( Exception::throwIfError() );
	EXPECT_NO_THROW( Exception::throwIfError( GL_NO_ERROR ) );
}

TEST_F( ExceptionTest, ThrowIfErrorDrainsThePendingErrorIntoOneException )
{
	glEnable( 0xFFFF ); // GL_INVALID_ENUM
	try
	{
		Exception::throwIfError();
		FAIL() << "Expected VorcelGL::Exception";
	}
	catch( const Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), gluText( GL_INVALID_ENUM ) );
	}
	// glGetError clears an error as it returns it, so finding none here shows that throwIfError
	// consumed the pending one.
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}

TEST_F( ExceptionTest, ThrowIfErrorWithACodeUsesGLUsText )
{
	try
	{
		// No GL error is raised here: the text comes from the code passed in. Catching the base
		// class also shows that callers can handle these errors as Vorcel exceptions.
		Exception::throwIfError( GL_OUT_OF_MEMORY );
		FAIL() << "Expected VorcelGL::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), gluText( GL_OUT_OF_MEMORY ) );
	}
}

TEST_F( ExceptionTest, ACodeWithoutAGLUTextReadsUnknownError )
{
	// `gluText` cannot supply the expected string for this code, so the fallback is written out.
	EXPECT_EQ( std::string( Exception( GLenum( 0x1234 ) ).what() ), "Unknown error" );
}

TEST_F( ExceptionTest, DebugPrintErrorsReportsOnceUnderTheFileAndLine )
{
	CapturedMessages captured;

	debugPrintErrors( "Shader", 7 );
	EXPECT_TRUE( captured.messages().empty() );

	glEnable( 0xFFFF );
	debugPrintErrors( "Shader", 7 );
	expectMessages( captured.messages(), { { Vorcel::Msg::Error, "Shader line 7", gluText( GL_INVALID_ENUM ) } } );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}
