#ifndef VORCELGL_TEST_RENDERER_RENDERERPRIMITIVETESTSUPPORT_H
#define VORCELGL_TEST_RENDERER_RENDERERPRIMITIVETESTSUPPORT_H

#include "TemporaryDirectory.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/Reader.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"

#include "gtest/gtest.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// The camera every picture of these tests is taken with: orthographic, looking down -z from
/// z = 5, one unit of x or y across a quarter of the 64 x 64 pixel picture: (-2, -2) to (2, 2).
const int g_pictureSize = 64;

inline void addPictureCamera( VorcelGL::Renderer &renderer )
{
	Vorcel::CompoundDataMap parameters;
	parameters["projection"] = new Vorcel::StringData( "orthographic" );
	parameters["resolution"] = new Vorcel::V2iData( Imath::V2i( g_pictureSize, g_pictureSize ) );
	parameters["screenWindow"] = new Vorcel::Box2fData( Imath::Box2f( Imath::V2f( -2 ), Imath::V2f( 2 ) ) );
	renderer.transformBegin();
	renderer.concatTransform( Imath::M44f().setTranslation( Imath::V3f( 0, 0, 5 ) ) );
	renderer.camera( "main", parameters );
	renderer.transformEnd();
}

/// A picture read back, rows top-down.
struct Picture
{
	VorcelImage::ConstImagePrimitivePtr image;

	int width() const
	{
		return image->getDataWindow().size().x + 1;
	}

	int height() const
	{
		return image->getDataWindow().size().y + 1;
	}

	float channel( const char *name, int x, int y ) const
	{
		const Vorcel::FloatVectorData *c = image->getChannel<float>( name );
		return c ? c->readable()[y * width() + x] : 0.0f;
	}

	Imath::Color4f pixel( int x, int y ) const
	{
		return Imath::Color4f( channel( "R", x, y ), channel( "G", x, y ), channel( "B", x, y ), channel( "A", x, y ) );
	}

	/// The pixel at a point of the plane z = 0 as the picture camera sees it.
	Imath::Color4f at( float x, float y ) const
	{
		const int px = int( std::floor( ( x + 2.0f ) / 4.0f * width() ) );
		const int py = int( std::floor( ( 2.0f - y ) / 4.0f * height() ) );
		return pixel( px, py );
	}

	/// How many pixels are not transparent black.
	size_t coveredPixels() const
	{
		size_t n = 0;
		for( int y = 0; y < height(); ++y )
		{
			for( int x = 0; x < width(); ++x )
			{
				const Imath::Color4f p = pixel( x, y );
				n += ( p.r + p.g + p.b + p.a ) > 0.01f;
			}
		}
		return n;
	}
};

inline ::testing::AssertionResult colorNear( const Imath::Color4f &actual, const Imath::Color4f &expected, float tolerance = 0.02f )
{
	for( int i = 0; i < 4; ++i )
	{
		if( std::fabs( actual[i] - expected[i] ) > tolerance )
		{
			return ::testing::AssertionFailure()
				<< "pixel (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a << ")"
				<< " is not (" << expected.r << ", " << expected.g << ", " << expected.b << ", " << expected.a << ")";
		}
	}
	return ::testing::AssertionSuccess();
}

/// GL state a host may well have set when it calls the renderer, all of it legal and none of it
/// what the renderer wants: a scissor box, pixel store settings, a current colour and texture
/// coordinates, bound buffers and textures on another unit. Restored at the end of the scope.
class HostileGLState
{

	public :

		HostileGLState()
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glPushClientAttrib( GL_CLIENT_ALL_ATTRIB_BITS );
			glEnable( GL_SCISSOR_TEST );
			glScissor( 0, 0, 3, 3 );
			glPixelStorei( GL_PACK_ALIGNMENT, 8 );
			glPixelStorei( GL_PACK_ROW_LENGTH, 13 );
			glPixelStorei( GL_PACK_SKIP_ROWS, 2 );
			glPixelStorei( GL_UNPACK_ALIGNMENT, 8 );
			glPixelStorei( GL_UNPACK_ROW_LENGTH, 13 );
			glColor4f( 0.3f, 0.9f, 0.1f, 0.5f );
			glMultiTexCoord4f( GL_TEXTURE0, 0.7f, 0.2f, 0.5f, 2.0f );
			// Read back at once: Mesa credits a current value to the attribute level open when it
			// reaches the context, and a push of the test's own may come first, whose pop would then
			// keep this level's pop from putting the test's colour back.
			GLfloat color[4];
			glGetFloatv( GL_CURRENT_COLOR, color );
			glGenBuffers( 1, &m_buffer );
			glBindBuffer( GL_ARRAY_BUFFER, m_buffer );
			glGenTextures( 1, &m_texture );
			glActiveTexture( GL_TEXTURE3 );
			glBindTexture( GL_TEXTURE_2D, m_texture );
		}

		~HostileGLState()
		{
			glBindTexture( GL_TEXTURE_2D, 0 );
			glActiveTexture( GL_TEXTURE0 );
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
			glDeleteTextures( 1, &m_texture );
			glDeleteBuffers( 1, &m_buffer );
			glPopClientAttrib();
			glPopAttrib();
		}

	private :

		GLuint m_buffer = 0;
		GLuint m_texture = 0;

};

