// An immediate world of 10,000 distinct small meshes (one quad each, a 100 x 100 grid) drawn into
// the renderer's 256 x 256 frame buffer, against raw GL loops drawing the same quads into a frame
// buffer of the same size made for each frame, as the renderer makes its own. The meshes are
// converted at their first world and found in the conversion cache afterwards, as a host
// re-rendering the same scene would find them.
//
// - BM_ImmediateWorld: the renderer.
// - BM_ImmediateWorldCallPath: the renderer with camera visibility off, its call path alone.
// - BM_ImmediateWorldEmpty: a world of no meshes, what both of the above pay once per frame.
// - BM_FairRawGLLoop: the work the renderer's drawing must do, by hand: the default state's
//   program (the library's default shader, which needs normals), its settings (depth test,
//   blending), and per quad the buffers the renderer draws from, a position buffer of its own and
//   the normal buffer that all the quads' equal normals share through the conversion cache: two
//   bindings, two attribute pointers and a draw call. Set-up checks that its picture is the
//   renderer's. The goal is the renderer within 2.0 times this.
// - BM_RestoringRawGLLoop/level: the fair raw loop with each quad drawn as one renderer call must
//   leave GL, as it found it, step by step up to the renderer's former GL stream (level 5), and
//   the renderer's stream as it is (level 6): what GL alone costs for the restoring that every
//   call owes the host. Pictures compared at set-up too. The floor of the world is level 6 and
//   the call path, less the empty world that both count.
// - BM_RawGLLoop: the earlier, lighter floor: a flat-colour shader of one attribute, per quad a
//   binding, an attribute pointer and a draw call.
//
// Run under a display (xvfb-run -a bench/RendererImmediateBenchmark).

#include "GLBenchmark.h"
#include "TemporaryDirectory.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"

#include "VorcelImage/ImagePrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Reader.h"
#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace Imath;

namespace
{

const int g_gridSize = 100;
const int g_resolution = 256;

std::vector<V3f> quad( int x, int y )
{
	const float cell = 2.0f / g_gridSize;
	const float x0 = -1.0f + x * cell;
	const float y0 = -1.0f + y * cell;
	const float x1 = x0 + cell * 0.8f;
	const float y1 = y0 + cell * 0.8f;
	return { V3f( x0, y0, 0 ), V3f( x1, y0, 0 ), V3f( x1, y1, 0 ), V3f( x0, y1, 0 ) };
}

void cameraAndWorld( Renderer &renderer )
{
	Vorcel::CompoundDataMap parameters;
	parameters["projection"] = new Vorcel::StringData( "orthographic" );
	parameters["resolution"] = new Vorcel::V2iData( V2i( g_resolution ) );
	parameters["screenWindow"] = new Vorcel::Box2fData( Box2f( V2f( -1 ), V2f( 1 ) ) );
	renderer.transformBegin();
	renderer.concatTransform( M44f().setTranslation( V3f( 0, 0, 5 ) ) );
	renderer.camera( "main", parameters );
	renderer.transformEnd();
}

const Color4f g_colour( 1, 0.5f, 0, 1 );

std::vector<Vorcel::V3fVectorDataPtr> quadPositions()
{
	std::vector<Vorcel::V3fVectorDataPtr> positions;
	for( int y = 0; y < g_gridSize; ++y )
	{
		for( int x = 0; x < g_gridSize; ++x )
		{
			positions.push_back( new Vorcel::V3fVectorData( quad( x, y ) ) );
		}
	}
	return positions;
}

void world( Renderer &renderer, const std::vector<Vorcel::V3fVectorDataPtr> &positions, bool cameraVisible = true )
{
	static const Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( std::vector<int>{ 4 } );
	static const Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( std::vector<int>{ 0, 1, 2, 3 } );
	renderer.worldBegin();
	renderer.setAttribute( "gl:color", new Vorcel::Color4fData( g_colour ) );
	renderer.setAttribute( "gl:visibility:camera", new Vorcel::BoolData( cameraVisible ) );
	for( const auto &p : positions )
	{
		VorcelScene::PrimitiveVariableMap primVars;
		primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );
		renderer.mesh( verticesPerFace, vertexIds, "linear", primVars );
	}
	renderer.worldEnd();
}

