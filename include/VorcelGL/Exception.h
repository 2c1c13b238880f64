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

} // namespace VorcelGL

#endif // VORCELGL_EXCEPTION_H
