#include "GLTestFixture.h"

#include "../src/shading/KeptPrograms.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/VorcelGL.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

using namespace VorcelGLTest;

namespace
{

GLint integer( GLenum query )
{
	// Starts at zero because a query that GL rejects leaves the variable unwritten.
	GLint value = 0;
	glGetIntegerv( query, &value );
	return value;
}

bool g_haveContext = false;

// Far above what any test makes; GL hands out low names first.
const GLuint g_highestProbedName = 8192;

struct GLObjectKind
{
	const char *name;
	GLboolean (*isObject)( GLuint name );
};

GLint deleteStatus( PFNGLGETPROGRAMIVPROC get, GLuint name )
{
	GLint status = GL_FALSE;
	get( name, GL_DELETE_STATUS, &status );
	return status;
}

// The GLEW entry points are variables set by glewInit, hence the lambdas.
const GLObjectKind g_objectKinds[] = {
	{ "buffer", []( GLuint n ) { return glIsBuffer( n ); } },
	{ "texture", []( GLuint n ) { return glIsTexture( n ); } },
	// A program or shader the library has deleted can outlive the call while GL still uses it
	// (Mesa keeps the last program drawn with): deleted is gone, as far as the library goes.
	{ "program", []( GLuint n ) { return GLboolean( glIsProgram( n ) && !deleteStatus( glGetProgramiv, n ) ); } },
	{ "shader", []( GLuint n ) { return GLboolean( glIsShader( n ) && !deleteStatus( glGetShaderiv, n ) ); } },
	{ "frame buffer", []( GLuint n ) { return glIsFramebuffer( n ); } },
	{ "render buffer", []( GLuint n ) { return glIsRenderbuffer( n ); } },
	{ "query", []( GLuint n ) { return glIsQuery( n ); } },
	{ "vertex array", []( GLuint n ) { return glIsVertexArray( n ); } },
};

int objectKind( const std::string &name )
{
	for( int kind = 0; kind < int( std::size( g_objectKinds ) ); ++kind )
	{
		if( name == g_objectKinds[kind].name )
		{
			return kind;
		}
	}
	return -1;
}

const int g_programKind = objectKind( "program" );
const int g_shaderKind = objectKind( "shader" );

std::array<GLfloat, 4> floats( GLenum query )
{
	std::array<GLfloat, 4> value = {};
	glGetFloatv( query, value.data() );
	return value;
}

// The current texture coordinates belong to the active unit: those of unit 0, whichever is active.
std::array<GLfloat, 4> unit0TexCoord()
{
	std::array<GLfloat, 4> value = {};
	if( !g_haveContext )
	{
		return value;
	}
	const GLint unit = integer( GL_ACTIVE_TEXTURE );
	glActiveTexture( GL_TEXTURE0 );
	value = floats( GL_CURRENT_TEXTURE_COORDS );
	glActiveTexture( unit );
	return value;
}

std::string floatsText( const std::array<GLfloat, 4> &v )
{
	std::ostringstream o;
	o << "( " << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3] << " )";
	return o.str();
}

std::vector<GLint> enabledVertexAttribArrays()
{
	std::vector<GLint> result;
	if( !g_haveContext )
	{
		return result;
	}
	const GLint numAttributes = integer( GL_MAX_VERTEX_ATTRIBS );
	for( GLint i = 0; i < numAttributes; ++i )
	{
		GLint enabled = 0;
		glGetVertexAttribiv( GLuint( i ), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled );
		result.push_back( enabled );
	}
	return result;
}

// An X server takes a bounded number of clients (Xvfb 256), and one shared by parallel test runs
// on a busy machine can be at that bound for a moment: the library then reports that it could not
// open the display or make its context, and leaves the process without one. Such a process is
// started again, a few times at most and after a growing pause, before its tests are failed. The
// variable counts the attempts across the restarts.
const int g_contextAttempts = 4;
const char *g_contextAttemptVariable = "VORCELGLTEST_CONTEXT_ATTEMPT";

