// A 2048 x 2048 RGBA float ColorTexture made from an image without mipmaps and read back as an
// image, beside the raw GL calls that do the same transfers on the same pixels (already
// interleaved, in GL's row order). The library's extra work is the interleave and row reversal on
// the way in, the channel split and reversal on the way out, and the state it saves and restores;
// its float channels reach GL and come back as 16-bit values it converts itself, where the raw
// calls hand GL floats and have GL convert them. The goal is upload plus read-back within 1.0 times
// the raw calls that read back into a buffer they reuse.
//
// The raw read-backs come in two forms: into a buffer allocated once and reused (the least a GL
// read can cost), and into a new buffer each time, as any read-back that hands out new memory, an
// image's channels included, must do. The second pays the kernel for 64 MB of fresh pages, which on
// a busy machine costs several times the GL read itself.
//
// Run under a display (xvfb-run -a bench/TextureBenchmark).

#include "GLBenchmark.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace
{

const int g_size = 2048;
const char *g_channels[4] = { "R", "G", "B", "A" };

float value( int x, int y, int c )
{
	return float( ( x * 7 + y * 13 + c * 29 ) % 1024 ) / 1023.0f;
}

VorcelImage::ImagePrimitivePtr makeImage()
{
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( g_size - 1 ) );
	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( window, window );
	for( int c = 0; c < 4; ++c )
	{
		std::vector<float> &data = image->createChannel<float>( g_channels[c] )->writable();
		for( int y = 0; y < g_size; ++y )
		{
			for( int x = 0; x < g_size; ++x )
			{
				data[y * g_size + x] = value( x, y, c );
			}
		}
	}
	return image;
}

// The same pixels as GL holds them: interleaved, bottom row first.
std::vector<float> makePixels()
{
	std::vector<float> pixels( size_t( g_size ) * g_size * 4 );
	for( int y = 0; y < g_size; ++y )
	{
		for( int x = 0; x < g_size; ++x )
		{
			for( int c = 0; c < 4; ++c )
			{
				pixels[( size_t( y ) * g_size + x ) * 4 + c] = value( x, g_size - 1 - y, c );
			}
		}
	}
	return pixels;
}

GLuint rawUpload( const std::vector<float> &pixels )
{
	GLuint texture = 0;
	glGenTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, texture );
	glPixelStorei( GL_UNPACK_ALIGNMENT, 1 );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
	glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
	glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA16, g_size, g_size, 0, GL_RGBA, GL_FLOAT, pixels.data() );
	return texture;
}

void rawReadBack( GLuint texture, std::vector<float> &pixels )
{
	glBindTexture( GL_TEXTURE_2D, texture );
	glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data() );
}

void colorTextureUploadAndReadBack( benchmark::State &state )
{
	VorcelImage::ConstImagePrimitivePtr image = makeImage();
	for( auto _ : state )
	{
		VorcelGL::ColorTexturePtr texture = new VorcelGL::ColorTexture( image.get(), false );
		VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
		benchmark::DoNotOptimize( readBack );
	}
}

void rawGLUploadAndReadBack( benchmark::State &state )
{
	const std::vector<float> pixels = makePixels();
	std::vector<float> readBack( pixels.size() );
	for( auto _ : state )
	{
		GLuint texture = rawUpload( pixels );
		rawReadBack( texture, readBack );
		glDeleteTextures( 1, &texture );
		benchmark::DoNotOptimize( readBack.data() );
	}
	glBindTexture( GL_TEXTURE_2D, 0 );
}

void rawGLUploadAndReadBackIntoNewBuffer( benchmark::State &state )
{
	const std::vector<float> pixels = makePixels();
	for( auto _ : state )
	{
		GLuint texture = rawUpload( pixels );
		std::unique_ptr<float[]> readBack( new float[pixels.size()] );
		glBindTexture( GL_TEXTURE_2D, texture );
		glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, readBack.get() );
		glDeleteTextures( 1, &texture );
		benchmark::DoNotOptimize( readBack.get() );
	}
	glBindTexture( GL_TEXTURE_2D, 0 );
}

void colorTextureUpload( benchmark::State &state )
{
	VorcelImage::ConstImagePrimitivePtr image = makeImage();
	for( auto _ : state )
	{
		VorcelGL::ColorTexturePtr texture = new VorcelGL::ColorTexture( image.get(), false );
		glFinish();
	}
}

void rawGLUpload( benchmark::State &state )
{
	const std::vector<float> pixels = makePixels();
	for( auto _ : state )
	{
		GLuint texture = rawUpload( pixels );
		glFinish();
		glDeleteTextures( 1, &texture );
	}
	glBindTexture( GL_TEXTURE_2D, 0 );
}

void colorTextureReadBack( benchmark::State &state )
{
	VorcelImage::ConstImagePrimitivePtr image = makeImage();
	VorcelGL::ColorTexturePtr texture = new VorcelGL::ColorTexture( image.get(), false );
	for( auto _ : state )
	{
		VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
		benchmark::DoNotOptimize( readBack );
	}
}

void rawGLReadBack( benchmark::State &state )
{
	const std::vector<float> pixels = makePixels();
	std::vector<float> readBack( pixels.size() );
	GLuint texture = rawUpload( pixels );
	for( auto _ : state )
	{
		rawReadBack( texture, readBack );
		benchmark::DoNotOptimize( readBack.data() );
	}
	glDeleteTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, 0 );
}

void rawGLReadBackIntoNewBuffer( benchmark::State &state )
{
	const std::vector<float> pixels = makePixels();
	GLuint texture = rawUpload( pixels );
	for( auto _ : state )
	{
		std::unique_ptr<float[]> readBack( new float[pixels.size()] );
		glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, readBack.get() );
		benchmark::DoNotOptimize( readBack.get() );
	}
	glDeleteTextures( 1, &texture );
	glBindTexture( GL_TEXTURE_2D, 0 );
}

} // namespace

BENCHMARK( colorTextureUploadAndReadBack )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawGLUploadAndReadBack )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawGLUploadAndReadBackIntoNewBuffer )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( colorTextureUpload )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawGLUpload )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( colorTextureReadBack )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawGLReadBack )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( rawGLReadBackIntoNewBuffer )->Unit( benchmark::kMillisecond )->UseRealTime();

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks( argc, argv );
}
