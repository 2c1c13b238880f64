// An example host: draws two named triangles into an off-screen frame buffer, writes the frame to
// an image file, then picks both triangles by rendering their GL names.
//
//   vorcelgl-host [output image]     (vorcelgl-host.png by default; the extension picks the format)

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"
#include "Vorcel/Writer.h"

#include "Imath/ImathBox.h"

#include <iostream>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_width = 256;
const int g_height = 256;

struct Part
{
	const char *name;
	Imath::Color3f colour;
	Vorcel::V3fVectorDataPtr points;
};

std::vector<Part> parts()
{
	// Two triangles side by side at different depths, in the unit cube of an orthographic camera.
	return {
		{ "leftTriangle", Imath::Color3f( 0.9f, 0.3f, 0.1f ), new Vorcel::V3fVectorData( {
			Imath::V3f( -0.9f, -0.6f, 0.2f ), Imath::V3f( -0.1f, -0.6f, 0.2f ), Imath::V3f( -0.5f, 0.6f, 0.2f )
		} ) },
		{ "rightTriangle", Imath::Color3f( 0.1f, 0.5f, 0.9f ), new Vorcel::V3fVectorData( {
			Imath::V3f( 0.1f, -0.6f, -0.4f ), Imath::V3f( 0.9f, -0.6f, -0.4f ), Imath::V3f( 0.5f, 0.6f, -0.4f )
		} ) },
	};
}

/// Loads an orthographic camera looking down -z for the length of a scope.
class ScopedCamera
{
	public :

		ScopedCamera()
		{
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glLoadIdentity();
			glOrtho( -1, 1, -1, 1, -1, 1 );
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glLoadIdentity();
		}

		~ScopedCamera()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
		}

};

/// Pushes every GL attribute for the length of a scope.
class ScopedAttributes
{
	public :
		ScopedAttributes() { glPushAttrib( GL_ALL_ATTRIB_BITS ); }
		~ScopedAttributes() { glPopAttrib(); }
};

void drawPart( const Shader *shader, const Part &part, bool withColour )
{
	Shader::SetupPtr setup = new Shader::Setup( shader );
	// The conversion cache turns the points into a GL buffer bound to the "vertexP" attribute.
	setup->addVertexAttribute( "vertexP", part.points );
	if( withColour )
	{
		setup->addUniformParameter( "Cs", new Vorcel::Color3fData( part.colour ) );
	}
	Shader::Setup::ScopedBinding binding( *setup );
	glDrawArrays( GL_TRIANGLES, 0, static_cast<GLsizei>( part.points->readable().size() ) );
}

void render( FrameBuffer &frameBuffer )
{
	FrameBuffer::ScopedBinding binding( frameBuffer, GL_FRAMEBUFFER );
	ScopedAttributes attributes;
	ScopedCamera camera;

	glViewport( 0, 0, g_width, g_height );
	glClearColor( 0, 0, 0, 0 );
	glClearDepth( 1 );
	glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );

	State::bindBaseState();
	State::defaultState()->bind();

	for( const Part &part : parts() )
	{
		drawPart( Shader::constant(), part, true );
	}
	Exception::throwIfError();
}

std::vector<HitRecord> pick()
{
	ScopedAttributes attributes;
	ScopedCamera camera;
	// The pick region is a fraction of the viewport, which stands for the frame drawn above.
	glViewport( 0, 0, g_width, g_height );

	std::vector<HitRecord> hits;
	{
		Selector selector( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), Selector::IDRender, hits );
		State::bindBaseState();
		selector.baseState()->bind();
		for( const Part &part : parts() )
		{
			// Binding a name component loads its GL name into the selector.
			NameStateComponentPtr name = new NameStateComponent( part.name );
			name->bind();
			drawPart( Selector::defaultIDShader(), part, false );
		}
	}
	return hits;
}

} // namespace

int main( int argc, char **argv )
{
	const std::string output = argc > 1 ? argv[1] : "vorcelgl-host.png";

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

		render( *frameBuffer );

		VorcelImage::ImagePrimitivePtr image = frameBuffer->getColor( 0 )->imagePrimitive();
		Vorcel::WriterPtr writer = Vorcel::Writer::create( image, output );
		if( !writer )
		{
			std::cerr << "vorcelgl-host: no writer for \"" << output << "\"" << std::endl;
			return 1;
		}
		writer->write();
		std::cout << "Wrote " << g_width << " x " << g_height << " frame to " << output << "\n";

		const std::vector<HitRecord> hits = pick();
		std::cout << "Picked " << hits.size() << " names:\n";
		for( const HitRecord &hit : hits )
		{
			std::cout
				<< "  \"" << NameStateComponent::nameFromGLName( hit.name ) << "\""
				<< " (GL name " << hit.name << ") depth " << hit.depthMin << " to " << hit.depthMax << "\n";
		}
		std::cout.flush();
		return hits.size() == parts().size() ? 0 : 1;
	}
	catch( const std::exception &e )
	{
		std::cerr << "vorcelgl-host: " << e.what() << std::endl;
		return 1;
	}
}
