// An example host of the scene-description renderer. It describes one small world (a floor, two
// named boxes of quads, a sphere, a disk, and a procedural that adds a row of named tiles) twice:
// in immediate mode, written by two displays (colour and depth) and read back; then in deferred
// mode, where the host draws the retained scene itself and picks objects by name.
//
//   vorcelgl-renderer-host [colour image] [depth image] [deferred frame]
//
// The colour image is vorcelgl-renderer-host.png by default (PNG or EXR, by its extension), the
// depth image vorcelgl-renderer-host-depth.exr, and the frame the host draws from the deferred
// scene vorcelgl-renderer-host-deferred.png. It exits non-zero unless both images hold
// something and every pick finds the object it aimed at.

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Exception.h"
#include "Vorcel/Reader.h"
#include "Vorcel/TypedData.h"
#include "Vorcel/Writer.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"

#include <iostream>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace Imath;

namespace
{

const int g_width = 320;
const int g_height = 240;

void quad( VorcelScene::Renderer *renderer, const V3f &corner, const V3f &u, const V3f &v )
{
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData( { corner, corner + u, corner + u + v, corner + v } );
	VorcelScene::PrimitiveVariableMap primVars;
	primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );
	renderer->mesh(
		new Vorcel::IntVectorData( std::vector<int>{ 4 } ), new Vorcel::IntVectorData( std::vector<int>{ 0, 1, 2, 3 } ),
		"linear", primVars
	);
}

void colour( VorcelScene::Renderer *renderer, float r, float g, float b )
{
	renderer->setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( r, g, b, 1 ) ) );
}

void name( VorcelScene::Renderer *renderer, const std::string &n )
{
	renderer->setAttribute( "name", new Vorcel::StringData( n ) );
}

/// A box of six quads around the origin, faces pointing out.
void box( VorcelScene::Renderer *renderer, float h )
{
	quad( renderer, V3f( -h, -h, h ), V3f( 2 * h, 0, 0 ), V3f( 0, 2 * h, 0 ) );
	quad( renderer, V3f( h, -h, -h ), V3f( -2 * h, 0, 0 ), V3f( 0, 2 * h, 0 ) );
	quad( renderer, V3f( h, -h, h ), V3f( 0, 0, -2 * h ), V3f( 0, 2 * h, 0 ) );
	quad( renderer, V3f( -h, -h, -h ), V3f( 0, 0, 2 * h ), V3f( 0, 2 * h, 0 ) );
	quad( renderer, V3f( -h, h, h ), V3f( 2 * h, 0, 0 ), V3f( 0, 0, -2 * h ) );
	quad( renderer, V3f( -h, -h, -h ), V3f( 2 * h, 0, 0 ), V3f( 0, 0, 2 * h ) );
}

/// A row of tiles along x, described only when the renderer asks for it.
class TileRow : public VorcelScene::Renderer::Procedural
{

	public :

		Box3f bound() const override
		{
			return Box3f( V3f( -2, 0.95f, -2 ), V3f( 2, 1.05f, -1 ) );
		}

		void render( VorcelScene::Renderer *renderer ) const override
		{
			for( int i = 0; i < 4; ++i )
			{
				renderer->attributeBegin();
				name( renderer, "tile" + std::to_string( i ) );
				colour( renderer, 0.2f + 0.2f * i, 0.8f, 0.3f );
				renderer->concatTransform( M44f().setTranslation( V3f( -2.0f + i, 1.0f, -2.0f ) ) );
				quad( renderer, V3f( 0.05f, 0, 0.05f ), V3f( 0.9f, 0, 0 ), V3f( 0, 0.9f, 0 ) );
				renderer->attributeEnd();
			}
		}

};

/// The objects the host picks afterwards, with the point of the picture (0 to 1, y down) where each
/// one shows.
struct Target
{
	const char *name;
	V2f where;
};

