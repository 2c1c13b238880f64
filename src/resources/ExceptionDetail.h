#ifndef VORCELGL_EXCEPTIONDETAIL_H
#define VORCELGL_EXCEPTIONDETAIL_H

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// Empties the GL error queue, returning the texts of the pending errors joined by newlines.
std::string drainErrors();

/// Throws VorcelGL::Exception with a text saying that the library has no GL context.
[[noreturn]] void throwNoContext();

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

#endif // VORCELGL_EXCEPTIONDETAIL_H
