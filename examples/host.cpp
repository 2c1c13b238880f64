// An example host: builds a small scene of groups (a cube converted from a framework mesh, a
// sphere, a ring of disks and a row of sphere points, a Bezier ribbon converted from framework
// curves, a periodic B-spline loop drawn as GL lines and a line of text drawn once as glyph meshes
// and once as atlas sprites, seen through a camera converted from a framework camera), draws it into an off-screen frame buffer, writes the frame to an image file,
// then picks the scene in each of the selector's three modes and prints the names it hit.
//
//   vorcelgl-host [output image]     (vorcelgl-host.png by default; the extension picks the format)
//
// Instanced points include the library's GLSL files: set VORCELGL_SHADER_INCLUDE_PATHS to the
// folder that holds "VorcelGL/PointsPrimitive.h" (the example falls back to the source tree's), as
// do ribbons and cubic curves. The text's font, DejaVu Sans, is found on VORCEL_FONT_PATHS (the
// example falls back to Debian's folder of it).

#include "VorcelGL/Camera.h"
#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextPrimitive.h"
#include "VorcelGL/ToGLCameraConverter.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/ToGLPointsConverter.h"
#include "VorcelGL/TypedStateComponent.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelScene/Camera.h"
#include "VorcelScene/CurvesPrimitive.h"
#include "VorcelScene/MeshPrimitive.h"
#include "VorcelScene/PointsPrimitive.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"
#include "Vorcel/Writer.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_width = 320;
const int g_height = 240;

typedef VorcelScene::PrimitiveVariable PrimVar;

/// A cube of half size h with four vertices per face, so that its Vertex normals are the faces'
/// own and it shades flat, like a cube.
VorcelScene::MeshPrimitivePtr frameworkCube( float h )
{
	const Imath::V3f axes[3] = { Imath::V3f( 1, 0, 0 ), Imath::V3f( 0, 1, 0 ), Imath::V3f( 0, 0, 1 ) };
	std::vector<Imath::V3f> p, n;
	std::vector<int> ids;
	for( int axis = 0; axis < 3; ++axis )
	{
		for( float sign : { -1.0f, 1.0f } )
		{
			const Imath::V3f normal = axes[axis] * sign;
			const Imath::V3f u = axes[( axis + 1 ) % 3] * sign;
			const Imath::V3f v = axes[( axis + 2 ) % 3];
			for( const Imath::V2f &c : { Imath::V2f( -1, -1 ), Imath::V2f( 1, -1 ), Imath::V2f( 1, 1 ), Imath::V2f( -1, 1 ) } )
			{
				ids.push_back( static_cast<int>( p.size() ) );
				p.push_back( ( normal + u * c.x + v * c.y ) * h );
				n.push_back( normal );
			}
		}
	}
	VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( std::vector<int>( 6, 4 ) ), new Vorcel::IntVectorData( ids ), "linear", new Vorcel::V3fVectorData( p )
	);
	mesh->variables["N"] = PrimVar( PrimVar::Vertex, new Vorcel::V3fVectorData( n ) );
	return mesh;
}

/// Framework points: a ring of disks in rainbow colours, growing around the ring.
VorcelScene::PointsPrimitivePtr frameworkDisks()
{
	std::vector<Imath::V3f> p;
	std::vector<Imath::Color3f> cs;
	std::vector<float> width;
	const int count = 12;
	for( int i = 0; i < count; ++i )
	{
		const float a = 2.0f * float( M_PI ) * float( i ) / float( count );
		p.push_back( Imath::V3f( 4.2f * std::cos( a ), 0, 4.2f * std::sin( a ) ) );
		cs.push_back( Imath::Color3f( 0.5f + 0.5f * std::cos( a ), 0.5f + 0.5f * std::cos( a - 2.1f ), 0.5f + 0.5f * std::cos( a + 2.1f ) ) );
		width.push_back( 0.35f + 0.05f * float( i ) );
	}
	VorcelScene::PointsPrimitivePtr points = new VorcelScene::PointsPrimitive( new Vorcel::V3fVectorData( p ) );
	points->variables["type"] = PrimVar( PrimVar::Constant, new Vorcel::StringData( "disk" ) );
	points->variables["Cs"] = PrimVar( PrimVar::Vertex, new Vorcel::Color3fVectorData( cs ) );
	points->variables["width"] = PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( width ) );
	return points;
}