const std::vector<Target> &targets()
{
	static const std::vector<Target> t = {
		{ "redBox", V2f( 0.30f, 0.62f ) },
		{ "blueBox", V2f( 0.70f, 0.62f ) },
		{ "disk", V2f( 0.5f, 0.71f ) },
		{ "tile0", V2f( 0.345f, 0.30f ) },
		{ "floor", V2f( 0.2f, 0.8f ) },
	};
	return t;
}

void describe( Renderer &renderer, const char *mode, const std::vector<std::pair<std::string, std::string>> &displays )
{
	renderer.setOption( "gl:mode", new Vorcel::StringData( mode ) );

	// A camera up and back, looking down at the origin a little.
	Vorcel::CompoundDataMap camera;
	camera["resolution"] = new Vorcel::V2iData( V2i( g_width, g_height ) );
	camera["projection:fov"] = new Vorcel::FloatData( 50.0f );
	renderer.transformBegin();
	renderer.concatTransform( M44f().setAxisAngle( V3f( 1, 0, 0 ), -0.25f ) * M44f().setTranslation( V3f( 0, 2, 6 ) ) );
	renderer.camera( "main", camera );
	renderer.transformEnd();
	for( const auto &display : displays )
	{
		renderer.display( display.first, display.first.substr( display.first.rfind( '.' ) + 1 ), display.second, Vorcel::CompoundDataMap() );
	}

	renderer.worldBegin();

	renderer.attributeBegin();
	name( &renderer, "floor" );
	colour( &renderer, 0.5f, 0.5f, 0.5f );
	quad( &renderer, V3f( -3, 0, 3 ), V3f( 6, 0, 0 ), V3f( 0, 0, -6 ) );
	renderer.attributeEnd();

	renderer.attributeBegin();
	name( &renderer, "redBox" );
	colour( &renderer, 0.9f, 0.2f, 0.1f );
	renderer.concatTransform( M44f().setTranslation( V3f( -1.3f, 0.5f, 0.5f ) ) );
	box( &renderer, 0.5f );
	renderer.attributeEnd();

	renderer.attributeBegin();
	name( &renderer, "blueBox" );
	colour( &renderer, 0.1f, 0.3f, 0.9f );
	renderer.concatTransform( M44f().setTranslation( V3f( 1.3f, 0.5f, 0.5f ) ) );
	box( &renderer, 0.5f );
	renderer.attributeEnd();

	renderer.attributeBegin();
	name( &renderer, "sphere" );
	colour( &renderer, 0.95f, 0.85f, 0.2f );
	renderer.concatTransform( M44f().setTranslation( V3f( 0, 0.45f, 0.2f ) ) );
	// zMin and zMax are fractions of the radius: -1 and 1 close the sphere at both poles.
	renderer.sphere( 0.45f, -1.0f, 1.0f, 360.0f, VorcelScene::PrimitiveVariableMap() );
	renderer.attributeEnd();

	renderer.attributeBegin();
	name( &renderer, "disk" );
	colour( &renderer, 0.8f, 0.3f, 0.8f );
	renderer.concatTransform( M44f().setAxisAngle( V3f( 1, 0, 0 ), -1.5708f ) * M44f().setTranslation( V3f( 0, 0.01f, 1.8f ) ) );
	renderer.disk( 0.4f, 0.0f, 360.0f, VorcelScene::PrimitiveVariableMap() );
	renderer.attributeEnd();

	renderer.procedural( new TileRow );

	renderer.worldEnd();
}

VorcelImage::ConstImagePrimitivePtr readImage( const std::string &fileName )
{
	Vorcel::ReaderPtr reader = Vorcel::Reader::create( fileName );
	return reader ? Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( reader->read() ) : nullptr;
}

/// How many values of the channel satisfy the test.
template<typename F>
size_t count( const VorcelImage::ImagePrimitive *image, const char *channel, F &&test )
{
	const Vorcel::FloatVectorData *values = image ? image->getChannel<float>( channel ) : nullptr;
	size_t n = 0;
	if( values )
	{
		for( float v : values->readable() )
		{
			n += test( v );
		}
	}
	return n;
}

