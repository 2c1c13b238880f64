#ifndef VORCELGL_CURRENTVERTEXSTATE_H
#define VORCELGL_CURRENTVERTEXSTATE_H

#include "DriverWorkarounds.h"

#include "VorcelGL/GL.h"

#include "boost/noncopyable.hpp"

namespace VorcelGL
{

namespace Detail
{

/// Mesa (22.3) keeps a change of a current-vertex value (glColor, glTexCoord) pending until the next
/// query or draw. A pending change is credited to the attribute level open when it is applied, not
/// to the level open when it was made, so a push in between hides it from the pop it belongs to; and
/// a pop made while a GLSL program is current leaves it pending, to be applied over the value the
/// pop restored. Either way the value stays changed. Reading a current value applies every pending
/// change at once: called before each of the library's own pushes and after each current value the
/// library sets. Shown by PrimitiveTest.AHostsAttributePopStillRestoresTheColourItSetBeforeADraw
/// and GroupTest.AHostsPopRestoresTheColourAGroupLeftWhileAProgramIsCurrent.
inline void flushCurrentVertexState()
{
	workaround( Workaround::PendingCurrentValuesLandInTheOpenLevel );
	GLfloat color[4];
	glGetFloatv( GL_CURRENT_COLOR, color );
}

/// Keeps the current colour and the current texture coordinates of unit 0, the two current-vertex
/// values that drawing sets, for the length of a scope: an attribute pop does not give them back
/// when a level pushed inside hid their change (above), as one a child draws with may. Made before
/// the scope's attribute push and ended after its pop.
class ScopedCurrentVertexState : boost::noncopyable
{

	public :

		ScopedCurrentVertexState()
		{
			glGetFloatv( GL_CURRENT_COLOR, m_color );
			// GL answers for the active unit only.
			GLint unit = GL_TEXTURE0;
			glGetIntegerv( GL_ACTIVE_TEXTURE, &unit );
			glActiveTexture( GL_TEXTURE0 );
			glGetFloatv( GL_CURRENT_TEXTURE_COORDS, m_texCoord );
			glActiveTexture( unit );
		}

		~ScopedCurrentVertexState()
		{
			glColor4fv( m_color );
			glMultiTexCoord4fv( GL_TEXTURE0, m_texCoord );
			// Applied now, in the caller's level, not in whichever level is open at the next query.
			flushCurrentVertexState();
		}

	private :

		GLfloat m_color[4];
		GLfloat m_texCoord[4];

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CURRENTVERTEXSTATE_H