/// Framework points: a row of spheres, one size for all.
VorcelScene::PointsPrimitivePtr frameworkSpheres()
{
	std::vector<Imath::V3f> p;
	for( int i = 0; i < 5; ++i )
	{
		p.push_back( Imath::V3f( -2.0f + float( i ), 0, 0 ) );
	}
	VorcelScene::PointsPrimitivePtr points = new VorcelScene::PointsPrimitive( new Vorcel::V3fVectorData( p ) );
	points->variables["type"] = PrimVar( PrimVar::Constant, new Vorcel::StringData( "sphere" ) );
	points->variables["constantwidth"] = PrimVar( PrimVar::Constant, new Vorcel::FloatData( 0.8f ) );
	return points;
}

/// A Bezier curve of two segments across the top of the frame, a ribbon 0.3 wide.
VorcelScene::CurvesPrimitivePtr frameworkRibbon()
{
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData( {
		{ -4.0f, 3.0f, 0 }, { -2.5f, 4.2f, 0 }, { -1.0f, 1.8f, 0 }, { 0.0f, 3.0f, 0 },
		{ 1.0f, 4.2f, 0 }, { 2.5f, 1.8f, 0 }, { 4.0f, 3.0f, 0 }
	} );
	VorcelScene::CurvesPrimitivePtr curves = new VorcelScene::CurvesPrimitive(
		new Vorcel::IntVectorData( { 7 } ), Vorcel::CubicBasisf::bezier(), false, p
	);
	curves->variables["width"] = PrimVar( PrimVar::Constant, new Vorcel::FloatData( 0.3f ) );
	return curves;
}

/// A closed B-spline through the corners of a square, smoothed into a rounded loop.
VorcelScene::CurvesPrimitivePtr frameworkLoop()
{
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData( {
		{ -1, -1, 0 }, { 1, -1, 0 }, { 1, 1, 0 }, { -1, 1, 0 }
	} );
	return new VorcelScene::CurvesPrimitive( new Vorcel::IntVectorData( { 4 } ), Vorcel::CubicBasisf::bSpline(), true, p );
}

/// DejaVu Sans from the default font loader.
FontPtr font()
{
	FontPtr result = FontLoader::defaultFontLoader()->load( "DejaVuSans.ttf" );
	if( !result )
	{
		throw Vorcel::Exception( "DejaVu Sans is not on VORCEL_FONT_PATHS" );
	}
	return result;
}

/// A framework camera above and in front of the origin, looking down at it a little.
CameraPtr camera()
{
	Vorcel::CompoundDataPtr parameters = new Vorcel::CompoundData;
	parameters->writable()["projection"] = new Vorcel::StringData( "perspective" );
	parameters->writable()["projection:fov"] = new Vorcel::FloatData( 45 );
	parameters->writable()["resolution"] = new Vorcel::V2iData( Imath::V2i( g_width, g_height ) );
	parameters->writable()["clippingPlanes"] = new Vorcel::V2fData( Imath::V2f( 0.1f, 100 ) );
	VorcelScene::CameraPtr source = new VorcelScene::Camera( parameters );

	ToGLCameraConverterPtr converter = new ToGLCameraConverter( source );
	CameraPtr result = Vorcel::runTimeCast<Camera>( converter->convert() );
	// The converter leaves the transform to the caller: tilted down 20 degrees, 12 units back.
	Imath::M44f transform;
	transform.rotate( Imath::V3f( -20.0f * float( M_PI ) / 180.0f, 0, 0 ) );
	transform.translate( Imath::V3f( 0, 0, 12 ) );
	result->setTransform( transform );
	return result;
}

RenderablePtr convert( Vorcel::ObjectPtr object )
{
	ToGLConverterPtr converter = ToGLConverter::create( object, Renderable::staticTypeId() );
	return Vorcel::runTimeCast<Renderable>( converter->convert() );
}

