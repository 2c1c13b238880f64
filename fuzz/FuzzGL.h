#ifndef VORCELGL_FUZZ_FUZZGL_H
#define VORCELGL_FUZZ_FUZZGL_H

#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace VorcelGLFuzz
{

/// Makes the library's hidden context current. Without an X display there is nothing to fuzz
/// against, and that must be loud: the run aborts rather than pass with no input tried.
inline void initGL()
{
	VorcelGL::init( false );
	if( !glGetString( GL_VERSION ) )
	{
		std::cerr << "No GL context: is DISPLAY set to a running X server (xvfb-run -a)?" << std::endl;
		std::abort();
	}
}

/// Every GL error an input left behind is a fault of the library, which must clean up after
/// itself whatever the input was.
inline void expectNoGLError()
{
	const GLenum error = glGetError();
	if( error != GL_NO_ERROR )
	{
		std::cerr << "GL error 0x" << std::hex << error << " left pending" << std::endl;
		std::abort();
	}
}

/// The GL state a host keeps across a call into the library: bindings, the program, the stacks
/// and the settings that decide where and how drawing lands. Two snapshots compare equal when the
/// library gave back everything it took.
struct HostGLState
{

	HostGLState()
	{
		integers( GL_CURRENT_PROGRAM, &program );
		integers( GL_DRAW_FRAMEBUFFER_BINDING, &drawFrameBuffer );
		integers( GL_READ_FRAMEBUFFER_BINDING, &readFrameBuffer );
		integers( GL_READ_BUFFER, &readBuffer );
		integers( GL_VIEWPORT, viewport );
		integers( GL_SCISSOR_BOX, scissorBox );
		scissorTest = glIsEnabled( GL_SCISSOR_TEST );
		depthTest = glIsEnabled( GL_DEPTH_TEST );
		blend = glIsEnabled( GL_BLEND );
		cullFace = glIsEnabled( GL_CULL_FACE );
		glGetBooleanv( GL_COLOR_WRITEMASK, colorMask );
		glGetBooleanv( GL_DEPTH_WRITEMASK, &depthMask );
		integers( GL_MODELVIEW_STACK_DEPTH, &modelViewStackDepth );
		integers( GL_PROJECTION_STACK_DEPTH, &projectionStackDepth );
		integers( GL_TEXTURE_STACK_DEPTH, &textureStackDepth );
		integers( GL_ATTRIB_STACK_DEPTH, &attribStackDepth );
		integers( GL_CLIENT_ATTRIB_STACK_DEPTH, &clientAttribStackDepth );
		integers( GL_MATRIX_MODE, &matrixMode );
		integers( GL_RENDER_MODE, &renderMode );
		integers( GL_PACK_ALIGNMENT, &packAlignment );
		integers( GL_PACK_ROW_LENGTH, &packRowLength );
		integers( GL_UNPACK_ALIGNMENT, &unpackAlignment );
		integers( GL_ACTIVE_TEXTURE, &activeTexture );
		integers( GL_TEXTURE_BINDING_2D, &texture2D );
		integers( GL_ARRAY_BUFFER_BINDING, &arrayBuffer );
		integers( GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementArrayBuffer );
		integers( GL_VERTEX_ARRAY_BINDING, &vertexArray );
		integers( GL_POLYGON_MODE, polygonMode );
		glGetFloatv( GL_MODELVIEW_MATRIX, modelView );
		glGetFloatv( GL_PROJECTION_MATRIX, projection );
	}

	bool operator==( const HostGLState &other ) const
	{
		// The matrices bit for bit: what the library saved and loaded back must be what it read.
		// The unpack alignment is shown but not compared: uploads of pixel data leave it at 1 by
		// the texture classes' contract.
		return
			program == other.program && drawFrameBuffer == other.drawFrameBuffer && readFrameBuffer == other.readFrameBuffer &&
			readBuffer == other.readBuffer && same( viewport, other.viewport ) && same( scissorBox, other.scissorBox ) &&
			scissorTest == other.scissorTest && depthTest == other.depthTest && blend == other.blend && cullFace == other.cullFace &&
			same( colorMask, other.colorMask ) && depthMask == other.depthMask &&
			modelViewStackDepth == other.modelViewStackDepth && projectionStackDepth == other.projectionStackDepth &&
			textureStackDepth == other.textureStackDepth && attribStackDepth == other.attribStackDepth &&
			clientAttribStackDepth == other.clientAttribStackDepth && matrixMode == other.matrixMode &&
			renderMode == other.renderMode && packAlignment == other.packAlignment && packRowLength == other.packRowLength &&
			activeTexture == other.activeTexture && texture2D == other.texture2D &&
			arrayBuffer == other.arrayBuffer && elementArrayBuffer == other.elementArrayBuffer && vertexArray == other.vertexArray &&
			same( polygonMode, other.polygonMode ) && same( modelView, other.modelView ) && same( projection, other.projection );
	}

	bool operator!=( const HostGLState &other ) const
	{
		return !( *this == other );
	}

	void print( std::ostream &o ) const
	{
		o << "program " << program << ", draw/read frame buffer " << drawFrameBuffer << "/" << readFrameBuffer
			<< ", read buffer 0x" << std::hex << readBuffer << std::dec
			<< ", viewport " << viewport[0] << " " << viewport[1] << " " << viewport[2] << " " << viewport[3]
			<< ", scissor " << int( scissorTest ) << " " << scissorBox[0] << " " << scissorBox[1] << " " << scissorBox[2] << " " << scissorBox[3]
			<< ", depth test " << int( depthTest ) << ", blend " << int( blend ) << ", cull face " << int( cullFace )
			<< ", colour mask " << int( colorMask[0] ) << int( colorMask[1] ) << int( colorMask[2] ) << int( colorMask[3] )
			<< ", depth mask " << int( depthMask )
			<< ", stack depths modelview " << modelViewStackDepth << " projection " << projectionStackDepth
			<< " texture " << textureStackDepth << " attrib " << attribStackDepth << " client attrib " << clientAttribStackDepth
			<< ", matrix mode 0x" << std::hex << matrixMode << ", render mode 0x" << renderMode << std::dec
			<< ", pack alignment " << packAlignment << ", pack row length " << packRowLength << ", unpack alignment " << unpackAlignment
			<< ", active texture 0x" << std::hex << activeTexture << std::dec << ", texture 2D " << texture2D
			<< ", array buffer " << arrayBuffer << ", element array buffer " << elementArrayBuffer << ", vertex array " << vertexArray
			<< ", polygon mode 0x" << std::hex << polygonMode[0] << " 0x" << polygonMode[1] << std::dec
			<< ", modelview translation " << modelView[12] << " " << modelView[13] << " " << modelView[14]
			<< ", projection diagonal " << projection[0] << " " << projection[5] << " " << projection[10];
	}

	GLint program = 0;
	GLint drawFrameBuffer = 0;
	GLint readFrameBuffer = 0;
	GLint readBuffer = 0;
	GLint viewport[4] = { 0, 0, 0, 0 };
	GLint scissorBox[4] = { 0, 0, 0, 0 };
	GLboolean scissorTest = GL_FALSE;
	GLboolean depthTest = GL_FALSE;
	GLboolean blend = GL_FALSE;
	GLboolean cullFace = GL_FALSE;
	GLboolean colorMask[4] = { GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE };
	GLboolean depthMask = GL_FALSE;
	GLint modelViewStackDepth = 0;
	GLint projectionStackDepth = 0;
	GLint textureStackDepth = 0;
	GLint attribStackDepth = 0;
	GLint clientAttribStackDepth = 0;
	GLint matrixMode = 0;
	GLint renderMode = 0;
	GLint packAlignment = 0;
	GLint packRowLength = 0;
	GLint unpackAlignment = 0;
	GLint activeTexture = 0;
	GLint texture2D = 0;
	GLint arrayBuffer = 0;
	GLint elementArrayBuffer = 0;
	GLint vertexArray = 0;
	GLint polygonMode[2] = { 0, 0 };
	GLfloat modelView[16] = {};
	GLfloat projection[16] = {};

	private :

		static void integers( GLenum query, GLint *values )
		{
			glGetIntegerv( query, values );
		}

		template<typename T, size_t N>
		static bool same( const T ( &a )[N], const T ( &b )[N] )
		{
			return std::memcmp( a, b, sizeof( a ) ) == 0;
		}

};

/// Aborts, naming what differs, when the host's GL state is not what it was before `what`.
inline void expectHostGLState( const HostGLState &before, const char *what )
{
	const HostGLState after;
	if( after != before )
	{
		std::cerr << "The host's GL state changed after " << what << ":\n  before: ";
		before.print( std::cerr );
		std::cerr << "\n  after:  ";
		after.print( std::cerr );
		std::cerr << std::endl;
		std::abort();
	}
}

} // namespace VorcelGLFuzz

#endif // VORCELGL_FUZZ_FUZZGL_H
