#include "VorcelGL/Exception.h"

#include "ExceptionDetail.h"

using namespace VorcelGL;

namespace
{

// Without a current context some drivers report an error on every call of glGetError, so the
// queue is never drained past this many entries.
const int g_maxDrainedErrors = 64;

std::string errorText( GLenum error )
{
	const GLubyte *text = gluErrorString( error );
	return text ? std::string( reinterpret_cast<const char *>( text ) ) : std::string( "Unknown error" );
}

} // namespace

std::string Detail::drainErrors()
{
	std::string text;
	for( int i = 0; i < g_maxDrainedErrors; ++i )
	{
		const GLenum error = glGetError();
		if( error == GL_NO_ERROR )
		{
			break;
		}
		if( !text.empty() )
		{
			text += "\n";
		}
		text += errorText( error );
	}
	return text;
}

void Detail::throwNoContext()
{
	throw Exception( "VorcelGL has no GL context: the GL entry points it needs are missing (VorcelGL::init found or made no context, or was not called)." );
}

Exception::Exception( GLenum error )
	:	Vorcel::Exception( errorText( error ) )
{
}

Exception::Exception( const std::string &text )
	:	Vorcel::Exception( text )
{
}

void Exception::throwIfError()
{
	const std::string text = Detail::drainErrors();
	if( !text.empty() )
	{
		throw Exception( text );
	}
}

void Exception::throwIfError( GLenum error )
{
	if( error != GL_NO_ERROR )
	{
		throw Exception( error );
	}
}