void startAgainForAContext()
{
	// Without a display there is nothing to wait for.
	const char *display = std::getenv( "DISPLAY" );
	if( !display || !*display )
	{
		return;
	}
	const char *attemptText = std::getenv( g_contextAttemptVariable );
	const int attempt = attemptText ? std::max( std::atoi( attemptText ), 1 ) : 1;
	if( attempt >= g_contextAttempts )
	{
		return;
	}

	// The same arguments, gtest's filters and a death test's own flags included.
	std::ifstream commandLine( "/proc/self/cmdline", std::ios::binary );
	const std::string text( ( std::istreambuf_iterator<char>( commandLine ) ), std::istreambuf_iterator<char>() );
	std::vector<std::string> arguments;
	for( size_t start = 0; start < text.size(); )
	{
		const size_t end = std::min( text.find( '\0', start ), text.size() );
		arguments.push_back( text.substr( start, end - start ) );
		start = end + 1;
	}
	if( arguments.empty() )
	{
		return;
	}
	std::vector<char *> argv;
	for( auto &argument : arguments )
	{
		argv.push_back( &argument[0] );
	}
	argv.push_back( nullptr );

	std::fprintf( stderr, "No GL context on attempt %d of %d: starting the test process again.\n", attempt, g_contextAttempts );
	std::fflush( stdout );
	std::fflush( stderr );
	std::this_thread::sleep_for( std::chrono::seconds( attempt ) );
	setenv( g_contextAttemptVariable, std::to_string( attempt + 1 ).c_str(), 1 );
	execv( "/proc/self/exe", argv.data() );
	// Not started again: the tests fail for want of a context.
	std::fprintf( stderr, "Could not start the test process again.\n" );
}

} // namespace

GLStateSnapshot::GLStateSnapshot()
	:	arrayBuffer( integer( GL_ARRAY_BUFFER_BINDING ) ),
		elementArrayBuffer( integer( GL_ELEMENT_ARRAY_BUFFER_BINDING ) ),
		pixelPackBuffer( integer( GL_PIXEL_PACK_BUFFER_BINDING ) ),
		pixelUnpackBuffer( integer( GL_PIXEL_UNPACK_BUFFER_BINDING ) ),
		texture2D( integer( GL_TEXTURE_BINDING_2D ) ),
		activeTexture( integer( GL_ACTIVE_TEXTURE ) ),
		drawFrameBuffer( integer( GL_DRAW_FRAMEBUFFER_BINDING ) ),
		readFrameBuffer( integer( GL_READ_FRAMEBUFFER_BINDING ) ),
		program( integer( GL_CURRENT_PROGRAM ) ),
		attribStackDepth( integer( GL_ATTRIB_STACK_DEPTH ) ),
		clientAttribStackDepth( integer( GL_CLIENT_ATTRIB_STACK_DEPTH ) ),
		modelViewStackDepth( integer( GL_MODELVIEW_STACK_DEPTH ) ),
		projectionStackDepth( integer( GL_PROJECTION_STACK_DEPTH ) ),
		matrixMode( integer( GL_MATRIX_MODE ) ),
		renderMode( integer( GL_RENDER_MODE ) ),
		packAlignment( integer( GL_PACK_ALIGNMENT ) ),
		packRowLength( integer( GL_PACK_ROW_LENGTH ) ),
		currentColor( floats( GL_CURRENT_COLOR ) ),
		currentTexCoord( unit0TexCoord() ),
		vertexAttribArraysEnabled( enabledVertexAttribArrays() )
{
}

