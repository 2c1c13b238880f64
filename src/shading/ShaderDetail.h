#ifndef VORCELGL_SHADERDETAIL_H
#define VORCELGL_SHADERDETAIL_H

#include "../resources/TestSeam.h"

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// Reports the info log of a successful link under the context "VorcelGL::Shader": the lines that
/// only say a vertex output is not read by the fragment stage at Debug level, the rest at Warning
/// level, each report holding its lines one per line.
VORCELGL_TEST_SEAM void reportLinkLog( const std::string &log );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_SHADERDETAIL_H
