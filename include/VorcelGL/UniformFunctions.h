#ifndef VORCELGL_UNIFORMFUNCTIONS_H
#define VORCELGL_UNIFORMFUNCTIONS_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"

#include <vector>

namespace VorcelGL
{

typedef void (GLAPIENTRY *UniformFloatFunction)( GLint location, GLsizei count, const GLfloat *value );
typedef void (GLAPIENTRY *UniformIntFunction)( GLint location, GLsizei count, const GLint *value );
typedef void (GLAPIENTRY *UniformMatrixFunction)( GLint location, GLsizei count, GLboolean transpose, const GLfloat *value );

/// The GL setters of float vector uniforms indexed by component count: entry 0 is null, entries 1
/// to 4 are glUniform1fv to glUniform4fv. The tables copy GLEW's entry points, so they stay empty
/// until a call finds GLEW initialised (after VorcelGL::init) and fill at that call. GL thread only.
VORCELGL_API const std::vector<UniformFloatFunction> &uniformFloatFunctions();
/// The same for integer uniforms: glUniform1iv to glUniform4iv.
VORCELGL_API const std::vector<UniformIntFunction> &uniformIntFunctions();
/// The GL setters of matrix uniforms indexed by columns, then rows, each from 2 to 4: entries 0 and
/// 1 are empty, and within the others entries 0 and 1 are null (glUniformMatrix3x2fv is [3][2]).
VORCELGL_API const std::vector<std::vector<UniformMatrixFunction>> &uniformMatrixFunctions();

} // namespace VorcelGL

#endif // VORCELGL_UNIFORMFUNCTIONS_H
