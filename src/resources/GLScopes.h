#ifndef VORCELGL_GLSCOPES_H
#define VORCELGL_GLSCOPES_H

#include "DriverWorkarounds.h"

#include "VorcelGL/GL.h"

#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include "boost/noncopyable.hpp"

#include <algorithm>
#include <exception>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// The twenty groups of the fixed-function attribute stack, GL_CURRENT_BIT to GL_SCISSOR_BIT.
/// Not GL_ALL_ATTRIB_BITS, which also sets the bits above them.
constexpr GLbitfield allAttributeGroups =
	GL_CURRENT_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT | GL_POLYGON_STIPPLE_BIT |
	GL_PIXEL_MODE_BIT | GL_LIGHTING_BIT | GL_FOG_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT |
	GL_STENCIL_BUFFER_BIT | GL_VIEWPORT_BIT | GL_TRANSFORM_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT |
	GL_HINT_BIT | GL_EVAL_BIT | GL_LIST_BIT | GL_TEXTURE_BIT | GL_SCISSOR_BIT;
static_assert( allAttributeGroups == 0xFFFFF, "the attribute groups are the low twenty bits" );

/// Applies every pending current-vertex value now, in the attribute level open now: reading one
/// current value applies them all.
inline void flushCurrentVertexState()
{
	workaround( Workaround::PendingCurrentValuesLandInTheOpenLevel );
	GLfloat color[4];
	glGetFloatv( GL_CURRENT_COLOR, color );
}

/// Pushes attribute groups and pops them however the scope is left. A current value the caller
/// set just before is applied first, so that it belongs to the caller's level, not to this one.
class ScopedAttributes : boost::noncopyable
{

	public :

		explicit ScopedAttributes( GLbitfield groups )
		{
			flushCurrentVertexState();
			glPushAttrib( groups );
		}

		~ScopedAttributes()
		{
			glPopAttrib();
		}

};

/// Keeps the current colour and the current texture coordinates of unit 0, the two current-vertex
/// values that drawing sets, for the length of a scope, whatever the attribute pops inside it give
/// back. Made before the scope's attribute push and ended after its pop.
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

/// Keeps the current program, which is no attribute state, for the length of a scope; the second
/// form makes another one current meanwhile.
class ScopedProgram : boost::noncopyable
{

	public :

		ScopedProgram()
		{
			glGetIntegerv( GL_CURRENT_PROGRAM, &m_previous );
		}

		explicit ScopedProgram( GLuint program )
			:	ScopedProgram()
		{
			glUseProgram( program );
		}

		~ScopedProgram()
		{
			// glUseProgram fails while transform feedback is active, even for the current program,
			// so one that is current again is left alone.
			GLint current = 0;
			glGetIntegerv( GL_CURRENT_PROGRAM, &current );
			if( current != m_previous )
			{
				glUseProgram( m_previous );
			}
		}

	private :

		GLint m_previous;

};

/// Keeps the active texture unit for the length of a scope.
class ScopedActiveTexture : boost::noncopyable
{

	public :

		ScopedActiveTexture()
		{
			glGetIntegerv( GL_ACTIVE_TEXTURE, &m_unit );
		}

		~ScopedActiveTexture()
		{
			glActiveTexture( m_unit );
		}

	private :

		GLint m_unit;

};

/// Keeps the model-view matrix for the length of a scope: on GL's matrix stack, or, where the
/// caller finds that stack too full, here. Made while the model-view matrix is the current one,
/// as it is while drawing.
class ScopedModelViewMatrix : boost::noncopyable
{

	public :

		enum Storage
		{
			MatrixStack,
			Copy
		};

		explicit ScopedModelViewMatrix( Storage storage = MatrixStack )
			:	m_uncaughtExceptions( std::uncaught_exceptions() ), m_storage( storage )
		{
			if( m_storage == MatrixStack )
			{
				glPushMatrix();
			}
			else
			{
				glGetFloatv( GL_MODELVIEW_MATRIX, m_copy.getValue() );
			}
		}

		~ScopedModelViewMatrix()
		{
			// Drawing that throws may have left another matrix mode current; the pop must still
			// take the model-view matrix that the push saved.
			if( std::uncaught_exceptions() > m_uncaughtExceptions )
			{
				glMatrixMode( GL_MODELVIEW );
			}
			if( m_storage == MatrixStack )
			{
				glPopMatrix();
			}
			else
			{
				glLoadMatrixf( m_copy.getValue() );
			}
		}

	private :

		const int m_uncaughtExceptions;
		const Storage m_storage;
		Imath::M44f m_copy;

};

/// Keeps the projection and model-view matrices and the matrix mode for the length of a scope,
/// which may load others into both.
class ScopedMatrices : boost::noncopyable
{

	public :

		ScopedMatrices()
		{
			glGetIntegerv( GL_MATRIX_MODE, &m_matrixMode );
			glGetFloatv( GL_PROJECTION_MATRIX, m_projection.getValue() );
			glGetFloatv( GL_MODELVIEW_MATRIX, m_modelView.getValue() );
		}

		~ScopedMatrices()
		{
			glMatrixMode( GL_PROJECTION );
			glLoadMatrixf( m_projection.getValue() );
			glMatrixMode( GL_MODELVIEW );
			glLoadMatrixf( m_modelView.getValue() );
			glMatrixMode( m_matrixMode );
		}

