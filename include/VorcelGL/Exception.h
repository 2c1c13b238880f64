#ifndef VORCELGL_EXCEPTION_H
#define VORCELGL_EXCEPTION_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"

#include "Vorcel/Exception.h"

#include <string>

namespace VorcelGL
{

/// Thrown for GL errors, incomplete frame buffers and shader compile or link failures.
class VORCELGL_API Exception : public Vorcel::Exception
{
	public :

		/// The text is GLU's description of the code.
		explicit Exception( GLenum error );
		explicit Exception( const std::string &text );

		/// Drains the GL error queue and throws one exception naming every pending error, one per line.
		static void throwIfError();
		/// Throws an exception made from the code unless it is GL_NO_ERROR.
		static void throwIfError( GLenum error );

};

namespace Detail
{

/// Empties the GL error queue, returning the texts of the pending errors joined by newlines.
VORCELGL_API std::string drainErrors();

/// Throws VorcelGL::Exception with a text saying that the library has no GL context.
[[noreturn]] VORCELGL_API void throwNoContext();

/// Throws as throwNoContext() unless every entry point given is present. GLEW leaves the entry
/// points past GL 1.1 null when VorcelGL::init found or made no context (or never ran), and a call
/// through one would crash the host instead of telling it.
template<typename... EntryPoints>
void checkEntryPoints( EntryPoints... entryPoints )
{
	if( ( ... || !entryPoints ) )
	{
		throwNoContext();
	}
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_EXCEPTION_H
