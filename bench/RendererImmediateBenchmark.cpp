// An immediate world of 10,000 distinct small meshes (one quad each, a 100 x 100 grid) drawn into
// the renderer's 256 x 256 frame buffer, against a raw GL loop drawing the same quads: one buffer
// per quad made once, one program, and per quad a bind, an attribute pointer and a draw call,
// into a frame buffer of the same size made for each frame as the renderer makes its own. The
// meshes are converted at their first world and found in the conversion cache afterwards, as a
// host re-rendering the same scene would find them. The goal is the renderer within 1.5 times raw.
//
// Run under a display (xvfb-run -a bench/RendererImmediateBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Shader.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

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

void BM_ImmediateWorld( benchmark::State &state )
{
	const Vorcel::IntVectorDataPtr verticesPerFace = new Vorcel::IntVectorData( std::vector<int>{ 4 } );
	const Vorcel::IntVectorDataPtr vertexIds = new Vorcel::IntVectorData( std::vector<int>{ 0, 1, 2, 3 } );
	std::vector<Vorcel::V3fVectorDataPtr> positions;
	for( int y = 0; y < g_gridSize; ++y )
	{
		for( int x = 0; x < g_gridSize; ++x )
		{
			positions.push_back( new Vorcel::V3fVectorData( quad( x, y ) ) );
		}
	}

	Renderer renderer;
	cameraAndWorld( renderer );
	for( auto _ : state )
	{
		renderer.worldBegin();
		renderer.setAttribute( "gl:color", new Vorcel::Color4fData( Color4f( 1, 0.5f, 0, 1 ) ) );
		for( const auto &p : positions )
		{
			VorcelScene::PrimitiveVariableMap primVars;
			primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, p );
			renderer.mesh( verticesPerFace, vertexIds, "linear", primVars );
		}
		renderer.worldEnd();
		glFinish();
	}
	state.counters["meshes"] = double( positions.size() );
}
BENCHMARK( BM_ImmediateWorld )->Unit( benchmark::kMillisecond )->UseRealTime();

void BM_RawGLLoop( benchmark::State &state )
{
	std::vector<GLuint> buffers( g_gridSize * g_gridSize );
	glGenBuffers( GLsizei( buffers.size() ), buffers.data() );
	for( int y = 0; y < g_gridSize; ++y )
	{
		for( int x = 0; x < g_gridSize; ++x )
		{
			// Two triangles, as the renderer's triangulated mesh draws them.
			const std::vector<V3f> q = quad( x, y );
			const V3f triangles[6] = { q[0], q[1], q[2], q[0], q[2], q[3] };
			glBindBuffer( GL_ARRAY_BUFFER, buffers[y * g_gridSize + x] );
			glBufferData( GL_ARRAY_BUFFER, sizeof( triangles ), triangles, GL_STATIC_DRAW );
		}
	}
	glBindBuffer( GL_ARRAY_BUFFER, 0 );

	ShaderPtr shader = new Shader( "#version 120\nattribute vec3 vertexP;\nvoid main(){ gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1 ); }\n", "#version 120\nuniform vec3 Cs;\nvoid main(){ gl_FragColor = vec4( Cs, 1 ); }\n" );
	const GLint position = glGetAttribLocation( shader->program(), "vertexP" );
	const GLint colour = glGetUniformLocation( shader->program(), "Cs" );

	for( auto _ : state )
	{
		FrameBufferPtr frameBuffer = new FrameBuffer;
		frameBuffer->setColor( new ColorTexture( g_resolution, g_resolution ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_resolution, g_resolution, nullptr ) );
		frameBuffer->validate();
		FrameBuffer::ScopedBinding binding( *frameBuffer, GL_FRAMEBUFFER );
		glPushAttrib( GL_ALL_ATTRIB_BITS );
		glMatrixMode( GL_PROJECTION );
		glLoadIdentity();
		glOrtho( -1, 1, -1, 1, 0.01, 100000 );
		glMatrixMode( GL_MODELVIEW );
		glLoadIdentity();
		glTranslatef( 0, 0, -5 );
		glViewport( 0, 0, g_resolution, g_resolution );
		glClearColor( 0, 0, 0, 0 );
		glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		glEnable( GL_DEPTH_TEST );
		glUseProgram( shader->program() );
		glUniform3f( colour, 1, 0.5f, 0 );
		glEnableVertexAttribArray( position );
		for( GLuint buffer : buffers )
		{
			glBindBuffer( GL_ARRAY_BUFFER, buffer );
			glVertexAttribPointer( position, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glDrawArrays( GL_TRIANGLES, 0, 6 );
		}
		glDisableVertexAttribArray( position );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glUseProgram( 0 );
		glPopAttrib();
		glFinish();
	}
	glDeleteBuffers( GLsizei( buffers.size() ), buffers.data() );
	state.counters["meshes"] = double( buffers.size() );
}
BENCHMARK( BM_RawGLLoop )->Unit( benchmark::kMillisecond )->UseRealTime();

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
