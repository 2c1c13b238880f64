#ifndef VORCELGL_TEST_RENDERTARGET_H
#define VORCELGL_TEST_RENDERTARGET_H

#include "HostileHostState.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"

#include "gtest/gtest.h"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// Colours read back, from a target or from an image file. Pixel (x, y) counts from the lower
/// left, as GL does; an image stores its rows top first.
class Picture
{

	public :

		Picture() = default;

		explicit Picture( VorcelImage::ConstImagePrimitivePtr image )
			:	m_image( image )
		{
			if( !m_image )
			{
				return;
			}
			m_width = m_image->getDataWindow().size().x + 1;
			m_height = m_image->getDataWindow().size().y + 1;
			const char *names[4] = { "R", "G", "B", "A" };
			for( int c = 0; c < 4; ++c )
			{
				const Vorcel::FloatVectorData *channel = m_image->getChannel<float>( names[c] );
				m_rgba[c] = channel ? &channel->readable() : nullptr;
			}
		}

		/// Null when nothing was read.
		const VorcelImage::ConstImagePrimitivePtr &image() const
		{
			return m_image;
		}

		int width() const
		{
			return m_width;
		}

		int height() const
		{
			return m_height;
		}

		/// The value of a float channel at pixel (x, y), 0 where the image has no such channel.
		float channel( const char *name, int x, int y ) const
		{
			const Vorcel::FloatVectorData *c = m_image->getChannel<float>( name );
			return c ? c->readable()[index( x, y )] : 0.0f;
		}

		Imath::Color4f pixel( int x, int y ) const
		{
			const size_t i = index( x, y );
			Imath::Color4f result( 0 );
			for( int c = 0; c < 4; ++c )
			{
				result[c] = m_rgba[c] ? ( *m_rgba[c] )[i] : 0.0f;
			}
			return result;
		}

		/// The pixel whose upper left corner is the middle of the picture: the middle one, for an
		/// odd size.
		Imath::Color4f centre() const
		{
			return pixel( m_width / 2, m_height - 1 - m_height / 2 );
		}

		/// The colours of row y, left to right.
		std::vector<Imath::Color4f> row( int y ) const
		{
			std::vector<Imath::Color4f> result;
			for( int x = 0; x < m_width; ++x )
			{
				result.push_back( pixel( x, y ) );
			}
			return result;
		}

		/// Drawn there at least half opaque.
		bool lit( int x, int y ) const
		{
			return pixel( x, y ).a > 0.5f;
		}

		size_t litCount() const
		{
			size_t count = 0;
			for( int y = 0; y < m_height; ++y )
			{
				for( int x = 0; x < m_width; ++x )
				{
					count += lit( x, y );
				}
			}
			return count;
		}

		/// The runs of lit pixels met along row y (or along column x), counted.
		int litRunsInRow( int y ) const
		{
			int runs = 0;
			for( int x = 0; x < m_width; ++x )
			{
				runs += lit( x, y ) && ( x == 0 || !lit( x - 1, y ) );
			}
			return runs;
		}

		int litRunsInColumn( int x ) const
		{
			int runs = 0;
			for( int y = 0; y < m_height; ++y )
			{
				runs += lit( x, y ) && ( y == 0 || !lit( x, y - 1 ) );
			}
			return runs;
		}

		/// How many pixels are not transparent black, to within a little.
		size_t coveredPixels() const
		{
			size_t n = 0;
			for( int y = 0; y < m_height; ++y )
			{
				for( int x = 0; x < m_width; ++x )
				{
					const Imath::Color4f p = pixel( x, y );
					n += ( p.r + p.g + p.b + p.a ) > 0.01f;
				}
			}
			return n;
		}

		/// The same size, and the same colour at every pixel.
		bool operator==( const Picture &other ) const
		{
			if( m_width != other.m_width || m_height != other.m_height )
			{
				return false;
			}
			for( int y = 0; y < m_height; ++y )
			{
				for( int x = 0; x < m_width; ++x )
				{
					if( pixel( x, y ) != other.pixel( x, y ) )
					{
						return false;
					}
				}
			}
			return true;
		}

