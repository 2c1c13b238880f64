/*
 * Checks that each GL test leaves the context as it found it. The suite set-up initialises GL once
 * per process, SetUp takes a snapshot of selected GL state, and TearDown compares a fresh one with
 * it and looks for leftover errors.
 */
#include "GLTestFixture.h"

#include "VorcelGL/VorcelGL.h"

#include <cstdlib>

using namespace VorcelGLTest;

namespace
{

GLint integer( GLenum query )
{
	// Starts at zero because a query that GL rejects leaves the variable unwritten.
	GLint value = 0;
	glGetIntegerv( query, &value );
	return value;
}

bool g_haveContext = false;

} // namespace

// The 2-D texture binding is that of the active unit alone. A field added here also belongs in the
// comparison and the printing below.
GLStateSnapshot::GLStateSnapshot()
	:	arrayBuffer( integer( GL_ARRAY_BUFFER_BINDING ) ),
		elementArrayBuffer( integer( GL_ELEMENT_ARRAY_BUFFER_BINDING ) ),
		pixelPackBuffer( integer( GL_PIXEL_PACK_BUFFER_BINDING ) ),
		pixelUnpackBuffer( integer( GL_PIXEL_UNPACK_BUFFER_BINDING ) ),
		texture2D( integer( GL_TEXTURE_BINDING_2D ) ),
		activeTexture( integer( GL_ACTIVE_TEXTURE ) ),
		drawFrameBuffer( integer( GL_DRAW_FRAMEBUFFER_BINDING ) ),
		readFrameBuffer( integer( GL_READ_FRAMEBUFFER_BINDING ) ),
		program( integer( GL_CURRENT_PROGRAM ) ),
		attribStackDepth( integer( GL_ATTRIB_STACK_DEPTH ) ),
		clientAttribStackDepth( integer( GL_CLIENT_ATTRIB_STACK_DEPTH ) ),
		modelViewStackDepth( integer( GL_MODELVIEW_STACK_DEPTH ) ),
		projectionStackDepth( integer( GL_PROJECTION_STACK_DEPTH ) ),
		matrixMode( integer( GL_MATRIX_MODE ) ),
		renderMode( integer( GL_RENDER_MODE ) ),
		packAlignment( integer( GL_PACK_ALIGNMENT ) ),
		packRowLength( integer( GL_PACK_ROW_LENGTH ) )
{
}

bool GLStateSnapshot::operator==( const GLStateSnapshot &o ) const
{
	return
		arrayBuffer == o.arrayBuffer && elementArrayBuffer == o.elementArrayBuffer &&
		pixelPackBuffer == o.pixelPackBuffer && pixelUnpackBuffer == o.pixelUnpackBuffer &&
		texture2D == o.texture2D && activeTexture == o.activeTexture &&
		drawFrameBuffer == o.drawFrameBuffer && readFrameBuffer == o.readFrameBuffer &&
		program == o.program &&
		attribStackDepth == o.attribStackDepth && clientAttribStackDepth == o.clientAttribStackDepth &&
		modelViewStackDepth == o.modelViewStackDepth && projectionStackDepth == o.projectionStackDepth &&
		matrixMode == o.matrixMode && renderMode == o.renderMode &&
		packAlignment == o.packAlignment && packRowLength == o.packRowLength;
}

// GoogleTest prints both snapshots with this when they differ.
std::ostream &VorcelGLTest::operator<<( std::ostream &o, const GLStateSnapshot &s )
{
	return o
		<< "{ arrayBuffer " << s.arrayBuffer << ", elementArrayBuffer " << s.elementArrayBuffer
		<< ", pixelPackBuffer " << s.pixelPackBuffer << ", pixelUnpackBuffer " << s.pixelUnpackBuffer
		<< ", texture2D " << s.texture2D << ", activeTexture " << s.activeTexture
		<< ", drawFrameBuffer " << s.drawFrameBuffer << ", readFrameBuffer " << s.readFrameBuffer
		<< ", program " << s.program
		<< ", attribStackDepth " << s.attribStackDepth << ", clientAttribStackDepth " << s.clientAttribStackDepth
		<< ", modelViewStackDepth " << s.modelViewStackDepth << ", projectionStackDepth " << s.projectionStackDepth
		<< ", matrixMode " << s.matrixMode << ", renderMode " << s.renderMode
		<< ", packAlignment " << s.packAlignment << ", packRowLength " << s.packRowLength << " }";
}

void GLTest::SetUpTestSuite()
{
	// GoogleTest calls this for each suite using the fixture, so the flag keeps initialisation to
	// one attempt per process.
	static bool initialised = false;
	if( !initialised )
	{
		initialised = true;
		VorcelGL::init( false );
		// glGetString returns null when no context is current.
		g_haveContext = glGetString( GL_VERSION ) != nullptr;
	}
}

void GLTest::SetUp()
{
	// A GL test without a context is a failure, never a skip.
	ASSERT_TRUE( g_haveContext ) << "No GL context: is DISPLAY set to a running X server (xvfb-run -a)?";
	// Counting also clears the errors, and it comes before the snapshot so that they are not
	// blamed on its queries.
	ASSERT_EQ( pendingErrorCount(), 0u ) << "GL errors were pending before the test";
	m_stateBefore = GLStateSnapshot();
}

void GLTest::TearDown()
{
	// GoogleTest runs TearDown even after a fatal failure in SetUp, so a missing context must be
	// handled here too.
	if( !g_haveContext )
	{
		return;
	}
	EXPECT_EQ( GLStateSnapshot(), m_stateBefore ) << "The test changed GL state it should have restored";
	EXPECT_EQ( pendingErrorCount(), 0u ) << "GL errors were left pending";
}

// Each glGetError call takes one recorded error away, so three pending errors give 3 and leave
// none. The cap ends the loop where errors never run out, as can happen without a context; 64 thus
// means 64 or more.
GLenum GLTest::pendingErrorCount()
{
	GLenum count = 0;
	while( glGetError() != GL_NO_ERROR && count < 64 )
	{
		++count;
	}
	return count;
}