bool GLStateSnapshot::operator==( const GLStateSnapshot &o ) const
{
	return
		arrayBuffer == o.arrayBuffer && elementArrayBuffer == o.elementArrayBuffer &&
		pixelPackBuffer == o.pixelPackBuffer && pixelUnpackBuffer == o.pixelUnpackBuffer &&
		texture2D == o.texture2D && activeTexture == o.activeTexture &&
		drawFrameBuffer == o.drawFrameBuffer && readFrameBuffer == o.readFrameBuffer &&
		program == o.program &&
		attribStackDepth == o.attribStackDepth && clientAttribStackDepth == o.clientAttribStackDepth &&
		modelViewStackDepth == o.modelViewStackDepth && projectionStackDepth == o.projectionStackDepth &&
		matrixMode == o.matrixMode && renderMode == o.renderMode &&
		packAlignment == o.packAlignment && packRowLength == o.packRowLength &&
		currentColor == o.currentColor && currentTexCoord == o.currentTexCoord &&
		vertexAttribArraysEnabled == o.vertexAttribArraysEnabled;
}

std::ostream &VorcelGLTest::operator<<( std::ostream &o, const GLStateSnapshot &s )
{
	return o
		<< "{ arrayBuffer " << s.arrayBuffer << ", elementArrayBuffer " << s.elementArrayBuffer
		<< ", pixelPackBuffer " << s.pixelPackBuffer << ", pixelUnpackBuffer " << s.pixelUnpackBuffer
		<< ", texture2D " << s.texture2D << ", activeTexture " << s.activeTexture
		<< ", drawFrameBuffer " << s.drawFrameBuffer << ", readFrameBuffer " << s.readFrameBuffer
		<< ", program " << s.program
		<< ", attribStackDepth " << s.attribStackDepth << ", clientAttribStackDepth " << s.clientAttribStackDepth
		<< ", modelViewStackDepth " << s.modelViewStackDepth << ", projectionStackDepth " << s.projectionStackDepth
		<< ", matrixMode " << s.matrixMode << ", renderMode " << s.renderMode
		<< ", packAlignment " << s.packAlignment << ", packRowLength " << s.packRowLength
		<< ", currentColor " << floatsText( s.currentColor ) << ", currentTexCoord " << floatsText( s.currentTexCoord );
	o << ", enabled vertex attribute arrays {";
	for( size_t i = 0; i < s.vertexAttribArraysEnabled.size(); ++i )
	{
		if( s.vertexAttribArraysEnabled[i] )
		{
			o << " " << i;
		}
	}
	return o << " } }";
}

GLObjectSnapshot GLObjectSnapshot::probe()
{
	GLObjectSnapshot result;
	for( int kind = 0; kind < int( sizeof( g_objectKinds ) / sizeof( g_objectKinds[0] ) ); ++kind )
	{
		for( GLuint name = 1; name <= g_highestProbedName; ++name )
		{
			if( g_objectKinds[kind].isObject( name ) )
			{
				result.objects.emplace( kind, name );
			}
		}
	}
	return result;
}

std::vector<std::string> GLObjectSnapshot::createdSince( const GLObjectSnapshot &earlier ) const
{
	std::vector<std::string> result;
	for( const auto &object : objects )
	{
		if( !earlier.objects.count( object ) )
		{
			result.push_back( std::string( g_objectKinds[object.first].name ) + " " + std::to_string( object.second ) );
		}
	}
	return result;
}

GLObjectSnapshot GLObjectSnapshot::withoutKeptPrograms() const
{
	std::set<GLuint> keptPrograms, keptShaders;
	for( GLuint program : VorcelGL::Detail::keptPrograms() )
	{
		if( !objects.count( { g_programKind, program } ) )
		{
			continue;
		}
		keptPrograms.insert( program );
		GLuint shaders[8];
		GLsizei count = 0;
		glGetAttachedShaders( program, 8, &count, shaders );
		keptShaders.insert( shaders, shaders + count );
	}

	GLObjectSnapshot result;
	for( const auto &object : objects )
	{
		if( ( object.first == g_programKind && keptPrograms.count( object.second ) ) || ( object.first == g_shaderKind && keptShaders.count( object.second ) ) )
		{
			continue;
		}
		result.objects.insert( object );
	}
	return result;
}

