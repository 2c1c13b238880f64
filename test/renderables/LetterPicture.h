#ifndef VORCELGLTEST_LETTERPICTURE_H
#define VORCELGLTEST_LETTERPICTURE_H

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/FrameBuffer.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Imath/ImathColor.h"

#include <string>
#include <vector>

namespace VorcelGLTest
{

/// The first colour target of a size x size frame buffer as one string per row, top row first:
/// '.' for a clear pixel, else the first letter of the colour's name (r, g, b, w), '?' for
/// anything else.
inline std::vector<std::string> letterPicture( const VorcelGL::FrameBuffer &frameBuffer, int size )
{
	struct Named { char letter; Imath::Color4f color; };
	static const Named g_named[] = {
		{ '.', Imath::Color4f( 0, 0, 0, 0 ) },
		{ 'r', Imath::Color4f( 1, 0, 0, 1 ) },
		{ 'g', Imath::Color4f( 0, 1, 0, 1 ) },
		{ 'b', Imath::Color4f( 0, 0, 1, 1 ) },
		{ 'w', Imath::Color4f( 1, 1, 1, 1 ) },
	};

	VorcelImage::ConstImagePrimitivePtr image = frameBuffer.getColor( 0 )->imagePrimitive();
	const std::vector<float> &r = image->getChannel<float>( "R" )->readable();
	const std::vector<float> &g = image->getChannel<float>( "G" )->readable();
	const std::vector<float> &b = image->getChannel<float>( "B" )->readable();
	const std::vector<float> &a = image->getChannel<float>( "A" )->readable();
	std::vector<std::string> rows( size, std::string( size, '?' ) );
	for( int y = 0; y < size; ++y )
	{
		for( int x = 0; x < size; ++x )
		{
			const size_t i = y * size + x;
			const Imath::Color4f c( r[i], g[i], b[i], a[i] );
			for( const Named &n : g_named )
			{
				if( c == n.color )
				{
					rows[y][x] = n.letter;
					break;
				}
			}
		}
	}
	return rows;
}

} // namespace VorcelGLTest

#endif // VORCELGLTEST_LETTERPICTURE_H
