// A minimal host: initialises VorcelGL on a hidden context of its own and reports what it runs on.

#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include <iostream>

int main( int argc, char **argv )
{
	VorcelGL::init( false );

	const GLubyte *renderer = glGetString( GL_RENDERER );
	const GLubyte *version = glGetString( GL_VERSION );
	if( !renderer || !version )
	{
		std::cerr << "vorcelgl-host: no GL context (is DISPLAY set?)" << std::endl;
		return 1;
	}

	std::cout << "GL renderer: " << renderer << "\n";
	std::cout << "GL version: " << version << "\n";
	std::cout << "GLSL version: " << VorcelGL::glslVersion() << std::endl;
	return 0;
}
