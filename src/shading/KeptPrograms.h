#ifndef VORCELGL_KEPTPROGRAMS_H
#define VORCELGL_KEPTPROGRAMS_H

#include "../resources/TestSeam.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/Shader.h"

#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// Notes that the library holds the shader, and so its GL program, until the process ends, and
/// returns it. Called once a shader is held for good: the built-in shaders, the primitives'
/// flat-colour and ID shaders, the sprites' ID shader.
ConstShaderPtr keptForProcess( ConstShaderPtr shader );

/// The GL names of the programs noted so far, in the order they were kept. A count of the GL
/// objects that outlive a call leaves these out, and the shaders attached to them.
VORCELGL_TEST_SEAM std::vector<GLuint> keptPrograms();

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_KEPTPROGRAMS_H