	private :

		GLint m_matrixMode;
		Imath::M44f m_projection;
		Imath::M44f m_modelView;

};

/// Sets the viewport for the length of a scope.
class ScopedViewport : boost::noncopyable
{

	public :

		ScopedViewport( GLint x, GLint y, GLsizei width, GLsizei height )
		{
			glGetIntegerv( GL_VIEWPORT, m_previous );
			glViewport( x, y, width, height );
		}

		~ScopedViewport()
		{
			glViewport( m_previous[0], m_previous[1], m_previous[2], m_previous[3] );
		}

	private :

		GLint m_previous[4];

};

/// Sets the clear colour and depth for the length of a scope.
class ScopedClearValues : boost::noncopyable
{

	public :

		ScopedClearValues( const GLfloat *color, GLdouble depth )
		{
			glGetFloatv( GL_COLOR_CLEAR_VALUE, m_color );
			glGetDoublev( GL_DEPTH_CLEAR_VALUE, &m_depth );
			glClearColor( color[0], color[1], color[2], color[3] );
			glClearDepth( depth );
		}

		~ScopedClearValues()
		{
			glClearColor( m_color[0], m_color[1], m_color[2], m_color[3] );
			glClearDepth( m_depth );
		}

	private :

		GLfloat m_color[4];
		GLdouble m_depth;

};

/// Enables or disables a capability for the length of a scope.
class ScopedCapability : boost::noncopyable
{

	public :

		ScopedCapability( GLenum capability, bool enabled )
			:	m_capability( capability ), m_previous( glIsEnabled( capability ) )
		{
			enable( enabled );
		}

		~ScopedCapability()
		{
			enable( m_previous );
		}

	private :

		void enable( bool enabled ) const
		{
			enabled ? glEnable( m_capability ) : glDisable( m_capability );
		}

		const GLenum m_capability;
		const bool m_previous;

};

/// Opens the colour write masks of every draw buffer for the length of a scope.
class ScopedOpenColorMasks : boost::noncopyable
{

	public :

		ScopedOpenColorMasks()
		{
			GLint numDrawBuffers = 1;
			glGetIntegerv( GL_MAX_DRAW_BUFFERS, &numDrawBuffers );
			m_previous.assign( 4 * size_t( std::max( numDrawBuffers, 1 ) ), GL_TRUE );
			for( GLint i = 0; i < numDrawBuffers; ++i )
			{
				glGetBooleani_v( GL_COLOR_WRITEMASK, GLuint( i ), &m_previous[4 * i] );
			}
			glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
		}

		~ScopedOpenColorMasks()
		{
			for( size_t i = 0; i < m_previous.size() / 4; ++i )
			{
				const GLboolean *mask = &m_previous[4 * i];
				glColorMaski( GLuint( i ), mask[0], mask[1], mask[2], mask[3] );
			}
		}

	private :

		// Four per draw buffer.
		std::vector<GLboolean> m_previous;

};

//////////////////////////////////////////////////////////////////////////
// Drawing from client memory, in camera space: geometry made on the CPU for one draw
//////////////////////////////////////////////////////////////////////////

/// Nothing bound to GL_ARRAY_BUFFER for the length of a scope, so that attribute pointers name
/// client memory.
class ScopedNoArrayBuffer : boost::noncopyable
{

	public :

		ScopedNoArrayBuffer()
		{
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &m_previous );
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
		}

		~ScopedNoArrayBuffer()
		{
			glBindBuffer( GL_ARRAY_BUFFER, m_previous );
		}

	private :

		GLint m_previous;

};

/// Positions in client memory as an attribute for the length of a scope. Made for one draw, they
/// need no buffer object, and Mesa's GL selection keeps some memory for every buffer it draws from.
/// Left disabled afterwards, as a set-up's vertex values leave theirs.
class ScopedClientPositions : boost::noncopyable
{

	public :

		ScopedClientPositions( GLuint location, const std::vector<Imath::V3f> &positions )
			:	m_location( location )
		{
			ScopedNoArrayBuffer noBuffer;
			glEnableVertexAttribArrayARB( location );
			glVertexAttribPointerARB( location, 3, GL_FLOAT, GL_FALSE, 0, positions.data() );
			glVertexAttribDivisorARB( location, 0 );
		}

		~ScopedClientPositions()
		{
			glDisableVertexAttribArrayARB( m_location );
		}

	private :

		GLuint m_location;

};

/// An identity model-view matrix for the length of a scope, for positions already in camera
/// space. Loaded rather than pushed: a host may have filled the matrix stack.
class ScopedCameraSpace : boost::noncopyable
{

	public :

		ScopedCameraSpace()
		{
			glGetIntegerv( GL_MATRIX_MODE, &m_matrixMode );
			glGetFloatv( GL_MODELVIEW_MATRIX, m_modelView.getValue() );
			glMatrixMode( GL_MODELVIEW );
			glLoadIdentity();
		}

		~ScopedCameraSpace()
		{
			glMatrixMode( GL_MODELVIEW );
			glLoadMatrixf( m_modelView.getValue() );
			glMatrixMode( m_matrixMode );
		}

		const Imath::M44f &modelView() const
		{
			return m_modelView;
		}

	private :

		GLint m_matrixMode;
		Imath::M44f m_modelView;

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GLSCOPES_H
