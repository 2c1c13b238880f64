// Picking among 10,000 small named triangles, a 100 x 100 grid over the whole viewport, within a
// centred region of a tenth of the viewport's area (about 1000 triangles), in each of the three
// selector modes. Each triangle is drawn as the library draws named things: its name component is
// bound, which loads the name into the selector, and one draw call follows, all under one bound
// set-up holding the positions.
//
// Beside them, a raw ID render of the same triangles: one program (the same ID shader), one
// glUniform1ui and one draw call per triangle into a 128 x 128 unsigned-integer and depth target
// made once, then the read-back of both. The selector's extra work is making and validating its
// target for each pass, the error check of every name loaded, the read-back through images and
// gathering the hit records. The goal is IDRender within 1.5 times the raw version.
//
// Everything draws into a colour and depth target of g_viewportSize pixels square, bound for the
// whole run, so that every triangle covers pixels in every mode (the hidden context's own buffer is
// 32 x 32 pixels, far smaller than a triangle of the grid needs).
//
// Run under a display (xvfb-run -a bench/SelectorBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_gridSize = 100;
const int g_numTriangles = g_gridSize * g_gridSize;
const GLsizei g_idBufferSize = 128;
const unsigned g_viewportSize = 1024;

/// The target of the whole run, bound from set-up to tear-down.
struct Target
{

	Target()
		:	frameBuffer( new FrameBuffer ), binding( bound( frameBuffer ), GL_FRAMEBUFFER )
	{
		glViewport( 0, 0, g_viewportSize, g_viewportSize );
	}

	static FrameBuffer &bound( FrameBufferPtr &frameBuffer )
	{
		frameBuffer->setColor( new ColorTexture( g_viewportSize, g_viewportSize ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_viewportSize, g_viewportSize, nullptr ) );
		frameBuffer->validate();
		return *frameBuffer;
	}

	FrameBufferPtr frameBuffer;
	FrameBuffer::ScopedBinding binding;

};

std::unique_ptr<Target> g_target;

Imath::Box2f region()
{
	const float half = std::sqrt( 0.1f ) / 2.0f;
	return Imath::Box2f( Imath::V2f( 0.5f - half ), Imath::V2f( 0.5f + half ) );
}

struct Triangles
{

	Triangles()
		:	positions( new Vorcel::V3fVectorData )
	{
		const float cell = 2.0f / g_gridSize;
		std::vector<Imath::V3f> &p = positions->writable();
		for( int y = 0; y < g_gridSize; ++y )
		{
			for( int x = 0; x < g_gridSize; ++x )
			{
				const float x0 = -1.0f + x * cell;
				const float y0 = -1.0f + y * cell;
				// Depths vary, so that the depth ranges are not all alike.
				const float z = float( ( x * 7 + y * 13 ) % 100 ) / 100.0f - 0.5f;
				p.push_back( Imath::V3f( x0, y0, z ) );
				p.push_back( Imath::V3f( x0 + cell * 0.8f, y0, z ) );
				p.push_back( Imath::V3f( x0, y0 + cell * 0.8f, z ) );
				names.push_back( new NameStateComponent( "triangle" + std::to_string( names.size() ) ) );
			}
		}

		idSetup = new Shader::Setup( ConstShaderPtr( Selector::defaultIDShader() ) );
		idSetup->addVertexAttribute( "vertexP", positions );
		flatSetup = new Shader::Setup( ConstShaderPtr( Shader::constant() ) );
		flatSetup->addVertexAttribute( "vertexP", positions );
	}

	/// While a selector is active.
	void draw( Selector::Mode mode ) const
	{
		// Drawing under an ID shader is what makes a set-up hand its shader to the selector.
		Shader::Setup::ScopedBinding binding( mode == Selector::IDRender ? *idSetup : *flatSetup );
		for( int i = 0; i < g_numTriangles; ++i )
		{
			names[i]->bind();
			glDrawArrays( GL_TRIANGLES, i * 3, 3 );
		}
	}

	Vorcel::V3fVectorDataPtr positions;
	std::vector<NameStateComponentPtr> names;
	Shader::SetupPtr idSetup;
	Shader::SetupPtr flatSetup;

};

const Triangles &triangles()
{
	static const Triangles t;
	return t;
}

void identityMatrices()
{
	glMatrixMode( GL_PROJECTION );
	glLoadIdentity();
	glMatrixMode( GL_MODELVIEW );
	glLoadIdentity();
}

void selectorPick( benchmark::State &state, Selector::Mode mode )
{
	const Triangles &t = triangles();
	std::vector<HitRecord> hits;
	for( auto _ : state )
	{
		// The selector leaves its pick matrix in the projection.
		identityMatrices();
		hits.clear();
		{
			Selector selector( region(), mode, hits );
			t.draw( mode );
		}
		benchmark::DoNotOptimize( hits.data() );
	}
	state.counters["hits"] = double( hits.size() );
}

void idRenderPick( benchmark::State &state )
{
	selectorPick( state, Selector::IDRender );
}

void glSelectPick( benchmark::State &state )
{
	selectorPick( state, Selector::GLSelect );
}

