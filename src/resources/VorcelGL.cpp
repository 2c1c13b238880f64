#include "VorcelGL/VorcelGL.h"

#include "VorcelGLDetail.h"

#include "VorcelGL/GL.h"

#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

namespace
{

const char *g_context = "VorcelGL::init";

int g_glslVersion = 0;

// Xlib's default error handler exits the process. While the hidden context is made, X errors
// (a refused context version, say) are recorded here instead and turned into a report.
int g_xErrorCode = 0;

int recordXError( Display *, XErrorEvent *event )
{
	g_xErrorCode = event->error_code;
	return 0;
}

class ScopedXErrorHandler
{
	public :

		ScopedXErrorHandler()
			:	m_previous( XSetErrorHandler( recordXError ) )
		{
			g_xErrorCode = 0;
		}

		~ScopedXErrorHandler()
		{
			XSetErrorHandler( m_previous );
		}

		ScopedXErrorHandler( const ScopedXErrorHandler & ) = delete;
		ScopedXErrorHandler &operator=( const ScopedXErrorHandler & ) = delete;

	private :

		int (*m_previous)( Display *, XErrorEvent * );

};

typedef GLXContext (*CreateContextAttribsFunction)( Display *, GLXFBConfig, GLXContext, Bool, const int * );

void reportError( const std::string &text )
{
	Vorcel::msg( Vorcel::Msg::Error, g_context, text );
}

// Makes a hidden 32 x 32 pixel-buffer context with an OpenGL 3.3 compatibility profile current.
// Nothing refers to it afterwards and it is never destroyed. Each failure is reported and leaves
// the library without a context.
void makeHiddenContext()
{
	Display *display = XOpenDisplay( nullptr );
	if( !display )
	{
		reportError( "Unable to open the X display." );
		return;
	}

	ScopedXErrorHandler errorHandler;

	// Only configurations that can back a pixel buffer are of use; the first of an unrestricted
	// list may be a window-only one.
	const int configAttributes[] = {
		GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT,
		GLX_RENDER_TYPE, GLX_RGBA_BIT,
		None
	};
	int numConfigs = 0;
	GLXFBConfig *configs = glXChooseFBConfig( display, DefaultScreen( display ), configAttributes, &numConfigs );
	if( !configs || numConfigs < 1 )
	{
		if( configs )
		{
			XFree( configs );
		}
		reportError( "No frame buffer configuration supports pixel buffers." );
		XCloseDisplay( display );
		return;
	}
	GLXFBConfig config = configs[0];

	auto createContextAttribs = reinterpret_cast<CreateContextAttribsFunction>(
		glXGetProcAddressARB( reinterpret_cast<const GLubyte *>( "glXCreateContextAttribsARB" ) )
	);
	if( !createContextAttribs )
	{
		XFree( configs );
		reportError( "glXCreateContextAttribsARB is not available." );
		XCloseDisplay( display );
		return;
	}

	const int contextAttributes[] = {
		0x2091, 3, // GLX_CONTEXT_MAJOR_VERSION_ARB
		0x2092, 3, // GLX_CONTEXT_MINOR_VERSION_ARB
		0x9126, 2, // GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB
		0
	};
	GLXContext context = createContextAttribs( display, config, nullptr, True, contextAttributes );
	XSync( display, False );
	if( !context || g_xErrorCode )
	{
		XFree( configs );
		reportError( "Unable to create an OpenGL 3.3 compatibility context." );
		XCloseDisplay( display );
		return;
	}

	const int pbufferAttributes[] = {
		GLX_PBUFFER_WIDTH, 32,
		GLX_PBUFFER_HEIGHT, 32,
		None
	};
	GLXPbuffer pbuffer = glXCreatePbuffer( display, config, pbufferAttributes );
	XSync( display, False );
	if( !pbuffer || g_xErrorCode )
	{
		XFree( configs );
		glXDestroyContext( display, context );
		reportError( "Unable to create a pixel buffer." );
		XCloseDisplay( display );
		return;
	}

	const Bool current = glXMakeContextCurrent( display, pbuffer, pbuffer, context );
	XFree( configs );
	XSync( display, False );
	if( !current || g_xErrorCode )
	{
		glXDestroyPbuffer( display, pbuffer );
		glXDestroyContext( display, context );
		reportError( "Unable to make the hidden context current." );
		XCloseDisplay( display );
	}
}

} // namespace

int VorcelGL::Detail::parseGLSLVersion( const char *versionString )
{
	if( !versionString )
	{
		return 0;
	}
	int major = 0;
	int minor = 0;
	std::sscanf( versionString, "%d.%d", &major, &minor );
	return major * 100 + minor;
}

void VorcelGL::init( bool haveContext )
{
	static bool initialised = false;
	if( initialised )
	{
		return;
	}

	if( !haveContext )
	{
		makeHiddenContext();
	}

	const GLenum initStatus = glewInit();
	if( initStatus != GLEW_OK )
	{
		Vorcel::msg(
			Vorcel::Msg::Error, g_context,
			boost::str( boost::format( "GLEW initialisation failed (%s)." ) % reinterpret_cast<const char *>( glewGetErrorString( initStatus ) ) )
		);
	}

	initialised = true;

	g_glslVersion = Detail::parseGLSLVersion( reinterpret_cast<const char *>( glGetString( GL_SHADING_LANGUAGE_VERSION ) ) );
}

int VorcelGL::glslVersion()
{
	return g_glslVersion;
}
