#include <cstdlib>

namespace
{

// The built-in shaders include the repository's GLSL files, as an installed library's would
// include the installed ones: the default shader loader reads the path when it is first made, so
// it is set while the test program loads, before any test runs.
const bool g_includePathsSet = setenv( "VORCELGL_SHADER_INCLUDE_PATHS", VORCELGL_SOURCE_DIR "/glsl", 1 ) == 0;

} // namespace