void BM_ImmediateWorld( benchmark::State &state )
{
	const std::vector<Vorcel::V3fVectorDataPtr> positions = quadPositions();
	Renderer renderer;
	cameraAndWorld( renderer );
	for( auto _ : state )
	{
		world( renderer, positions );
		glFinish();
	}
	state.counters["meshes"] = double( positions.size() );
}
BENCHMARK( BM_ImmediateWorld )->Unit( benchmark::kMillisecond )->UseRealTime();

/// The same world with camera visibility off: the call path alone (framework mesh, validation,
/// content hash, cache lookup, culling), every mesh found and nothing drawn.
void BM_ImmediateWorldCallPath( benchmark::State &state )
{
	const std::vector<Vorcel::V3fVectorDataPtr> positions = quadPositions();
	Renderer renderer;
	cameraAndWorld( renderer );
	// Converted once, as in the drawn world.
	world( renderer, positions );
	for( auto _ : state )
	{
		world( renderer, positions, false );
		glFinish();
	}
	state.counters["meshes"] = double( positions.size() );
}
BENCHMARK( BM_ImmediateWorldCallPath )->Unit( benchmark::kMillisecond )->UseRealTime();

/// A world of no meshes: what the call path and the drawn world pay once per frame (the frame
/// buffer made, bound and cleared, the state bound), so that the floor of a world is the restoring
/// raw loop of the renderer's stream and the call path without it.
void BM_ImmediateWorldEmpty( benchmark::State &state )
{
	Renderer renderer;
	cameraAndWorld( renderer );
	for( auto _ : state )
	{
		world( renderer, {} );
		glFinish();
	}
}
BENCHMARK( BM_ImmediateWorldEmpty )->Unit( benchmark::kMillisecond )->UseRealTime();

/// A frame buffer like the renderer's, made, bound and cleared for one frame, under the camera's
/// matrices; the GL state is as it was afterwards.
class ScopedFrame
{

	public :

		ScopedFrame()
			:	m_frameBuffer( frameBuffer() ), m_binding( *m_frameBuffer, GL_FRAMEBUFFER )
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glLoadIdentity();
			glOrtho( -1, 1, -1, 1, 0.01, 100000 );
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glLoadIdentity();
			glTranslatef( 0, 0, -5 );
			glViewport( 0, 0, g_resolution, g_resolution );
			glClearColor( 0, 0, 0, 0 );
			glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
			glEnable( GL_DEPTH_TEST );
		}

		~ScopedFrame()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

		/// The RGBA bytes drawn so far, bottom row first.
		std::vector<unsigned char> pixels() const
		{
			return VorcelGLBench::readPixels( *m_frameBuffer, g_resolution );
		}

	private :

		static FrameBufferPtr frameBuffer()
		{
			FrameBufferPtr result = new FrameBuffer;
			result->setColor( new ColorTexture( g_resolution, g_resolution ), 0 );
			result->setDepth( new DepthTexture( g_resolution, g_resolution, nullptr ) );
			result->validate();
			return result;
		}

		FrameBufferPtr m_frameBuffer;
		FrameBuffer::ScopedBinding m_binding;

};

/// What the renderer's meshes hold once converted: two triangles of their own positions each, and
/// the normals of a quad facing the camera, equal for all and so one buffer.
struct RawQuads
{

