#ifndef VORCELGL_VORCELGLDETAIL_H
#define VORCELGL_VORCELGLDETAIL_H

#include "TestSeam.h"

namespace VorcelGL
{

namespace Detail
{

/// Reads "major.minor" from the start of a GLSL version string (vendor text after it is ignored);
/// a part that does not parse counts as 0, and a null string gives 0.
VORCELGL_TEST_SEAM int parseGLSLVersion( const char *versionString );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_VORCELGLDETAIL_H
