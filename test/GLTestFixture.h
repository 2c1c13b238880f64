#ifndef VORCELGL_TEST_GLTESTFIXTURE_H
#define VORCELGL_TEST_GLTESTFIXTURE_H

#include "VorcelGL/GL.h"

#include "gtest/gtest.h"

#include <ostream>

namespace VorcelGLTest
{

/// The GL state that library calls must leave as they found it.
struct GLStateSnapshot
{
	GLStateSnapshot(); // reads the current state

	GLint arrayBuffer;
	GLint elementArrayBuffer;
	GLint pixelPackBuffer;
	GLint pixelUnpackBuffer;
	GLint texture2D;
	GLint activeTexture;
	GLint drawFrameBuffer;
	GLint readFrameBuffer;
	GLint program;
	GLint attribStackDepth;
	GLint clientAttribStackDepth;
	GLint modelViewStackDepth;
	GLint projectionStackDepth;
	GLint matrixMode;
	GLint renderMode;
	GLint packAlignment;
	GLint packRowLength;

	bool operator==( const GLStateSnapshot &other ) const;
	bool operator!=( const GLStateSnapshot &other ) const { return !( *this == other ); }
};

std::ostream &operator<<( std::ostream &o, const GLStateSnapshot &s );

/// Initialises the library once per process on a hidden context of its own. Without a display or a
/// context every test of the suite fails. Each test must leave the GL state of `GLStateSnapshot` as
/// it found it and the GL error queue empty; both are checked after the test.
class GLTest : public ::testing::Test
{
	protected :

		static void SetUpTestSuite();

		void SetUp() override;
		void TearDown() override;

		/// Drains and returns the pending GL errors (0 when there were none).
		static GLenum pendingErrorCount();

	private :

		GLStateSnapshot m_stateBefore;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_GLTESTFIXTURE_H