GroupPtr group( const Imath::M44f &transform, const std::vector<StateComponentPtr> &state, const std::vector<RenderablePtr> &children )
{
	GroupPtr result = new Group;
	result->setTransform( transform );
	for( const StateComponentPtr &c : state )
	{
		result->getState()->add( c );
	}
	for( const RenderablePtr &c : children )
	{
		result->addChild( c );
	}
	return result;
}

Imath::M44f translate( float x, float y, float z )
{
	return Imath::M44f().setTranslation( Imath::V3f( x, y, z ) );
}

ScenePtr buildScene()
{
	ScenePtr scene = new Scene;
	scene->setCamera( camera() );

	// The cube turned to show three faces, orange.
	Imath::M44f cubeTransform = translate( -2.2f, 1.2f, 0 );
	cubeTransform.rotate( Imath::V3f( 0.5f, 0.7f, 0 ) );
	GroupPtr cube = group( cubeTransform, {
		new NameStateComponent( "cube" ),
		new Color( Imath::Color4f( 1.0f, 0.55f, 0.15f, 1 ) ),
	}, { convert( frameworkCube( 1 ) ) } );

	GroupPtr sphere = group( translate( 2.2f, 1.2f, 0 ), {
		new NameStateComponent( "sphere" ),
		new Color( Imath::Color4f( 0.3f, 0.6f, 1.0f, 1 ) ),
	}, { new SpherePrimitive( 1.2f ) } );

	// A group with a partial state of its own over two groups of points: the sphere points take
	// the light green, the disks their own colours.
	GroupPtr points = group( translate( 0, -1, 0 ), { new Color( Imath::Color4f( 0.6f, 1.0f, 0.5f, 1 ) ) }, {
		group( Imath::M44f(), { new NameStateComponent( "disks" ) }, { convert( frameworkDisks() ) } ),
		group( translate( 0, 0.2f, 0 ), { new NameStateComponent( "spheres" ) }, { convert( frameworkSpheres() ) } ),
	} );

	GroupPtr ribbon = group( Imath::M44f(), {
		new NameStateComponent( "ribbon" ),
		new Color( Imath::Color4f( 0.95f, 0.3f, 0.45f, 1 ) ),
	}, { convert( frameworkRibbon() ) } );

	GroupPtr loop = group( translate( -4.2f, -1.2f, 0 ), {
		new NameStateComponent( "loop" ),
		new Color( Imath::Color4f( 1.0f, 0.9f, 0.3f, 1 ) ),
		new CurvesPrimitive::UseGLLines( true ),
		new CurvesPrimitive::GLLineWidth( 3 ),
	}, { convert( frameworkLoop() ) } );

	// The same words twice, 0.9 units to the em: as meshes on the left, as sprites on the right.
	Imath::M44f textScale;
	textScale.setScale( Imath::V3f( 0.9f ) );
	TextPrimitivePtr words = new TextPrimitive( "VorcelGL", font() );
	GroupPtr meshText = group( textScale * translate( -4.6f, -3.4f, 0 ), {
		new NameStateComponent( "meshText" ),
		new TextPrimitive::Type( TextPrimitive::Mesh ),
	}, { words } );
	GroupPtr spriteText = group( textScale * translate( 0.6f, -3.4f, 0 ), {
		new NameStateComponent( "spriteText" ),
		new TextPrimitive::Type( TextPrimitive::Sprite ),
	}, { words } );

	scene->root()->addChild( cube );
	scene->root()->addChild( sphere );
	scene->root()->addChild( points );
	scene->root()->addChild( ribbon );
	scene->root()->addChild( loop );
	scene->root()->addChild( meshText );
	scene->root()->addChild( spriteText );
	return scene;
}

/// Keeps the host's matrices and attributes: the camera loads matrices of its own.
class ScopedHostState
{
	public :

		ScopedHostState()
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
		}

		~ScopedHostState()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}
};

void render( const Scene &scene, FrameBuffer &frameBuffer )
{
	FrameBuffer::ScopedBinding binding( frameBuffer, GL_FRAMEBUFFER );
	ScopedHostState hostState;

	glViewport( 0, 0, g_width, g_height );
	glClearColor( 0.12f, 0.12f, 0.14f, 1 );
	glClearDepth( 1 );
	glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	glEnable( GL_DEPTH_TEST );

	scene.render();
	Exception::throwIfError();
}

