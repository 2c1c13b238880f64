#ifndef VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H

#include "GLTestFixture.h"
#include "LetterPicture.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"

#include "boost/noncopyable.hpp"

#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// GL state that the passes change and must put back, beyond what the fixture checks.
struct PassStateSnapshot
{
	PassStateSnapshot()
	{
		glGetIntegerv( GL_POLYGON_MODE, polygonMode );
		glGetBooleanv( GL_DEPTH_WRITEMASK, &depthMask );
		glGetFloatv( GL_LINE_WIDTH, &lineWidth );
		glGetFloatv( GL_POINT_SIZE, &pointSize );
		glGetFloatv( GL_POLYGON_OFFSET_FACTOR, &offsetFactor );
		glGetFloatv( GL_POLYGON_OFFSET_UNITS, &offsetUnits );
		offsetFill = glIsEnabled( GL_POLYGON_OFFSET_FILL );
		offsetLine = glIsEnabled( GL_POLYGON_OFFSET_LINE );
		offsetPoint = glIsEnabled( GL_POLYGON_OFFSET_POINT );
		blend = glIsEnabled( GL_BLEND );
		glGetIntegerv( GL_ATTRIB_STACK_DEPTH, &attribStackDepth );
		glGetIntegerv( GL_CURRENT_PROGRAM, &program );
		glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &arrayBuffer );
		glGetIntegerv( GL_ELEMENT_ARRAY_BUFFER_BINDING, &elementArrayBuffer );
	}

	void expectSame( const PassStateSnapshot &before ) const
	{
		EXPECT_EQ( polygonMode[0], before.polygonMode[0] );
		EXPECT_EQ( polygonMode[1], before.polygonMode[1] );
		EXPECT_EQ( depthMask, before.depthMask );
		EXPECT_EQ( lineWidth, before.lineWidth );
		EXPECT_EQ( pointSize, before.pointSize );
		EXPECT_EQ( offsetFactor, before.offsetFactor );
		EXPECT_EQ( offsetUnits, before.offsetUnits );
		EXPECT_EQ( offsetFill, before.offsetFill );
		EXPECT_EQ( offsetLine, before.offsetLine );
		EXPECT_EQ( offsetPoint, before.offsetPoint );
		EXPECT_EQ( blend, before.blend );
		EXPECT_EQ( attribStackDepth, before.attribStackDepth );
		EXPECT_EQ( program, before.program );
		EXPECT_EQ( arrayBuffer, before.arrayBuffer );
		EXPECT_EQ( elementArrayBuffer, before.elementArrayBuffer );
		EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
	}

	GLint polygonMode[2];
	GLboolean depthMask;
	GLfloat lineWidth;
	GLfloat pointSize;
	GLfloat offsetFactor;
	GLfloat offsetUnits;
	GLboolean offsetFill;
	GLboolean offsetLine;
	GLboolean offsetPoint;
	GLboolean blend;
	GLint attribStackDepth;
	GLint program;
	GLint arrayBuffer;
	GLint elementArrayBuffer;
};

/// What a host might well have set when it calls the library: other buffers bound (with data that
/// would draw nonsense if used), another program current, wide lines and points, a polygon offset,
/// packed pixel rows, another texture unit, a current colour and texture coordinates. Legal, and
/// none of it may change what is drawn.
class HostileHostState : boost::noncopyable
{

	public :

		HostileHostState()
			:	m_junk( new VorcelGL::Buffer( junk().data(), junk().size() * sizeof( float ), GL_ARRAY_BUFFER, GL_STATIC_DRAW ) ),
				m_arrayBinding( *m_junk, GL_ARRAY_BUFFER ), m_elementBinding( *m_junk, GL_ELEMENT_ARRAY_BUFFER )
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glPushClientAttrib( GL_CLIENT_ALL_ATTRIB_BITS );
			glGetIntegerv( GL_CURRENT_PROGRAM, &m_program );
			glUseProgram( VorcelGL::Shader::facingRatio()->program() );
			glLineWidth( 7 );
			glPointSize( 9 );
			glPolygonOffset( 30, 30 );
			glPixelStorei( GL_PACK_ALIGNMENT, 1 );
			glPixelStorei( GL_PACK_ROW_LENGTH, 3 );
			glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
			glPixelStorei( GL_UNPACK_SKIP_ROWS, 2 );
			glActiveTexture( GL_TEXTURE3 );
			glColor4f( 0.3f, 0.2f, 0.1f, 0.5f );
			glMultiTexCoord4f( GL_TEXTURE0, 0.7f, 0.2f, 0.5f, 2.0f );
			// Read back at once: Mesa credits a current value to the attribute level open when it
			// reaches the context, and a push of the test's own may come first, whose pop would then
			// keep this level's pop from putting the test's colour back.
			GLfloat color[4];
			glGetFloatv( GL_CURRENT_COLOR, color );
		}

		~HostileHostState()
		{
			glUseProgram( m_program );
			glPopClientAttrib();
			glPopAttrib();
		}

	private :

		static const std::vector<float> &junk()
		{
			static const std::vector<float> g_junk( 4096, 1e6f );
			return g_junk;
		}

		VorcelGL::BufferPtr m_junk;
		VorcelGL::Buffer::ScopedBinding m_arrayBinding;
		VorcelGL::Buffer::ScopedBinding m_elementBinding;
		GLint m_program;

};

