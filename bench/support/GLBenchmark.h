#ifndef VORCELGL_BENCH_GLBENCHMARK_H
#define VORCELGL_BENCH_GLBENCHMARK_H

#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include "benchmark/benchmark.h"

#include <cstdio>
#include <functional>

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

} // namespace VorcelGLBench

#endif // VORCELGL_BENCH_GLBENCHMARK_H
