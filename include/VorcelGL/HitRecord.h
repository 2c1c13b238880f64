#ifndef VORCELGL_HITRECORD_H
#define VORCELGL_HITRECORD_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"

namespace VorcelGL
{

/// One thing hit by a picking pass: its GL name and the range of its depths, from 0 to 1.
struct VORCELGL_API HitRecord
{

	HitRecord( float depthMin, float depthMax, GLuint name );
	/// Reads one record of a GL selection buffer. Throws Vorcel::Exception for a record with other
	/// than one name.
	explicit HitRecord( const GLuint *hitRecord );

	/// The number of GLuints in the record read.
	GLuint offsetToNext() const;

	/// Nearest first.
	bool operator<( const HitRecord &other ) const;

	float depthMin;
	float depthMax;
	GLuint name;

};

} // namespace VorcelGL

#endif // VORCELGL_HITRECORD_H
