#ifndef VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H

#include "VorcelGL/Buffer.h"
#include "VorcelGL/Camera.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/SearchPath.h"

#include "Imath/ImathColor.h"

#include "boost/noncopyable.hpp"

#include "gtest/gtest.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// A shader loader that finds the library's own GLSL include files, as a host must give one. A new
/// one each time, so that what it compiles goes with the states that use it.
inline VorcelGL::ShaderLoaderPtr glslShaderLoader()
{
	const Vorcel::SearchPath includePaths( VORCELGL_SOURCE_DIR "/glsl" );
	return new VorcelGL::ShaderLoader( Vorcel::SearchPath( "" ), &includePaths );
}

/// A shader component of the constant fragment stage, so every lit pixel has exactly the colour.
inline VorcelGL::StateComponentPtr constantShaderComponent()
{
	return new VorcelGL::ShaderStateComponent(
		glslShaderLoader(), VorcelGL::TextureLoader::defaultTextureLoader(),
		"", "", VorcelGL::Shader::constantFragmentSource(), new Vorcel::CompoundObject
	);
}

/// A complete state: the defaults, the constant shader, the colour and the components given.
inline VorcelGL::StatePtr drawingState( const Imath::Color4f &color, const std::vector<VorcelGL::StateComponentPtr> &components = {} )
{
	VorcelGL::StatePtr state = new VorcelGL::State( *VorcelGL::State::defaultState() );
	state->add( constantShaderComponent() );
	state->add( new VorcelGL::Color( color ) );
	for( const VorcelGL::StateComponentPtr &c : components )
	{
		state->add( c );
	}
	return state;
}

/// A size x size colour and depth target drawn into with one unit per pixel: x and y from 0 to
/// size, pixel (x, y) covering x to x + 1 and y to y + 1, y up.
class PixelTarget
{

	public :

		explicit PixelTarget( int size )
			:	m_size( size ), m_frameBuffer( new VorcelGL::FrameBuffer )
		{
			m_frameBuffer->setColor( new VorcelGL::ColorTexture( size, size ), 0 );
			m_frameBuffer->setDepth( new VorcelGL::DepthTexture( size, size, nullptr ) );
			m_frameBuffer->validate();
		}

		int size() const
		{
			return m_size;
		}

		void draw( const std::function<void ()> &drawing )
		{
			VorcelGL::FrameBuffer::ScopedBinding binding( *m_frameBuffer, GL_FRAMEBUFFER );
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glLoadIdentity();
			glOrtho( 0, m_size, 0, m_size, -10, 10 );
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glLoadIdentity();
			glViewport( 0, 0, m_size, m_size );
			glClearColor( 0, 0, 0, 0 );
			glClearDepth( 1 );
			glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
			try
			{
				drawing();
			}
			catch( ... )
			{
				restore();
				throw;
			}
			restore();
			read();
		}

		/// The colour of pixel (x, y), y up.
		Imath::Color4f pixel( int x, int y ) const
		{
			// Read-backs come top row first.
			const size_t i = ( m_size - 1 - y ) * m_size + x;
			return Imath::Color4f( m_r[i], m_g[i], m_b[i], m_a[i] );
		}

		/// Anything drawn there.
		bool lit( int x, int y ) const
		{
			return pixel( x, y ).a > 0.5f;
		}

