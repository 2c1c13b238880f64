// 10,000 identical mesh calls in an immediate world, each under a transform of its own: with
// automatic instancing on, every call after the first costs a hash and a cache lookup and draws
// the shared GL primitive; with it off, every call converts its mesh anew.
//
// Beside them, the least the same picture could cost: one raw instanced draw of the same
// triangles, offset per instance in the vertex shader, into a frame buffer of the same size.
//
// Run under a display (xvfb-run -a bench/RendererInstancingBenchmark).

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

namespace
{

const int g_numCalls = 10000;
const int g_gridSide = 4; // quads per side of the mesh
const int g_resolution = 256;
const int g_callsPerRow = 100;

struct GridMesh
{
	GridMesh()
	{
		const int n = g_gridSide + 1;
		std::vector<Imath::V3f> p;
		for( int j = 0; j < n; ++j )
		{
			for( int i = 0; i < n; ++i )
			{
				p.push_back( Imath::V3f( float( i ) / g_gridSide, float( j ) / g_gridSide, 0 ) );
			}
		}
		std::vector<int> ids;
		for( int j = 0; j < g_gridSide; ++j )
		{
			for( int i = 0; i < g_gridSide; ++i )
			{
				const int a = j * n + i;
				ids.insert( ids.end(), { a, a + 1, a + n + 1, a + n } );
				// Two triangles per quad for the raw draw.
				for( int corner : { a, a + 1, a + n + 1, a, a + n + 1, a + n } )
				{
					triangles.push_back( p[corner] );
				}
			}
		}
		verticesPerFace = new Vorcel::IntVectorData( std::vector<int>( g_gridSide * g_gridSide, 4 ) );
		vertexIds = new Vorcel::IntVectorData( ids );
		primVars["P"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( p ) );
	}

	Vorcel::IntVectorDataPtr verticesPerFace;
	Vorcel::IntVectorDataPtr vertexIds;
	VorcelScene::PrimitiveVariableMap primVars;
	std::vector<Imath::V3f> triangles;
};

const GridMesh &gridMesh()
{
	static const GridMesh mesh;
	return mesh;
}

/// Where call i goes: a 100 x 100 grid of small meshes over the camera's screen window.
Imath::V3f offset( int i )
{
	return Imath::V3f( -1.0f + 2.0f * float( i % g_callsPerRow ) / g_callsPerRow, -1.0f + 2.0f * float( i / g_callsPerRow ) / g_callsPerRow, 0 );
}

void BM_ImmediateMeshCalls( benchmark::State &state )
{
	const GridMesh &mesh = gridMesh();
	const Imath::M44f scale = Imath::M44f().setScale( Imath::V3f( 2.0f / g_callsPerRow ) );
	RendererPtr renderer = new Renderer;
	Vorcel::CompoundDataMap camera;
	camera["projection"] = new Vorcel::StringData( "orthographic" );
	camera["resolution"] = new Vorcel::V2iData( Imath::V2i( g_resolution ) );
	camera["screenWindow"] = new Vorcel::Box2fData( Imath::Box2f( Imath::V2f( -1 ), Imath::V2f( 1 ) ) );
	renderer->concatTransform( Imath::M44f().setTranslation( Imath::V3f( 0, 0, 1 ) ) );
	renderer->camera( "main", camera );

	for( auto _ : state )
	{
		renderer->worldBegin();
		renderer->setAttribute( "gl:automaticInstancing", new Vorcel::BoolData( state.range( 0 ) ) );
		for( int i = 0; i < g_numCalls; ++i )
		{
			renderer->transformBegin();
			renderer->concatTransform( scale * Imath::M44f().setTranslation( offset( i ) ) );
			renderer->mesh( mesh.verticesPerFace, mesh.vertexIds, "linear", mesh.primVars );
			renderer->transformEnd();
		}
		glFinish();
		renderer->worldEnd();
	}
	state.SetItemsProcessed( state.iterations() * g_numCalls );
}

void BM_RawInstancedDraw( benchmark::State &state )
{
	const GridMesh &mesh = gridMesh();
	const char *vertexSource =
		"#version 330 compatibility\n"
		"in vec3 P;\n"
		"void main()\n"
		"{\n"
		"\tvec2 o = vec2( -1.0 + 2.0 * float( gl_InstanceID % 100 ) / 100.0, -1.0 + 2.0 * float( gl_InstanceID / 100 ) / 100.0 );\n"
		"\tgl_Position = vec4( P.xy * 0.02 + o, 0.0, 1.0 );\n"
		"}\n";
	const char *fragmentSource =
		"#version 330 compatibility\n"
		"void main() { gl_FragColor = vec4( 1.0 ); }\n";
	ShaderPtr shader = new Shader( vertexSource, fragmentSource );

	FrameBufferPtr frameBuffer = new FrameBuffer;
	frameBuffer->setColor( new ColorTexture( g_resolution, g_resolution ), 0 );
	frameBuffer->setDepth( new DepthTexture( g_resolution, g_resolution, nullptr ) );
	frameBuffer->validate();

	GLuint buffer = 0;
	glGenBuffers( 1, &buffer );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glBufferData( GL_ARRAY_BUFFER, mesh.triangles.size() * sizeof( Imath::V3f ), mesh.triangles.data(), GL_STATIC_DRAW );
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
	const GLint p = glGetAttribLocation( shader->program(), "P" );

	for( auto _ : state )
	{
		FrameBuffer::ScopedBinding binding( *frameBuffer, GL_FRAMEBUFFER );
		glPushAttrib( GL_ALL_ATTRIB_BITS );
		glViewport( 0, 0, g_resolution, g_resolution );
		glClearColor( 0, 0, 0, 0 );
		glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		glEnable( GL_DEPTH_TEST );
		glUseProgram( shader->program() );
		glBindBuffer( GL_ARRAY_BUFFER, buffer );
		glEnableVertexAttribArray( p );
		glVertexAttribPointer( p, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
		glDrawArraysInstanced( GL_TRIANGLES, 0, GLsizei( mesh.triangles.size() ), g_numCalls );
		glDisableVertexAttribArray( p );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glUseProgram( 0 );
		glPopAttrib();
		glFinish();
	}
	glDeleteBuffers( 1, &buffer );
	state.SetItemsProcessed( state.iterations() * g_numCalls );
}

BENCHMARK( BM_ImmediateMeshCalls )->Arg( 1 )->Arg( 0 )->ArgName( "automaticInstancing" )->Unit( benchmark::kMillisecond );
BENCHMARK( BM_RawInstancedDraw )->Unit( benchmark::kMillisecond );

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
