#ifndef VORCELGL_LIBRARYGLSLDIRECTORY_H
#define VORCELGL_LIBRARYGLSLDIRECTORY_H

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// The directory of the GLSL include files shipped with the library (the one holding
/// "VorcelGL/Lights.h"): beside an installed library, found from where the library was loaded so
/// that a moved prefix still works, or the source tree's glsl/ for a library in its build tree.
/// Empty when the library cannot tell where it was loaded from.
const std::string &libraryGLSLDirectory();

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_LIBRARYGLSLDIRECTORY_H