void occlusionQueryPick( benchmark::State &state )
{
	selectorPick( state, Selector::OcclusionQuery );
}

void rawIDRender( benchmark::State &state )
{
	const Triangles &t = triangles();
	const Shader *shader = Selector::defaultIDShader();
	const GLuint program = shader->program();
	const GLint nameLocation = shader->uniformParameter( "vorcelGLNameIn" )->location;
	const GLint positionLocation = shader->vertexAttribute( "vertexP" )->location;

	GLuint textures[2];
	glGenTextures( 2, textures );
	const GLenum formats[2][3] = { { GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT }, { GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT } };
	for( int i = 0; i < 2; ++i )
	{
		glBindTexture( GL_TEXTURE_2D, textures[i] );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
		glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
		glTexImage2D( GL_TEXTURE_2D, 0, formats[i][0], g_idBufferSize, g_idBufferSize, 0, formats[i][1], formats[i][2], nullptr );
	}
	glBindTexture( GL_TEXTURE_2D, 0 );

	// The run's own target is bound again after each pass, for the benchmarks that follow.
	GLint runTarget = 0;
	glGetIntegerv( GL_FRAMEBUFFER_BINDING, &runTarget );

	GLuint frameBuffer = 0;
	glGenFramebuffers( 1, &frameBuffer );
	glBindFramebuffer( GL_FRAMEBUFFER, frameBuffer );
	glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[0], 0 );
	glFramebufferTexture2D( GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, textures[1], 0 );
	if( glCheckFramebufferStatus( GL_FRAMEBUFFER ) != GL_FRAMEBUFFER_COMPLETE )
	{
		state.SkipWithError( "incomplete frame buffer" );
	}
	glBindFramebuffer( GL_FRAMEBUFFER, GLuint( runTarget ) );

	GLuint buffer = 0;
	glGenBuffers( 1, &buffer );
	glBindBuffer( GL_ARRAY_BUFFER, buffer );
	glBufferData( GL_ARRAY_BUFFER, t.positions->readable().size() * sizeof( Imath::V3f ), t.positions->readable().data(), GL_STATIC_DRAW );
	glBindBuffer( GL_ARRAY_BUFFER, 0 );

	GLint viewport[4];
	glGetIntegerv( GL_VIEWPORT, viewport );
	const Imath::Box2f r = region();
	std::vector<GLuint> ids( g_idBufferSize * g_idBufferSize );
	std::vector<GLfloat> depths( g_idBufferSize * g_idBufferSize );

	for( auto _ : state )
	{
		glMatrixMode( GL_PROJECTION );
		glLoadIdentity();
		gluPickMatrix(
			viewport[0] + ( r.min.x + r.max.x ) / 2.0f * viewport[2], viewport[1] + ( 1.0f - ( r.min.y + r.max.y ) / 2.0f ) * viewport[3],
			( r.max.x - r.min.x ) * viewport[2], ( r.max.y - r.min.y ) * viewport[3], viewport
		);
		glMatrixMode( GL_MODELVIEW );
		glLoadIdentity();

		glBindFramebuffer( GL_FRAMEBUFFER, frameBuffer );
		glViewport( 0, 0, g_idBufferSize, g_idBufferSize );
		const GLuint noName[4] = { 0, 0, 0, 0 };
		const GLfloat farthest = 1.0f;
		glClearBufferuiv( GL_COLOR, 0, noName );
		glClearBufferfv( GL_DEPTH, 0, &farthest );

		glUseProgram( program );
		glBindBuffer( GL_ARRAY_BUFFER, buffer );
		glEnableVertexAttribArray( positionLocation );
		glVertexAttribPointer( positionLocation, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
		for( int i = 0; i < g_numTriangles; ++i )
		{
			glUniform1ui( nameLocation, t.names[i]->glName() );
			glDrawArrays( GL_TRIANGLES, i * 3, 3 );
		}
		glDisableVertexAttribArray( positionLocation );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glUseProgram( 0 );

		glPixelStorei( GL_PACK_ALIGNMENT, 1 );
		glReadPixels( 0, 0, g_idBufferSize, g_idBufferSize, GL_RED_INTEGER, GL_UNSIGNED_INT, ids.data() );
		glReadPixels( 0, 0, g_idBufferSize, g_idBufferSize, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data() );
		glPixelStorei( GL_PACK_ALIGNMENT, 4 );

		glBindFramebuffer( GL_FRAMEBUFFER, GLuint( runTarget ) );
		glViewport( viewport[0], viewport[1], viewport[2], viewport[3] );
		benchmark::DoNotOptimize( ids.data() );
		benchmark::DoNotOptimize( depths.data() );
	}

	glDeleteBuffers( 1, &buffer );
	glDeleteFramebuffers( 1, &frameBuffer );
	glDeleteTextures( 2, textures );
}

} // namespace

BENCHMARK( idRenderPick )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawIDRender )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( glSelectPick )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( occlusionQueryPick )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] { g_target.reset( new Target ); },
		[] { g_target.reset(); }
	);
}