	RawQuads()
		:	positions( g_gridSize * g_gridSize )
	{
		glGenBuffers( GLsizei( positions.size() ), positions.data() );
		for( int y = 0; y < g_gridSize; ++y )
		{
			for( int x = 0; x < g_gridSize; ++x )
			{
				// Two triangles, as the renderer's triangulated mesh draws them.
				const std::vector<V3f> q = quad( x, y );
				const V3f triangles[6] = { q[0], q[1], q[2], q[0], q[2], q[3] };
				glBindBuffer( GL_ARRAY_BUFFER, positions[y * g_gridSize + x] );
				glBufferData( GL_ARRAY_BUFFER, sizeof( triangles ), triangles, GL_STATIC_DRAW );
			}
		}
		const std::vector<V3f> n( 6, V3f( 0, 0, 1 ) );
		glGenBuffers( 1, &normals );
		glBindBuffer( GL_ARRAY_BUFFER, normals );
		glBufferData( GL_ARRAY_BUFFER, n.size() * sizeof( V3f ), n.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
	}

	~RawQuads()
	{
		glDeleteBuffers( GLsizei( positions.size() ), positions.data() );
		glDeleteBuffers( 1, &normals );
	}

	std::vector<GLuint> positions;
	GLuint normals;

};

void BM_RawGLLoop( benchmark::State &state )
{
	const RawQuads quads;
	ShaderPtr shader = new Shader( "#version 120\nattribute vec3 vertexP;\nvoid main(){ gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1 ); }\n", "#version 120\nuniform vec3 Cs;\nvoid main(){ gl_FragColor = vec4( Cs, 1 ); }\n" );
	const GLint position = glGetAttribLocation( shader->program(), "vertexP" );
	const GLint colour = glGetUniformLocation( shader->program(), "Cs" );

	for( auto _ : state )
	{
		ScopedFrame frame;
		glUseProgram( shader->program() );
		glUniform3f( colour, g_colour.r, g_colour.g, g_colour.b );
		glEnableVertexAttribArray( position );
		for( GLuint buffer : quads.positions )
		{
			glBindBuffer( GL_ARRAY_BUFFER, buffer );
			glVertexAttribPointer( position, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glDrawArrays( GL_TRIANGLES, 0, 6 );
		}
		glDisableVertexAttribArray( position );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glUseProgram( 0 );
		glFinish();
	}
	state.counters["meshes"] = double( quads.positions.size() );
}
BENCHMARK( BM_RawGLLoop )->Unit( benchmark::kMillisecond )->UseRealTime();

/// One frame of the fair raw loop; its picture when asked for.
void fairRawFrame( const RawQuads &quads, std::vector<unsigned char> *picture = nullptr )
{
	const Shader &shader = *static_cast<const ShaderStateComponent *>(
		State::defaultState()->get( ShaderStateComponent::staticTypeId() )
	)->shaderSetup()->shader();
	const GLint p = shader.vertexAttribute( "vertexP" )->location;
	const GLint n = shader.vertexAttribute( "vertexN" )->location;

	ScopedFrame frame;
	// What the default state sets for a world: depth test, blending.
	glEnable( GL_BLEND );
	glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
	glUseProgram( shader.program() );
	glUniform3f( shader.csParameter()->location, g_colour.r, g_colour.g, g_colour.b );
	glUniform1i( shader.uniformParameter( "vertexNActive" )->location, 1 );
	glEnableVertexAttribArray( p );
	glEnableVertexAttribArray( n );
	for( GLuint buffer : quads.positions )
	{
		glBindBuffer( GL_ARRAY_BUFFER, buffer );
		glVertexAttribPointer( p, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
		glBindBuffer( GL_ARRAY_BUFFER, quads.normals );
		glVertexAttribPointer( n, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
		glDrawArrays( GL_TRIANGLES, 0, 6 );
	}
	glDisableVertexAttribArray( p );
	glDisableVertexAttribArray( n );
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	glUseProgram( 0 );
	glFinish();
	if( picture )
	{
		*picture = frame.pixels();
	}
}

void BM_FairRawGLLoop( benchmark::State &state )
{
	const RawQuads quads;
	for( auto _ : state )
	{
		fairRawFrame( quads );
	}
	state.counters["meshes"] = double( quads.positions.size() );
}
BENCHMARK( BM_FairRawGLLoop )->Unit( benchmark::kMillisecond )->UseRealTime();


/// The fair raw loop with each quad drawn as one renderer call must leave GL: as it found it. Each
/// level adds to the one before, so that the steps show what every call's restoring costs GL:
/// 0 the renderer's draw call (instanced), with program and arrays set once per frame as in the
///   fair raw loop;
/// 1 the program switched to and back for every quad;
/// 2 the arrays enabled and disabled for every quad;
/// 3 the "Active" uniforms set and given back, and "Cs" set;
/// 4 the pass attributes pushed and popped, and the depth mask set;
/// 5 the renderer's whole stream as it was: the queries of program and buffer binding, the own
///   set-up's binding of the program that the state's set-up bound, the divisors, the buffer
///   binding given back after each attribute.
/// 6 the renderer's stream as it is (not the sum of the levels before it): the world keeps the
///   program current between calls, so that the bindings that find it current switch none, and
///   gives the program's "Active" flags back only before something other than its next draw reads
///   them, so that they are asked for at every call and set at the first; the depth mask is asked
///   for instead of the attributes pushed; the arrays and the buffer binding are set and given
///   back for every call, the buffer binding asked for once; the divisors are set, and left at the
///   0 they were set to. What GL costs for what every call must leave as it found.
enum ReplayLevel
{
	InstancedDraw,
	ProgramPerCall,
	ArraysPerCall,
	UniformsPerCall,
	AttributesPerCall,
	RendererStream,
	CurrentRendererStream
};

struct ReplayShader
{

	ReplayShader()
		:	shader( *static_cast<const ShaderStateComponent *>(
				State::defaultState()->get( ShaderStateComponent::staticTypeId() )
			)->shaderSetup()->shader() )
	{
		p = shader.vertexAttribute( "vertexP" )->location;
		n = shader.vertexAttribute( "vertexN" )->location;
		cs = shader.csParameter()->location;
		// An input the shader does not read has no location, and the renderer's set-ups skip it.
		const Shader::Parameter *pActiveParameter = shader.uniformParameter( "vertexPActive" );
		pActive = pActiveParameter ? pActiveParameter->location : -1;
		nActive = shader.uniformParameter( "vertexNActive" )->location;
	}

	const Shader &shader;
	GLint p, n, cs, pActive, nActive;

};

void replayQuad( const ReplayShader &s, GLuint positions, GLuint normals, int level )
{
	GLint previousProgram = 0;
	GLint previousBuffer = 0;
	GLint previousP = 0;
	GLint previousN = 0;
	if( level >= AttributesPerCall )
	{
		glPushAttrib( GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT | GL_LINE_BIT | GL_POINT_BIT );
		glDepthMask( GL_TRUE );
	}
	if( level >= RendererStream )
	{
		glGetIntegerv( GL_CURRENT_PROGRAM, &previousProgram );
	}
	if( level >= ProgramPerCall )
	{
		glUseProgram( s.shader.program() );
	}
	if( level >= RendererStream )
	{
		glGetIntegerv( GL_CURRENT_PROGRAM, &previousProgram );
		glUseProgram( s.shader.program() );
		glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &previousBuffer );
	}
	glBindBuffer( GL_ARRAY_BUFFER, normals );
	if( level >= ArraysPerCall )
	{
		glEnableVertexAttribArray( s.n );
	}
	glVertexAttribPointer( s.n, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
	if( level >= RendererStream )
	{
		glVertexAttribDivisorARB( s.n, 0 );
		glBindBuffer( GL_ARRAY_BUFFER, previousBuffer );
	}
	if( level >= UniformsPerCall )
	{
		glGetUniformiv( s.shader.program(), s.nActive, &previousN );
		glUniform1i( s.nActive, 1 );
	}
	if( level >= RendererStream )
	{
		glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &previousBuffer );
	}
	glBindBuffer( GL_ARRAY_BUFFER, positions );
	if( level >= ArraysPerCall )
	{
		glEnableVertexAttribArray( s.p );
	}
	glVertexAttribPointer( s.p, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
	if( level >= RendererStream )
	{
		glVertexAttribDivisorARB( s.p, 0 );
		glBindBuffer( GL_ARRAY_BUFFER, previousBuffer );
	}
	if( level >= UniformsPerCall )
	{
		if( s.pActive >= 0 )
		{
			glGetUniformiv( s.shader.program(), s.pActive, &previousP );
			glUniform1i( s.pActive, 1 );
		}
		glUniform3f( s.cs, g_colour.r, g_colour.g, g_colour.b );
	}

	glDrawArraysInstancedARB( GL_TRIANGLES, 0, 6, 1 );

	if( level >= RendererStream )
	{
		glVertexAttribDivisorARB( s.n, 0 );
	}
	if( level >= ArraysPerCall )
	{
		glDisableVertexAttribArray( s.n );
	}
	if( level >= UniformsPerCall )
	{
		glUniform1i( s.nActive, previousN );
	}
	if( level >= RendererStream )
	{
		glVertexAttribDivisorARB( s.p, 0 );
	}
	if( level >= ArraysPerCall )
	{
		glDisableVertexAttribArray( s.p );
	}
	if( level >= UniformsPerCall && s.pActive >= 0 )
	{
		glUniform1i( s.pActive, previousP );
	}
	if( level >= RendererStream )
	{
		glUseProgram( s.shader.program() );
	}
	if( level >= ProgramPerCall )
	{
		glUseProgram( 0 );
	}
	if( level >= AttributesPerCall )
	{
		glPopAttrib();
	}
}

/// The renderer's own stream for one quad: the state's set-up and the mesh's own one, both of the
/// program that the world keeps current, the attributes in name order ("N", then "P"), the
/// colour, the draw, and what each binding gives back. The flags of the attributes are asked for
/// and set only where they differ: the world gives them back off when something other than its
/// next draw would read them, which in this world is its end.
void replayQuadAsRenderer( const ReplayShader &s, GLuint positions, GLuint normals )
{
	GLboolean previousMask = GL_TRUE;
	glGetBooleanv( GL_DEPTH_WRITEMASK, &previousMask );
	if( !previousMask )
	{
		glDepthMask( GL_TRUE );
	}
	GLint previousProgram = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &previousProgram );

	const GLint one = 1;
	const auto setFlag = [&]( GLint location ) {
		GLint held = 0;
		glGetUniformiv( s.shader.program(), location, &held );
		if( held != one )
		{
			glUniform1iv( location, 1, &one );
		}
	};

	GLint previousBuffer = 0;
	glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &previousBuffer );
	glBindBuffer( GL_ARRAY_BUFFER, normals );
	glEnableVertexAttribArray( s.n );
	glVertexAttribPointer( s.n, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
	glVertexAttribDivisorARB( s.n, 0 );
	setFlag( s.nActive );
	glBindBuffer( GL_ARRAY_BUFFER, positions );
	glEnableVertexAttribArray( s.p );
	glVertexAttribPointer( s.p, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
	glVertexAttribDivisorARB( s.p, 0 );
	if( s.pActive >= 0 )
	{
		setFlag( s.pActive );
	}
	glBindBuffer( GL_ARRAY_BUFFER, previousBuffer );
	glUniform3fv( s.cs, 1, g_colour.getValue() );

	glDrawArraysInstancedARB( GL_TRIANGLES, 0, 6, 1 );

	glDisableVertexAttribArray( s.n );
	glDisableVertexAttribArray( s.p );
	if( !previousMask )
	{
		glDepthMask( previousMask );
	}
}

/// One frame of the restoring raw loop at a level; its picture when asked for.
void restoringRawFrame( const RawQuads &quads, const ReplayShader &s, int level, std::vector<unsigned char> *picture = nullptr )
{
	// What the levels that set them per quad leave from one frame to the next.
	glUseProgram( s.shader.program() );
	glUniform3f( s.cs, g_colour.r, g_colour.g, g_colour.b );
	// The renderer's world begins with the flag as GL made it, 0; its first call sets it.
	glUniform1i( s.nActive, level == CurrentRendererStream ? 0 : 1 );
	if( level >= ProgramPerCall && level != CurrentRendererStream )
	{
		glUseProgram( 0 );
	}

	ScopedFrame frame;
	glEnable( GL_BLEND );
	glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
	if( level < ArraysPerCall )
	{
		glEnableVertexAttribArray( s.p );
		glEnableVertexAttribArray( s.n );
	}
	for( GLuint buffer : quads.positions )
	{
		if( level == CurrentRendererStream )
		{
			replayQuadAsRenderer( s, buffer, quads.normals );
		}
		else
		{
			replayQuad( s, buffer, quads.normals, level );
		}
	}
	if( level < ArraysPerCall )
	{
		glDisableVertexAttribArray( s.p );
		glDisableVertexAttribArray( s.n );
	}
	if( level == CurrentRendererStream )
	{
		// The world's end gives the flags back.
		glUniform1i( s.nActive, 0 );
		if( s.pActive >= 0 )
		{
			glUniform1i( s.pActive, 0 );
		}
	}
	glUseProgram( 0 );
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	glFinish();
	if( picture )
	{
		*picture = frame.pixels();
	}
}

void BM_RestoringRawGLLoop( benchmark::State &state )
{
	const RawQuads quads;
	const ReplayShader s;
	const int level = int( state.range( 0 ) );
	for( auto _ : state )
	{
		restoringRawFrame( quads, s, level );
	}
	state.counters["meshes"] = double( quads.positions.size() );
}
BENCHMARK( BM_RestoringRawGLLoop )->DenseRange( InstancedDraw, CurrentRendererStream )->ArgName( "level" )->Unit( benchmark::kMillisecond )->UseRealTime();

/// The renderer's picture of the world as its display writes it, as RGBA bytes bottom row first.
std::vector<unsigned char> rendererPicture()
{
	VorcelGLTest::TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "world.exr" );
	Renderer renderer;
	cameraAndWorld( renderer );
	renderer.display( fileName, "exr", "rgba", Vorcel::CompoundDataMap() );
	world( renderer, quadPositions() );

	std::vector<unsigned char> result;
	Vorcel::ReaderPtr reader = Vorcel::Reader::create( fileName );
	VorcelImage::ConstImagePrimitivePtr image = reader ? Vorcel::runTimeCast<const VorcelImage::ImagePrimitive>( reader->read() ) : nullptr;
	if( !image )
	{
		std::fprintf( stderr, "The renderer's picture could not be read.\n" );
		return result;
	}
	// The image's rows run top down.
	result.resize( g_resolution * g_resolution * 4 );
	const char *channels[4] = { "R", "G", "B", "A" };
	for( int c = 0; c < 4; ++c )
	{
		const std::vector<float> &values = image->getChannel<float>( channels[c] )->readable();
		for( int y = 0; y < g_resolution; ++y )
		{
			for( int x = 0; x < g_resolution; ++x )
			{
				const float v = values[( g_resolution - 1 - y ) * g_resolution + x];
				result[( y * g_resolution + x ) * 4 + c] = static_cast<unsigned char>( std::lround( std::min( std::max( v, 0.0f ), 1.0f ) * 255 ) );
			}
		}
	}
	return result;
}

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] {
			const std::vector<unsigned char> renderer = rendererPicture();
			std::vector<unsigned char> raw;
			fairRawFrame( RawQuads(), &raw );
			VorcelGLBench::comparePictures( "fair raw loop against the renderer", raw, renderer );
			const RawQuads quads;
			for( int level = InstancedDraw; level <= CurrentRendererStream; ++level )
			{
				std::vector<unsigned char> restoring;
				restoringRawFrame( quads, ReplayShader(), level, &restoring );
				VorcelGLBench::comparePictures( ( "restoring raw loop, level " + std::to_string( level ) + ", against the renderer" ).c_str(), restoring, renderer );
			}
		}
	);
}