std::set<std::string> pick( const Scene &scene, FrameBuffer &frameBuffer, Selector::Mode mode, const Imath::Box2f &region )
{
	// GL selection and occlusion queries draw into the bound frame buffer, so pick in one of the
	// frame's size, over the frame's viewport.
	FrameBuffer::ScopedBinding binding( frameBuffer, GL_FRAMEBUFFER );
	ScopedHostState hostState;
	glViewport( 0, 0, g_width, g_height );

	std::vector<HitRecord> hits;
	scene.select( mode, region, hits );
	std::set<std::string> names;
	for( const HitRecord &hit : hits )
	{
		names.insert( NameStateComponent::nameFromGLName( hit.name ) );
	}
	return names;
}

const char *modeName( Selector::Mode mode )
{
	return mode == Selector::GLSelect ? "GLSelect" : mode == Selector::OcclusionQuery ? "OcclusionQuery" : "IDRender";
}

} // namespace

int main( int argc, char **argv )
{
	const std::string output = argc > 1 ? argv[1] : "vorcelgl-host.png";

	// Read when the default shader loader is first made, which is at the first draw.
	setenv( "VORCELGL_SHADER_INCLUDE_PATHS", VORCELGL_EXAMPLE_GLSL_DIR, 0 );
	setenv( "VORCEL_FONT_PATHS", "/usr/share/fonts/truetype/dejavu", 0 );

	init( false );
	const GLubyte *renderer = glGetString( GL_RENDERER );
	const GLubyte *version = glGetString( GL_VERSION );
	if( !renderer || !version )
	{
		std::cerr << "vorcelgl-host: no GL context (is DISPLAY set?)" << std::endl;
		return 1;
	}
	std::cout << "GL renderer: " << renderer << "\n";
	std::cout << "GL version: " << version << "\n";
	std::cout << "GLSL version: " << glslVersion() << std::endl;

	try
	{
		FrameBufferPtr frameBuffer = new FrameBuffer;
		frameBuffer->setColor( new ColorTexture( g_width, g_height ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_width, g_height, nullptr ) );
		frameBuffer->validate();

		ScenePtr scene = buildScene();
		render( *scene, *frameBuffer );

		VorcelImage::ImagePrimitivePtr image = frameBuffer->getColor( 0 )->imagePrimitive();
		Vorcel::WriterPtr writer = Vorcel::Writer::create( image, output );
		if( !writer )
		{
			std::cerr << "vorcelgl-host: no writer for \"" << output << "\"" << std::endl;
			return 1;
		}
		writer->write();
		std::cout << "Wrote " << g_width << " x " << g_height << " frame to " << output << "\n";

		// The whole frame, then a box inside the sphere's disc.
		struct Region
		{
			const char *description;
			Imath::Box2f region;
			std::set<std::string> expected;
		};
		const Region regions[] = {
			{ "whole frame", Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), { "cube", "sphere", "disks", "spheres", "ribbon", "loop", "meshText", "spriteText" } },
			{ "middle of the sphere", Imath::Box2f( Imath::V2f( 0.62f, 0.28f ), Imath::V2f( 0.74f, 0.42f ) ), { "sphere" } },
		};
		bool allAsExpected = true;
		for( const Region &r : regions )
		{
			for( Selector::Mode mode : { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender } )
			{
				const std::set<std::string> names = pick( *scene, *frameBuffer, mode, r.region );
				std::cout << "Picked in the " << r.description << " (" << modeName( mode ) << "):";
				for( const std::string &name : names )
				{
					std::cout << " \"" << name << "\"";
				}
				std::cout << "\n";
				allAsExpected = allAsExpected && names == r.expected;
			}
		}
		std::cout.flush();
		return allAsExpected ? 0 : 1;
	}
	catch( const std::exception &e )
	{
		std::cerr << "vorcelgl-host: " << e.what() << std::endl;
		return 1;
	}
}