void GLTest::SetUpTestSuite()
{
	static bool initialised = false;
	if( !initialised )
	{
		initialised = true;
		VorcelGL::init( false );
		g_haveContext = glGetString( GL_VERSION ) != nullptr;
		if( !g_haveContext )
		{
			startAgainForAContext();
		}
		// Processes this one starts (death tests) count their attempts afresh.
		unsetenv( g_contextAttemptVariable );
		if( g_haveContext )
		{
			// The library's process-wide objects, made once and kept for good: made here, before
			// any test's count of objects begins. Not the default state, whose shader component
			// would make the default loaders, which tests of their first use must find unmade.
			// One a context cannot compile (the ID shader below GLSL 3.30) is never made, by a test
			// either.
			for( const auto &make : { VorcelGL::Selector::defaultIDShader, VorcelGL::Shader::constant, VorcelGL::Shader::facingRatio } )
			{
				try
				{
					make();
				}
				catch( const std::exception & )
				{
				}
			}
		}
	}
}

void GLTest::SetUp()
{
	// A GL test without a context is a failure, never a skip.
	ASSERT_TRUE( g_haveContext ) << "No GL context: is DISPLAY set to a running X server (xvfb-run -a)?";
	ASSERT_EQ( pendingErrorCount(), 0u ) << "GL errors were pending before the test";
	m_stateBefore = GLStateSnapshot();
	m_objectsBefore = GLObjectSnapshot::probe();
	m_checkObjects = true;
}

void GLTest::TearDown()
{
	// GoogleTest runs TearDown even after a fatal failure in SetUp, so a missing context must be
	// handled here too.
	if( !g_haveContext )
	{
		return;
	}
	EXPECT_EQ( GLStateSnapshot(), m_stateBefore ) << "The test changed GL state it should have restored";
	EXPECT_EQ( pendingErrorCount(), 0u ) << "GL errors were left pending";
}

GLTest::~GLTest()
{
	if( !m_checkObjects )
	{
		return;
	}

	// What the library keeps for later is released, as a host's clearing would: the conversion
	// cache's objects and the default loaders' shaders, textures and fonts. Each test runs in a
	// process of its own, so making a default loader here disturbs no test of its first use.
	const std::function<void ()> clearings[] = {
		[] {
			VorcelGL::CachedConverter *cache = VorcelGL::CachedConverter::defaultCachedConverter();
			const size_t budget = cache->getMaxMemory();
			cache->setMaxMemory( 0 );
			cache->setMaxMemory( budget );
		},
		[] { VorcelGL::ShaderLoader::defaultShaderLoader()->clear(); },
		[] { VorcelGL::TextureLoader::defaultTextureLoader()->clear(); },
		[] { VorcelGL::FontLoader::defaultFontLoader()->clear(); },
	};
	for( const auto &clear : clearings )
	{
		try
		{
			clear();
		}
		catch( const std::exception & )
		{
			// A default whose environment variable does not read is never made, and keeps nothing.
		}
	}

	const std::vector<std::string> leaked = GLObjectSnapshot::probe().withoutKeptPrograms().createdSince( m_objectsBefore );
	std::ostringstream leakedText;
	for( const auto &object : leaked )
	{
		leakedText << " " << object;
	}
	EXPECT_TRUE( leaked.empty() ) << "GL objects made by the test are still alive:" << leakedText.str();
	EXPECT_EQ( pendingErrorCount(), 0u ) << "GL errors were left pending by the test's members";
}

// Each glGetError call takes one recorded error away, so three pending errors give 3 and leave
// none. The cap ends the loop where errors never run out, as can happen without a context; 64 thus
// means 64 or more.
GLenum GLTest::pendingErrorCount()
{
	GLenum count = 0;
	while( glGetError() != GL_NO_ERROR && count < 64 )
	{
		++count;
	}
	return count;
}
