#ifndef VORCELGL_VORCELGL_H
#define VORCELGL_VORCELGL_H

#include "VorcelGL/Export.h"
namespace VorcelGL
{

/// Prepares the process for GL work; call once, on the GL thread, before anything else of the
/// library touches GL. With haveContext false a hidden 32 x 32 pixel-buffer context is made
/// current on the calling thread (and kept for the life of the process). Later calls return at once.
VORCELGL_API void init( bool haveContext );

/// The GLSL version of the context seen by init, as major * 100 + minor (330 for 3.30); 0 before init.
VORCELGL_API int glslVersion();

} // namespace VorcelGL

#endif // VORCELGL_VORCELGL_H