typedef std::function<void( VorcelGL::Renderer & )> Description;

/// Describes a world in immediate mode with the picture camera and one "rgba" display, under
/// hostile host state, and reads the written display back.
inline Picture renderImmediate( const Description &world, const Description &beforeWorld = Description() )
{
	TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "picture.exr" );

	VorcelGL::Renderer renderer;
	addPictureCamera( renderer );
	renderer.display( fileName, "exr", "rgba", Vorcel::CompoundDataMap() );
	if( beforeWorld )
	{
		beforeWorld( renderer );
	}
	{
		HostileGLState hostile;
		renderer.worldBegin();
		world( renderer );
		renderer.worldEnd();
	}

	Picture picture;
	Vorcel::ReaderPtr reader = Vorcel::Reader::create( fileName );
	EXPECT_TRUE( reader ) << fileName;
	if( reader )
	{
		picture.image = Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( reader->read() );
	}
	if( !picture.image )
	{
		ADD_FAILURE() << "no picture was written";
		picture.image = new VorcelImage::ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 0 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 0 ) ) );
	}
	return picture;
}

/// Draws a scene into a frame buffer of the picture's size and reads it back.
inline Picture renderScene( const VorcelGL::Scene *scene )
{
	VorcelGL::FrameBufferPtr frameBuffer = new VorcelGL::FrameBuffer;
	frameBuffer->setColor( new VorcelGL::ColorTexture( g_pictureSize, g_pictureSize ), 0 );
	frameBuffer->setDepth( new VorcelGL::DepthTexture( g_pictureSize, g_pictureSize, nullptr ) );
	frameBuffer->validate();
	{
		HostileGLState hostile;
		VorcelGL::FrameBuffer::ScopedBinding binding( *frameBuffer, GL_FRAMEBUFFER );
		glPushAttrib( GL_ALL_ATTRIB_BITS );
		// The host owns the viewport and the clear; the scene draws into what it is given.
		glDisable( GL_SCISSOR_TEST );
		glViewport( 0, 0, g_pictureSize, g_pictureSize );
		glClearColor( 0, 0, 0, 0 );
		glClearDepth( 1 );
		glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		scene->render();
		glPopAttrib();
	}
	Picture picture;
	picture.image = VorcelGL::ConstColorTexturePtr( Vorcel::runTimeCast<const VorcelGL::ColorTexture>( frameBuffer->getColor( 0 ).get() ) )->imagePrimitive();
	return picture;
}

/// Describes a world in deferred mode with the picture camera and returns its scene.
inline VorcelGL::ScenePtr buildDeferred( const Description &world, const Description &beforeWorld = Description() )
{
	VorcelGL::Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	addPictureCamera( renderer );
	if( beforeWorld )
	{
		beforeWorld( renderer );
	}
	renderer.worldBegin();
	world( renderer );
	renderer.worldEnd();
	return renderer.scene();
}

inline Picture renderDeferred( const Description &world, const Description &beforeWorld = Description() )
{
	VorcelGL::ScenePtr scene = buildDeferred( world, beforeWorld );
	EXPECT_TRUE( scene );
	return renderScene( scene.get() );
}

/// A group and what it holds, found by a depth-first walk.
struct Leaf
{
	const VorcelGL::Group *group;
	const VorcelGL::Renderable *child;
	Imath::M44f transform; // of the group and its ancestors, root included
};

inline void collectLeaves( const VorcelGL::Group *group, const Imath::M44f &parentTransform, std::vector<Leaf> &leaves )
{
	const Imath::M44f transform = group->getTransform() * parentTransform;
	for( const auto &child : group->children() )
	{
		if( const VorcelGL::Group *childGroup = Vorcel::runTimeCast<const VorcelGL::Group>( child.get() ) )
		{
			collectLeaves( childGroup, transform, leaves );
		}
		else
		{
			leaves.push_back( { group, child.get(), transform } );
		}
	}
}

/// Every renderable that is not a group, with the group holding it, in drawing order.
inline std::vector<Leaf> leaves( const VorcelGL::Scene *scene )
{
	std::vector<Leaf> result;
	collectLeaves( scene->root().get(), Imath::M44f(), result );
	return result;
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERER_RENDERERPRIMITIVETESTSUPPORT_H
