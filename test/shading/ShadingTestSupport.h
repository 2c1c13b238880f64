#ifndef VORCELGL_TEST_SHADINGTESTSUPPORT_H
#define VORCELGL_TEST_SHADINGTESTSUPPORT_H

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathColor.h"

#include <functional>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// Pushes the `attributes` and both matrices and loads identity matrices, so that a test draws
/// straight in normalised device coordinates; pops all of it at the end, the matrices first.
class ScopedIdentityDrawing
{

	public :

		explicit ScopedIdentityDrawing( GLbitfield attributes )
		{
			glPushAttrib( attributes );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glLoadIdentity();
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glLoadIdentity();
		}

		~ScopedIdentityDrawing()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

		ScopedIdentityDrawing( const ScopedIdentityDrawing & ) = delete;
		ScopedIdentityDrawing &operator=( const ScopedIdentityDrawing & ) = delete;

};

/// A small off-screen colour and depth target. `draw` runs a drawing function into it with
/// identity matrices and a cleared, transparent black target, puts the GL state back, and returns
/// the colour of the centre pixel.
class RenderTarget
{

	public :

		explicit RenderTarget( unsigned size = 4 )
			:	m_size( size ), m_frameBuffer( new VorcelGL::FrameBuffer )
		{
			m_frameBuffer->setColor( new VorcelGL::ColorTexture( size, size ), 0 );
			m_frameBuffer->setDepth( new VorcelGL::DepthTexture( size, size, nullptr ) );
			m_frameBuffer->validate();
		}

		Imath::Color4f draw( const std::function<void ()> &drawing )
		{
			{
				VorcelGL::FrameBuffer::ScopedBinding binding( *m_frameBuffer, GL_FRAMEBUFFER );
				ScopedIdentityDrawing identity( GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT );
				glViewport( 0, 0, m_size, m_size );
				glClearColor( 0, 0, 0, 0 );
				glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
				glDisable( GL_DEPTH_TEST );
				glDisable( GL_CULL_FACE );

				drawing();
			}

			VorcelImage::ConstImagePrimitivePtr image = m_frameBuffer->getColor( 0 )->imagePrimitive();
			const size_t centre = ( m_size / 2 ) * m_size + m_size / 2;
			Imath::Color4f result;
			const char *channels[] = { "R", "G", "B", "A" };
			for( int c = 0; c < 4; ++c )
			{
				result[c] = image->getChannel<float>( channels[c] )->readable()[centre];
			}
			return result;
		}

	private :

		unsigned m_size;
		VorcelGL::FrameBufferPtr m_frameBuffer;

};

/// Three positions of a triangle that covers the whole of clip space's square.
inline Vorcel::V3fVectorDataPtr coveringTriangle()
{
	return new Vorcel::V3fVectorData( { Imath::V3f( -1, -1, 0 ), Imath::V3f( 3, -1, 0 ), Imath::V3f( -1, 3, 0 ) } );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_SHADINGTESTSUPPORT_H