		/// One string per row, top row first: '.' for a clear pixel, else the first letter of the
		/// colour's name (r, g, b, w), '?' for anything else.
		std::vector<std::string> letters() const
		{
			struct Named { char letter; Imath::Color4f color; };
			static const Named g_named[] = {
				{ '.', Imath::Color4f( 0, 0, 0, 0 ) },
				{ 'r', Imath::Color4f( 1, 0, 0, 1 ) },
				{ 'g', Imath::Color4f( 0, 1, 0, 1 ) },
				{ 'b', Imath::Color4f( 0, 0, 1, 1 ) },
				{ 'w', Imath::Color4f( 1, 1, 1, 1 ) },
			};
			std::vector<std::string> rows( m_height, std::string( m_width, '?' ) );
			for( int row = 0; row < m_height; ++row )
			{
				for( int x = 0; x < m_width; ++x )
				{
					const Imath::Color4f c = pixel( x, m_height - 1 - row );
					for( const Named &n : g_named )
					{
						if( c == n.color )
						{
							rows[row][x] = n.letter;
							break;
						}
					}
				}
			}
			return rows;
		}

	private :

		size_t index( int x, int y ) const
		{
			return size_t( m_height - 1 - y ) * m_width + x;
		}

		VorcelImage::ConstImagePrimitivePtr m_image;
		int m_width = 0;
		int m_height = 0;
		const std::vector<float> *m_rgba[4] = { nullptr, nullptr, nullptr, nullptr };

};

/// A picture's letters (see `Picture::letters`) a line each, after a line break: for failure
/// messages.
inline std::string show( const std::vector<std::string> &letters )
{
	std::string result = "\n";
	for( const std::string &row : letters )
	{
		result += row + "\n";
	}
	return result;
}

inline std::ostream &operator<<( std::ostream &o, const Picture &picture )
{
	return o << show( picture.letters() );
}

/// How many pixels of a picture's letters show the letter, within the columns x0..x1 and rows
/// y0..y1 (inclusive, row 0 at the top), or in the whole picture.
inline int letterCount( const std::vector<std::string> &letters, char c, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1 )
{
	x1 = x1 < 0 ? int( letters.empty() ? 0 : letters[0].size() ) - 1 : x1;
	y1 = y1 < 0 ? int( letters.size() ) - 1 : y1;
	int result = 0;
	for( int y = y0; y <= y1; ++y )
	{
		for( int x = x0; x <= x1; ++x )
		{
			result += letters[y][x] == c;
		}
	}
	return result;
}

/// Keeps the attributes given (all of them unless told), both matrices and the matrix mode as
/// a test found them; with a projection, loads it and an identity model-view for the scope.
class ScopedGLRestore
{

	public :

		explicit ScopedGLRestore( GLbitfield attributes = GL_ALL_ATTRIB_BITS, const std::optional<Imath::M44f> &projection = std::nullopt )
		{
			glPushAttrib( attributes );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			if( projection )
			{
				glLoadMatrixf( projection->getValue() );
			}
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			if( projection )
			{
				glLoadIdentity();
			}
		}

		~ScopedGLRestore()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

		ScopedGLRestore( const ScopedGLRestore & ) = delete;
		ScopedGLRestore &operator=( const ScopedGLRestore & ) = delete;

};

/// A size x size colour, depth and stencil target, drawn into as a host draws into its own: `draw`
/// binds it, sets a viewport over all of it and sets up the host's frame (no scissor test, every
/// write mask on, no stencil test, blending or logic op, no culling, depth testing as asked),
/// clears it to transparent black at depth 1 and stencil 0, runs the drawing, puts every
/// attribute, both matrices and the binding back, and reads the colours back into `picture`.
class RenderTarget
{

	public :

		/// Whether `draw` turns depth testing on, for drawings that bind no state of their own.
		enum Depth { DepthUntested, DepthTested };
		/// Whether `draw` runs the drawing under a `HostileHostState` made before the frame is set
		/// up, checking afterwards that all of it is untouched and that the drawing put back what
		/// it changed of the state the hostile host sets.
		enum Host { TidyHost, HostileHost };

		/// With a projection, `draw` loads it, and an identity model-view; without one the drawing
		/// sets its own matrices (a scene's camera, or the test's own).
		explicit RenderTarget( int size, const std::optional<Imath::M44f> &projection = std::nullopt, Depth depth = DepthUntested, Host host = TidyHost )
			:	m_size( size ), m_projection( projection ), m_depth( depth ), m_host( host ),
				m_frameBuffer( new VorcelGL::FrameBuffer ), m_depthStencil( std::make_shared<DepthStencilBuffer>( size ) )
		{
			m_frameBuffer->setColor( new VorcelGL::ColorTexture( size, size ), 0 );
			{
				VorcelGL::FrameBuffer::ScopedBinding binding( *m_frameBuffer, GL_FRAMEBUFFER );
				glFramebufferRenderbuffer( GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil->name() );
			}
			m_frameBuffer->validate();
		}

