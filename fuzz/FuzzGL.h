#ifndef VORCELGL_FUZZ_FUZZGL_H
#define VORCELGL_FUZZ_FUZZGL_H

#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include <cstdlib>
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

} // namespace VorcelGLFuzz

#endif // VORCELGL_FUZZ_FUZZGL_H
