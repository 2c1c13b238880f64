#ifndef VORCELGL_NUMERICTRAITS_H
#define VORCELGL_NUMERICTRAITS_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"

#include "Vorcel/Data.h"

#include "Imath/half.h"

namespace VorcelGL
{

/// The GL data type of an element type, 0 for types GL has none for. Plain char is not
/// signed char: the framework's byte data holds plain char, which maps to 0.
template<typename T>
struct NumericTraits
{
	static GLenum glType() { return 0; }
};

#define VORCELGL_NUMERICTRAITS( TYPE, GLTYPE ) \
	template<> \
	struct NumericTraits<TYPE> \
	{ \
		static GLenum glType() { return GLTYPE; } \
	};

VORCELGL_NUMERICTRAITS( signed char, GL_BYTE )
VORCELGL_NUMERICTRAITS( unsigned char, GL_UNSIGNED_BYTE )
VORCELGL_NUMERICTRAITS( short, GL_SHORT )
VORCELGL_NUMERICTRAITS( unsigned short, GL_UNSIGNED_SHORT )
VORCELGL_NUMERICTRAITS( int, GL_INT )
VORCELGL_NUMERICTRAITS( unsigned int, GL_UNSIGNED_INT )
VORCELGL_NUMERICTRAITS( half, GL_HALF_FLOAT )
VORCELGL_NUMERICTRAITS( float, GL_FLOAT )
VORCELGL_NUMERICTRAITS( double, GL_DOUBLE )

#undef VORCELGL_NUMERICTRAITS

/// The GL type of the base elements of numeric data (GL_FLOAT for V3f, M44f, Box3f or Color3f
/// data); 0 for data that is not numeric-based. Throws Vorcel::InvalidArgumentException for an
/// object that is no known typed data.
VORCELGL_API GLenum glType( const Vorcel::Data *data );

} // namespace VorcelGL

#endif // VORCELGL_NUMERICTRAITS_H