		int size() const
		{
			return m_size;
		}

		/// A projection that views x from left to right and y from bottom to top across the target,
		/// and keeps z from -10 to 10.
		static Imath::M44f orthographic( float left, float right, float bottom, float top )
		{
			const float nearZ = -10, farZ = 10;
			Imath::M44f m;
			m[0][0] = 2 / ( right - left );
			m[1][1] = 2 / ( top - bottom );
			m[2][2] = -2 / ( farZ - nearZ );
			m[3][0] = -( right + left ) / ( right - left );
			m[3][1] = -( top + bottom ) / ( top - bottom );
			m[3][2] = -( farZ + nearZ ) / ( farZ - nearZ );
			return m;
		}

		/// One unit per pixel: pixel (x, y) covers x to x + 1 and y to y + 1.
		static Imath::M44f pixels( int size )
		{
			return orthographic( 0, float( size ), 0, float( size ) );
		}

		const Picture &draw( const std::function<void ()> &drawing )
		{
			std::unique_ptr<HostileHostState> hostile( m_host == HostileHost ? new HostileHostState : nullptr );
			{
				VorcelGL::FrameBuffer::ScopedBinding binding( *m_frameBuffer, GL_FRAMEBUFFER );
				ScopedFrame frame( m_size, m_projection, m_depth );
				if( hostile )
				{
					const HostStateSnapshot before;
					drawing();
					HostStateSnapshot().expectEqual( before, "was not put back by the drawing" );
					EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
				}
				else
				{
					drawing();
				}
			}
			m_picture = Picture( m_frameBuffer->getColor( 0 )->imagePrimitive() );
			if( hostile )
			{
				hostile->expectUntouched();
			}
			return m_picture;
		}

		/// What the last drawing left.
		const Picture &picture() const
		{
			return m_picture;
		}

	private :

		// The host's frame for the drawing, its own attributes and matrices put back at the end,
		// should the drawing throw too.
		class ScopedFrame : public ScopedGLRestore
		{
			public :
				ScopedFrame( int size, const std::optional<Imath::M44f> &projection, Depth depth )
					:	ScopedGLRestore( GL_ALL_ATTRIB_BITS, projection )
				{
					glViewport( 0, 0, size, size );
					glDisable( GL_SCISSOR_TEST );
					glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
					glDepthMask( GL_TRUE );
					glStencilMask( ~0u );
					glDisable( GL_STENCIL_TEST );
					glDisable( GL_BLEND );
					glDisable( GL_COLOR_LOGIC_OP );
					glDisable( GL_CULL_FACE );
					depth == DepthTested ? glEnable( GL_DEPTH_TEST ) : glDisable( GL_DEPTH_TEST );
					glClearColor( 0, 0, 0, 0 );
					glClearDepth( 1 );
					glClearStencil( 0 );
					glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT );
				}
		};

		// Depth and stencil in one buffer, as a host's window has them: a stencil test acts only
		// where there is a stencil buffer, and the library's depth texture holds none.
		class DepthStencilBuffer
		{
			public :
				explicit DepthStencilBuffer( int size )
				{
					GLint previous = 0;
					glGetIntegerv( GL_RENDERBUFFER_BINDING, &previous );
					glGenRenderbuffers( 1, &m_name );
					glBindRenderbuffer( GL_RENDERBUFFER, m_name );
					glRenderbufferStorage( GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size );
					glBindRenderbuffer( GL_RENDERBUFFER, previous );
				}
				~DepthStencilBuffer()
				{
					glDeleteRenderbuffers( 1, &m_name );
				}
				DepthStencilBuffer( const DepthStencilBuffer & ) = delete;
				DepthStencilBuffer &operator=( const DepthStencilBuffer & ) = delete;
				GLuint name() const
				{
					return m_name;
				}
			private :
				GLuint m_name = 0;
		};

		int m_size;
		std::optional<Imath::M44f> m_projection;
		Depth m_depth;
		Host m_host;
		VorcelGL::FrameBufferPtr m_frameBuffer;
		std::shared_ptr<DepthStencilBuffer> m_depthStencil;
		Picture m_picture;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERTARGET_H