		size_t litCount() const
		{
			size_t count = 0;
			for( int y = 0; y < m_size; ++y )
			{
				for( int x = 0; x < m_size; ++x )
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
			for( int x = 0; x < m_size; ++x )
			{
				runs += lit( x, y ) && ( x == 0 || !lit( x - 1, y ) );
			}
			return runs;
		}

		int litRunsInColumn( int x ) const
		{
			int runs = 0;
			for( int y = 0; y < m_size; ++y )
			{
				runs += lit( x, y ) && ( y == 0 || !lit( x, y - 1 ) );
			}
			return runs;
		}

		/// The picture, top row first: '#' for lit, '.' for clear; for failure messages.
		std::string picture() const
		{
			std::string s;
			for( int y = m_size - 1; y >= 0; --y )
			{
				for( int x = 0; x < m_size; ++x )
				{
					s += lit( x, y ) ? '#' : '.';
				}
				s += '\n';
			}
			return s;
		}

	private :

		void restore()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

		void read()
		{
			VorcelImage::ConstImagePrimitivePtr image = m_frameBuffer->getColor( 0 )->imagePrimitive();
			m_r = image->getChannel<float>( "R" )->readable();
			m_g = image->getChannel<float>( "G" )->readable();
			m_b = image->getChannel<float>( "B" )->readable();
			m_a = image->getChannel<float>( "A" )->readable();
		}

		int m_size;
		VorcelGL::FrameBufferPtr m_frameBuffer;
		std::vector<float> m_r, m_g, m_b, m_a;

};

// A scene of one named leaf seen through a camera whose screen is x and y from 0 to 64.
inline VorcelGL::ScenePtr namedScene( const std::string &name, VorcelGL::RenderablePtr renderable, const std::vector<VorcelGL::StateComponentPtr> &components, const Imath::M44f &transform = Imath::M44f() )
{
	VorcelGL::ScenePtr scene = new VorcelGL::Scene;
	scene->setCamera( new VorcelGL::Camera(
		Imath::M44f().setTranslation( Imath::V3f( 0, 0, 5 ) ), true, Imath::V2i( 64 ),
		Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 64 ) ), Imath::V2f( 0.1f, 100 )
	) );
	VorcelGL::GroupPtr group = new VorcelGL::Group;
	group->getState()->add( constantShaderComponent() );
	group->getState()->add( new VorcelGL::NameStateComponent( name ) );
	for( const VorcelGL::StateComponentPtr &c : components )
	{
		group->getState()->add( c );
	}
	group->setTransform( transform );
	group->addChild( renderable );
	scene->root()->addChild( group );
	return scene;
}

// The names hit in the region (0 to 1 across the 64 x 64 viewport, y down), each once.
inline std::set<std::string> pick( const VorcelGL::Scene &scene, VorcelGL::Selector::Mode mode, const Imath::Box2f &region )
{
	std::vector<VorcelGL::HitRecord> hits;
	PixelTarget target( 64 );
	target.draw( [&] { scene.select( mode, region, hits ); } );
	std::set<std::string> names;
	for( const VorcelGL::HitRecord &h : hits )
	{
		names.insert( VorcelGL::NameStateComponent::nameFromGLName( h.name ) );
	}
	return names;
}

// A square region of side 4 around (x, y), y up as in the scene.
inline Imath::Box2f around( float x, float y )
{
	return Imath::Box2f( Imath::V2f( ( x - 2 ) / 64, 1 - ( y + 2 ) / 64 ), Imath::V2f( ( x + 2 ) / 64, 1 - ( y - 2 ) / 64 ) );
}

/// Legal host state that drawing must neither depend on nor disturb: another program current,
/// other buffers bound for vertices and indices, another texture unit active with a texture bound,
/// odd pixel store and line width, a faint current colour and odd texture coordinates. Checks on
/// `expectUntouched` that all of it is still there.
class HostileGLState : boost::noncopyable
{

	public :