bool immediate( const std::string &colourFile, const std::string &depthFile )
{
	{
		Renderer renderer;
		describe( renderer, "immediate", { { colourFile, "rgba" }, { depthFile, "z" } } );
	}

	VorcelImage::ConstImagePrimitivePtr colourImage = readImage( colourFile );
	VorcelImage::ConstImagePrimitivePtr depthImage = readImage( depthFile );
	const size_t lit = count( colourImage.get(), "A", []( float a ) { return a > 0.5f; } );
	const size_t near = count( depthImage.get(), "Z", []( float z ) { return z < 1.0f; } );
	std::cout << "immediate: " << colourFile << " has " << lit << " covered pixels, " << depthFile << " " << near << " pixels nearer than the far plane" << std::endl;
	return lit > 0 && near > 0;
}

bool deferred( const std::string &frameFile )
{
	Renderer renderer;
	describe( renderer, "deferred", {} );
	ScenePtr scene = renderer.scene();
	if( !scene )
	{
		std::cerr << "vorcelgl-renderer-host: deferred mode made no scene" << std::endl;
		return false;
	}

	FrameBufferPtr frameBuffer = new FrameBuffer;
	frameBuffer->setColor( new ColorTexture( g_width, g_height ), 0 );
	frameBuffer->setDepth( new DepthTexture( g_width, g_height, nullptr ) );
	frameBuffer->validate();
	FrameBuffer::ScopedBinding binding( *frameBuffer, GL_FRAMEBUFFER );
	glPushAttrib( GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	glViewport( 0, 0, g_width, g_height );
	glClearColor( 0, 0, 0, 0 );
	glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	scene->render();

	// The host's own frame, written for a look beside the immediate one.
	Vorcel::WriterPtr writer = Vorcel::Writer::create( frameBuffer->getColor( 0 )->imagePrimitive(), frameFile );
	if( writer )
	{
		writer->write();
		std::cout << "deferred: drew the scene into " << frameFile << std::endl;
	}

	bool ok = true;
	for( const Target &target : targets() )
	{
		std::vector<HitRecord> hits;
		const V2f half( 0.005f );
		scene->select( Selector::IDRender, Box2f( target.where - half, target.where + half ), hits );
		// The nearest hit is what the host would pick.
		std::string picked = "nothing";
		float nearest = 2.0f;
		for( const HitRecord &hit : hits )
		{
			if( hit.depthMin < nearest )
			{
				nearest = hit.depthMin;
				picked = NameStateComponent::nameFromGLName( hit.name );
			}
		}
		std::cout << "deferred: picked " << picked << " at (" << target.where.x << ", " << target.where.y << ")" << std::endl;
		ok = ok && picked == target.name;
	}
	glPopAttrib();
	return ok;
}

} // namespace

int main( int argc, char **argv )
{
	const std::string colourFile = argc > 1 ? argv[1] : "vorcelgl-renderer-host.png";
	const std::string depthFile = argc > 2 ? argv[2] : "vorcelgl-renderer-host-depth.exr";
	const std::string frameFile = argc > 3 ? argv[3] : "vorcelgl-renderer-host-deferred.png";

	init( false );
	if( !glGetString( GL_VERSION ) )
	{
		std::cerr << "vorcelgl-renderer-host: no GL context (is DISPLAY set?)" << std::endl;
		return 1;
	}

	try
	{
		const bool wrote = immediate( colourFile, depthFile );
		const bool picked = deferred( frameFile );
		if( !wrote || !picked )
		{
			std::cerr << "vorcelgl-renderer-host: " << ( wrote ? "" : "the images are empty; " ) << ( picked ? "" : "a pick missed" ) << std::endl;
			return 1;
		}
	}
	catch( const std::exception &e )
	{
		std::cerr << "vorcelgl-renderer-host: " << e.what() << std::endl;
		return 1;
	}
	return 0;
}
