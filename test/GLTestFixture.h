#ifndef VORCELGL_TEST_GLTESTFIXTURE_H
#define VORCELGL_TEST_GLTESTFIXTURE_H

#include "VorcelGL/GL.h"

#include "gtest/gtest.h"

#include <array>
#include <ostream>
#include <set>
#include <string>
#include <vector>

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
	// The current-vertex values that drawing sets: the colour, and the texture coordinates of unit 0.
	std::array<GLfloat, 4> currentColor;
	std::array<GLfloat, 4> currentTexCoord;
	// One entry per generic vertex attribute: whether its array is enabled.
	std::vector<GLint> vertexAttribArraysEnabled;

	bool operator==( const GLStateSnapshot &other ) const;
	bool operator!=( const GLStateSnapshot &other ) const { return !( *this == other ); }
};

std::ostream &operator<<( std::ostream &o, const GLStateSnapshot &s );

/// The GL objects alive in the context: every buffer, texture, program, shader, frame buffer,
/// render buffer, query and vertex array name up to a bound that no test reaches, probed with
/// glIsBuffer and its kin (which see most kinds only once they have been bound or begun).
struct GLObjectSnapshot
{
	/// Probes the current context.
	static GLObjectSnapshot probe();

	/// "texture 12", "program 3" ... for each object alive here but not in `earlier`.
	std::vector<std::string> createdSince( const GLObjectSnapshot &earlier ) const;

	/// This snapshot less the programs that the library keeps for the life of the process by design
	/// (its built-in shaders, the primitives' flat-colour and ID programs, the text sprites' ID
	/// program), as the library lists them, and the shaders attached to them.
	GLObjectSnapshot withoutKeptPrograms() const;

	std::set<std::pair<int, GLuint>> objects; // (kind, name)
};

/// Initialises the library once per process on a hidden context of its own. A process that gets no
/// context (the library reports why) is started again a few times, since a shared X server can turn
/// clients away for a moment; without a display, or still without a context, every test of the
/// suite fails. Each test must leave the GL state of `GLStateSnapshot` as it found it and the GL
/// error queue empty, both checked after the test; and no GL object it made may outlive it, checked
/// once the fixture's own members are gone too, after the default conversion cache has let go of
/// what it kept.
/// The library's built-in shaders, made once for the process, are made before the first test, so
/// that only what a test itself leaves behind counts.
class GLTest : public ::testing::Test
{
	protected :

		~GLTest() override;

		static void SetUpTestSuite();

		void SetUp() override;
		void TearDown() override;

		/// Drains and returns the pending GL errors (0 when there were none).
		static GLenum pendingErrorCount();

	private :

		GLStateSnapshot m_stateBefore;
		GLObjectSnapshot m_objectsBefore;
		bool m_checkObjects = false;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_GLTESTFIXTURE_H