		HostileGLState()
			:	m_arrayBuffer( dummy(), 16, GL_ARRAY_BUFFER, GL_STATIC_DRAW ),
				m_elementBuffer( dummy(), 16, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW ),
				m_texture( 2, 2 )
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glPushClientAttrib( GL_CLIENT_ALL_ATTRIB_BITS );
			glGetIntegerv( GL_CURRENT_PROGRAM, &m_previousProgram );
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &m_previousArrayBuffer );
			glGetIntegerv( GL_ELEMENT_ARRAY_BUFFER_BINDING, &m_previousElementBuffer );

			glUseProgram( VorcelGL::Shader::facingRatio()->program() );
			m_arrayBuffer.bindRaw( GL_ARRAY_BUFFER );
			m_elementBuffer.bindRaw( GL_ELEMENT_ARRAY_BUFFER );
			glActiveTexture( GL_TEXTURE3 );
			m_texture.bind();
			glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
			glPixelStorei( GL_PACK_ALIGNMENT, 8 );
			glLineWidth( 7.0f );
			glPointSize( 5.0f );
			glColor4fv( hostColor().getValue() );
			glMultiTexCoord4fv( GL_TEXTURE0, hostTexCoord() );
			// Read back at once: Mesa credits a current value to the attribute level open when it
			// reaches the context, and a push of the test's own may come first, whose pop would then
			// keep this level's pop from putting the test's colour back.
			GLfloat color[4];
			glGetFloatv( GL_CURRENT_COLOR, color );
		}

		static const Imath::Color4f &hostColor()
		{
			static const Imath::Color4f c( 0.3f, 0.9f, 0.1f, 0.25f );
			return c;
		}

		void expectUntouched() const
		{
			GLint value = 0;
			glGetIntegerv( GL_CURRENT_PROGRAM, &value );
			EXPECT_EQ( GLuint( value ), VorcelGL::Shader::facingRatio()->program() );
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &value );
			EXPECT_EQ( GLuint( value ), m_arrayBuffer.name() );
			glGetIntegerv( GL_ELEMENT_ARRAY_BUFFER_BINDING, &value );
			EXPECT_EQ( GLuint( value ), m_elementBuffer.name() );
			glGetIntegerv( GL_ACTIVE_TEXTURE, &value );
			EXPECT_EQ( value, GL_TEXTURE3 );
			GLfloat width = 0;
			glGetFloatv( GL_LINE_WIDTH, &width );
			EXPECT_EQ( width, 7.0f );
			glGetFloatv( GL_POINT_SIZE, &width );
			EXPECT_EQ( width, 5.0f );
			GLboolean enabled = glIsEnabled( GL_TEXTURE_2D );
			EXPECT_FALSE( enabled );
			Imath::Color4f color;
			glGetFloatv( GL_CURRENT_COLOR, color.getValue() );
			EXPECT_EQ( color, hostColor() );
			// The current texture coordinates are the active unit's.
			GLfloat texCoord[4];
			glActiveTexture( GL_TEXTURE0 );
			glGetFloatv( GL_CURRENT_TEXTURE_COORDS, texCoord );
			glActiveTexture( GL_TEXTURE3 );
			EXPECT_EQ( std::vector<GLfloat>( texCoord, texCoord + 4 ), std::vector<GLfloat>( hostTexCoord(), hostTexCoord() + 4 ) );
		}

		~HostileGLState()
		{
			glUseProgram( m_previousProgram );
			glBindBuffer( GL_ARRAY_BUFFER, m_previousArrayBuffer );
			glBindBuffer( GL_ELEMENT_ARRAY_BUFFER, m_previousElementBuffer );
			glPopClientAttrib();
			glPopAttrib();
		}

	private :

		static const GLfloat *hostTexCoord()
		{
			static const GLfloat st[4] = { 0.7f, 0.2f, 0.5f, 2.0f };
			return st;
		}

		static const void *dummy()
		{
			static const float data[4] = { 0, 0, 0, 0 };
			return data;
		}

		// A buffer whose name can be bound and compared, beyond the scoped bindings of the library.
		class NamedBuffer
		{
			public :
				NamedBuffer( const void *data, size_t size, GLenum target, GLenum usage )
				{
					glGenBuffers( 1, &m_name );
					GLint previous = 0;
					glGetIntegerv( target == GL_ARRAY_BUFFER ? GL_ARRAY_BUFFER_BINDING : GL_ELEMENT_ARRAY_BUFFER_BINDING, &previous );
					glBindBuffer( target, m_name );
					glBufferData( target, size, data, usage );
					glBindBuffer( target, previous );
				}
				~NamedBuffer()
				{
					glDeleteBuffers( 1, &m_name );
				}
				void bindRaw( GLenum target ) const
				{
					glBindBuffer( target, m_name );
				}
				GLuint name() const
				{
					return m_name;
				}
			private :
				GLuint m_name;
		};

		GLint m_previousProgram;
		GLint m_previousArrayBuffer;
		GLint m_previousElementBuffer;
		NamedBuffer m_arrayBuffer;
		NamedBuffer m_elementBuffer;
		VorcelGL::ColorTexture m_texture;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H
