#ifndef VORCELGL_TEST_RENDERER_RENDERERPRIMITIVETESTSUPPORT_H
#define VORCELGL_TEST_RENDERER_RENDERERPRIMITIVETESTSUPPORT_H

#include "CapturedMessages.h"
#include "HostileHostState.h"
#include "RenderTarget.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "VorcelGL/Exception.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/ShaderLoader.h"

#include "VorcelImage/ImagePrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Reader.h"
#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"

#include "gtest/gtest.h"

#include <cmath>
#include <functional>
#include <optional>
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

/// The pixel at a point of the plane z = 0 as the picture camera sees it.
inline Imath::Color4f at( const Picture &picture, float x, float y )
{
	const int px = int( std::floor( ( x + 2.0f ) / 4.0f * picture.width() ) );
	const int rowFromTop = int( std::floor( ( 2.0f - y ) / 4.0f * picture.height() ) );
	return picture.pixel( px, picture.height() - 1 - rowFromTop );
}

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

/// Nothing drawn there: the transparent black the picture starts from.
inline ::testing::AssertionResult isEmpty( const Imath::Color4f &pixel )
{
	return colorNear( pixel, Imath::Color4f( 0 ), 0.01f );
}

inline Imath::M44f translation( float x, float y, float z = 0 )
{
	return Imath::M44f().setTranslation( Imath::V3f( x, y, z ) );
}

inline void setColor( VorcelGL::Renderer &r, const Imath::Color4f &c )
{
	r.setAttribute( "gl:color", new Vorcel::Color4fData( c ) );
}

inline VorcelScene::PrimitiveVariableMap positions( const std::vector<Imath::V3f> &p )
{
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( p ) );
	return primVars;
}

/// A square facing the picture camera, from (x0, y0) to (x1, y1) in the plane z = 0.
inline void square( VorcelGL::Renderer &r, float x0, float y0, float x1, float y1 )
{
	r.mesh(
		new Vorcel::IntVectorData( { 4 } ), new Vorcel::IntVectorData( { 0, 1, 2, 3 } ), "linear",
		positions( { Imath::V3f( x0, y0, 0 ), Imath::V3f( x1, y0, 0 ), Imath::V3f( x1, y1, 0 ), Imath::V3f( x0, y1, 0 ) } )
	);
}

typedef std::function<void( VorcelGL::Renderer & )> Description;

/// The image a display wrote, null (with a failure) when there is none to read.
inline VorcelImage::ConstImagePrimitivePtr readImage( const std::string &fileName )
{
	Vorcel::ReaderPtr reader = Vorcel::Reader::create( fileName );
	EXPECT_TRUE( reader ) << fileName;
	return reader ? Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( reader->read() ) : nullptr;
}

inline Picture readPicture( const std::string &fileName )
{
	return Picture( readImage( fileName ) );
}

/// A world whose outer surface shader does not compile. The renderer warns once, with what its own
/// loader (it has an include path of its own) says of the source, and leaves out what lies under
/// that shader; a block under it with a shader of its own still draws, and so does what follows.
class WorldWithABrokenShader
{

	public :

		WorldWithABrokenShader()
		{
			const Vorcel::SearchPath includePath( VORCELGL_SOURCE_DIR "/glsl" );
			VorcelGL::ShaderLoaderPtr loader = new VorcelGL::ShaderLoader( Vorcel::SearchPath( "" ), &includePath );
			m_log = thrownText<VorcelGL::Exception>( [&] { loader->create( "", "", m_source ); } );
			EXPECT_NE( m_log, "" );
		}

		void operator()( VorcelGL::Renderer &r ) const
		{
			setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
			r.attributeBegin();
			Vorcel::CompoundDataMap parameters;
			parameters["gl:fragmentSource"] = new Vorcel::StringData( m_source );
			r.shader( "surface", "", parameters );
			square( r, -1.8f, -1.8f, -0.2f, -0.2f );
			r.concatTransform( translation( -1, 1 ) );
			r.sphere( 0.8f, -1, 1, 360, VorcelScene::PrimitiveVariableMap() );
			r.disk( 0.8f, 0, 360, VorcelScene::PrimitiveVariableMap() );
			r.attributeBegin();
			parameters["gl:fragmentSource"] = new Vorcel::StringData( "void main() { gl_FragColor = vec4( 0, 0, 1, 1 ); }" );
			r.shader( "surface", "", parameters );
			r.concatTransform( translation( 2, 0 ) );
			r.disk( 0.8f, 0, 360, VorcelScene::PrimitiveVariableMap() );
			r.attributeEnd();
			r.attributeEnd();
			square( r, 0.2f, -1.8f, 1.8f, -0.2f );
		}

		void expectDrawnAndReported( const Picture &picture, const std::vector<Vorcel::CapturingMessageHandler::Message> &messages ) const
		{
			expectMessages( messages, { { Vorcel::Msg::Warning, "Renderer::shader", m_log } } );
			EXPECT_TRUE( isEmpty( at( picture, -1, -1 ) ) );
			EXPECT_TRUE( isEmpty( at( picture, -1, 1 ) ) );
			EXPECT_TRUE( colorNear( at( picture, 1, 1 ), Imath::Color4f( 0, 0, 1, 1 ) ) );
			EXPECT_TRUE( colorNear( at( picture, 1, -1 ), Imath::Color4f( 1, 0, 0, 1 ) ) );
		}

	private :

		const std::string m_source = "void main() { gl_FragColor = this is not GLSL; }";
		std::string m_log;

};

/// An image without channels, of which no texture can be made, then a 2 x 2 square.
inline void imageThatCannotBeATextureThenASquare( VorcelGL::Renderer &r )
{
	setColor( r, Imath::Color4f( 1, 0, 0, 1 ) );
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( 1 ) );
	r.image( window, window, VorcelScene::PrimitiveVariableMap() );
	square( r, -1, -1, 1, 1 );
}

inline const std::vector<ExpectedMessage> &imageThatCannotBeATextureMessages()
{
	static const std::vector<ExpectedMessage> messages = {
		{ Vorcel::Msg::Warning, "Renderer::image", "Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]." },
	};
	return messages;
}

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
		HostileHostState hostile;
		renderer.worldBegin();
		world( renderer );
		renderer.worldEnd();
		hostile.expectUntouched();
	}

	VorcelImage::ConstImagePrimitivePtr image = readImage( fileName );
	if( !image )
	{
		ADD_FAILURE() << "no picture was written";
		image = new VorcelImage::ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 0 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 0 ) ) );
	}
	return Picture( image );
}

/// Draws a scene into a target of the picture's size, under a hostile host, and reads it back. The
/// host owns the viewport and the clear; the scene draws into what it is given.
inline Picture renderScene( const VorcelGL::Scene *scene )
{
	RenderTarget target( g_pictureSize, std::nullopt, RenderTarget::DepthUntested, RenderTarget::HostileHost );
	return target.draw( [&] { scene->render(); } );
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