/// A 64 x 64 colour and depth target viewed orthographically: x and y from -1 to 1 fill it, z from
/// -10 to 10 is kept, and +y is up in the picture.
class OrthographicTarget
{

	public :

		static const int size = 64;

		OrthographicTarget()
			:	m_frameBuffer( new VorcelGL::FrameBuffer )
		{
			m_frameBuffer->setColor( new VorcelGL::ColorTexture( size, size ), 0 );
			m_frameBuffer->setDepth( new VorcelGL::DepthTexture( size, size, nullptr ) );
			m_frameBuffer->validate();
		}

		/// Clears and runs `drawing` with the frame buffer bound and the matrices set, under hostile
		/// host state, checking that the state the passes change is back afterwards.
		void draw( const std::function<void ()> &drawing )
		{
			draw( drawing, orthographic() );
		}

		void draw( const std::function<void ()> &drawing, const Imath::M44f &projection )
		{
			VorcelGL::FrameBuffer::ScopedBinding binding( *m_frameBuffer, GL_FRAMEBUFFER );
			glPushAttrib( GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glLoadMatrixf( projection.getValue() );
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glLoadIdentity();
			glViewport( 0, 0, size, size );
			glClearColor( 0, 0, 0, 0 );
			glClearDepth( 1 );
			glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
			glEnable( GL_DEPTH_TEST );
			glDisable( GL_BLEND );
			{
				HostileHostState hostile;
				const PassStateSnapshot before;
				drawing();
				PassStateSnapshot().expectSame( before );
			}
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

		static Imath::M44f orthographic( float left = -1, float right = 1, float bottom = -1, float top = 1 )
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

		/// The picture as letters, top row first (see letterPicture).
		std::vector<std::string> picture() const
		{
			return letterPicture( *m_frameBuffer, size );
		}

		/// The colours of one row, row 0 at the top.
		std::vector<Imath::Color4f> row( int y ) const
		{
			VorcelImage::ConstImagePrimitivePtr image = m_frameBuffer->getColor( 0 )->imagePrimitive();
			std::vector<Imath::Color4f> result;
			for( int x = 0; x < size; ++x )
			{
				const size_t i = y * size + x;
				result.push_back( Imath::Color4f(
					image->getChannel<float>( "R" )->readable()[i], image->getChannel<float>( "G" )->readable()[i],
					image->getChannel<float>( "B" )->readable()[i], image->getChannel<float>( "A" )->readable()[i]
				) );
			}
			return result;
		}

		/// How many pixels of the picture show the letter, within the columns x0..x1 and rows
		/// y0..y1 (inclusive, row 0 at the top), or in the whole picture.
		static int count( const std::vector<std::string> &picture, char c, int x0 = 0, int y0 = 0, int x1 = size - 1, int y1 = size - 1 )
		{
			int result = 0;
			for( int y = y0; y <= y1; ++y )
			{
				for( int x = x0; x <= x1; ++x )
				{
					result += picture[y][x] == c;
				}
			}
			return result;
		}

		static std::string show( const std::vector<std::string> &picture )
		{
			std::string result = "\n";
			for( const std::string &row : picture )
			{
				result += row + "\n";
			}
			return result;
		}

	private :

		VorcelGL::FrameBufferPtr m_frameBuffer;

};

/// A shader component of the default vertex stage (or the one given) and the constant fragment
/// stage, so that a primitive draws exactly its "Cs".
inline VorcelGL::ShaderStateComponentPtr constantShader( const std::string &vertexSource = "" )
{
	return new VorcelGL::ShaderStateComponent(
		VorcelGL::ShaderLoader::defaultShaderLoader(), VorcelGL::TextureLoader::defaultTextureLoader(),
		vertexSource, "", VorcelGL::Shader::constantFragmentSource(), new Vorcel::CompoundObject
	);
}

/// A complete state drawing in flat colour, with the components given added over it.
inline VorcelGL::StatePtr flatState( const Imath::Color4f &color, const std::vector<VorcelGL::StateComponentPtr> &components = {} )
{
	VorcelGL::StatePtr state = new VorcelGL::State( true );
	state->add( constantShader() );
	state->add( new VorcelGL::Color( color ) );
	for( const VorcelGL::StateComponentPtr &c : components )
	{
		state->add( c );
	}
	return state;
}

/// Two triangles covering the rectangle x0..x1, y0..y1 at height z, facing +z.
inline std::vector<Imath::V3f> rectangleTriangles( float x0, float y0, float x1, float y1, float z = 0 )
{
	return {
		Imath::V3f( x0, y0, z ), Imath::V3f( x1, y0, z ), Imath::V3f( x1, y1, z ),
		Imath::V3f( x0, y0, z ), Imath::V3f( x1, y1, z ), Imath::V3f( x0, y1, z )
	};
}

/// A mesh of the rectangle as two face-varying triangles.
inline VorcelGL::MeshPrimitivePtr rectangleMesh( float x0, float y0, float x1, float y1, float z = 0 )
{
	VorcelGL::MeshPrimitivePtr mesh = new VorcelGL::MeshPrimitive( 2 );
	mesh->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( rectangleTriangles( x0, y0, x1, y1, z ) )
	) );
	return mesh;
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_PRIMITIVETESTSUPPORT_H
