#ifndef VORCELGL_GEOMETRYSTAGEINPUT_H
#define VORCELGL_GEOMETRYSTAGEINPUT_H

#include "VorcelGL/GL.h"

namespace VorcelGL
{

namespace Detail
{

/// The primitives a geometry stage takes for a draw of `mode`.
inline GLenum geometryInputFor( GLenum mode )
{
	switch( mode )
	{
		case GL_POINTS :
			return GL_POINTS;
		case GL_LINES :
		case GL_LINE_STRIP :
		case GL_LINE_LOOP :
			return GL_LINES;
		case GL_LINES_ADJACENCY :
		case GL_LINE_STRIP_ADJACENCY :
			return GL_LINES_ADJACENCY;
		case GL_TRIANGLES_ADJACENCY :
		case GL_TRIANGLE_STRIP_ADJACENCY :
			return GL_TRIANGLES_ADJACENCY;
		default :
			return GL_TRIANGLES;
	}
}

/// Whether the current program can draw primitives of `mode`. GL refuses, with an error and
/// nothing drawn, a draw whose primitives the program's geometry stage does not take: a host's
/// stage for triangles under curves drawn as lines, say. Such a draw is skipped instead.
inline bool currentProgramTakes( GLenum mode )
{
	GLint program = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &program );
	if( !program )
	{
		return true;
	}
	GLuint shaders[16];
	GLsizei count = 0;
	glGetAttachedShaders( GLuint( program ), 16, &count, shaders );
	for( GLsizei i = 0; i < count; ++i )
	{
		GLint type = 0;
		glGetShaderiv( shaders[i], GL_SHADER_TYPE, &type );
		if( type == GL_GEOMETRY_SHADER )
		{
			GLint input = 0;
			glGetProgramiv( GLuint( program ), GL_GEOMETRY_INPUT_TYPE, &input );
			return GLenum( input ) == geometryInputFor( mode );
		}
	}
	return true;
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GEOMETRYSTAGEINPUT_H
