#ifndef VORCELGL_DEBUG_H
#define VORCELGL_DEBUG_H

#include "VorcelGL/Export.h"
namespace VorcelGL
{

/// Drains the GL error queue and, when anything was pending, reports it as one error message whose
/// context is "<file> line <line>". A debugging aid: never throws.
VORCELGL_API void debugPrintErrors( const char *file, int line );

} // namespace VorcelGL

#define VORCELGL_DEBUG_PRINT_ERRORS() VorcelGL::debugPrintErrors( __FILE__, __LINE__ )

#endif // VORCELGL_DEBUG_H
