#ifndef VORCELGL_BENCH_GLBENCHMARK_H
#define VORCELGL_BENCH_GLBENCHMARK_H

#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include "benchmark/benchmark.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace VorcelGLBench
{

/// The main of every benchmark that needs GL: initialises the library on a hidden context, runs
/// `setUp` once the context exists, then the registered benchmarks, then `tearDown` while the
/// context is still current (so that GL objects die where they were made).
inline int runGLBenchmarks( int argc, char **argv, const std::function<void()> &setUp = {}, const std::function<void()> &tearDown = {} )
{
	VorcelGL::init( false );
	if( !glGetString( GL_VERSION ) )
	{
		std::fprintf( stderr, "No GL context: run under a display (xvfb-run -a).\n" );
		return 1;
	}
	if( setUp )
	{
		setUp();
	}
	benchmark::Initialize( &argc, argv );
	if( benchmark::ReportUnrecognizedArguments( argc, argv ) )
	{
		return 1;
	}
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	if( tearDown )
	{
		tearDown();
	}
	return 0;
}

/// Clears the size x size frame buffer and runs `drawing` into it with one unit per pixel (x and y
/// from 0 to size), waiting for GL to finish; the GL state and matrices are as they were after.
inline void drawInPixels( VorcelGL::FrameBuffer &frameBuffer, int size, const std::function<void()> &drawing )
{
	VorcelGL::FrameBuffer::ScopedBinding binding( frameBuffer, GL_FRAMEBUFFER );
	glPushAttrib( GL_ALL_ATTRIB_BITS );
	glViewport( 0, 0, size, size );
	glMatrixMode( GL_PROJECTION );
	glPushMatrix();
	glLoadIdentity();
	glOrtho( 0, size, 0, size, -1, 1 );
	glMatrixMode( GL_MODELVIEW );
	glPushMatrix();
	glLoadIdentity();
	glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	drawing();
	glFinish();
	glMatrixMode( GL_PROJECTION );
	glPopMatrix();
	glMatrixMode( GL_MODELVIEW );
	glPopMatrix();
	glPopAttrib();
}

/// The RGBA bytes of the frame buffer's size x size pixels, bottom row first.
inline std::vector<unsigned char> readPixels( VorcelGL::FrameBuffer &frameBuffer, int size )
{
	std::vector<unsigned char> pixels( size * size * 4 );
	VorcelGL::FrameBuffer::ScopedBinding binding( frameBuffer, GL_FRAMEBUFFER );
	glPushClientAttrib( GL_CLIENT_PIXEL_STORE_BIT );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glReadPixels( 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
	glPopClientAttrib();
	return pixels;
}

/// Prints how many pixels differ by more than one step in a channel, of those drawn in either
/// picture, and how many differ at all, and returns the first count.
inline size_t comparePictures( const char *name, const std::vector<unsigned char> &a, const std::vector<unsigned char> &b )
{
	size_t differing = 0, anyDifference = 0, drawn = 0;
	for( size_t i = 0; i < a.size() && i < b.size(); i += 4 )
	{
		bool differs = false, differsAtAll = false;
		for( int c = 0; c < 4; ++c )
		{
			differs = differs || std::abs( int( a[i + c] ) - int( b[i + c] ) ) > 1;
			differsAtAll = differsAtAll || a[i + c] != b[i + c];
		}
		differing += differs;
		anyDifference += differsAtAll;
		drawn += a[i + 3] || b[i + 3];
	}
	if( a.size() != b.size() )
	{
		const size_t missing = std::max( a.size(), b.size() ) / 4 - std::min( a.size(), b.size() ) / 4;
		differing += missing;
		anyDifference += missing;
	}
	std::fprintf( stderr, "%s: %zu of %zu drawn pixels differ, %zu by more than one step\n", name, anyDifference, drawn, differing );
	return differing;
}

} // namespace VorcelGLBench

#endif // VORCELGL_BENCH_GLBENCHMARK_H
