#ifndef VORCELGL_TEST_RENDERABLES_LARGEMESHTESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_LARGEMESHTESTSUPPORT_H

#include "PrimitiveTestSupport.h"

#include "Imath/ImathColor.h"
#include "Imath/ImathVec.h"

#include "gtest/gtest.h"

#include <cmath>
#include <functional>
#include <sstream>
#include <vector>

namespace VorcelGLTest
{

/// A grid of 32 x 32 quads over x and y from -1 to 1, two pixels to a quad in the
/// primitives' target, on a gently waved surface: large enough (2,048 triangles) for a mesh to be
/// drawn through indices over its distinct vertices. Vertex (i, j) lies at column i and row j.
struct Grid
{

	static const int side = 32;
	static const int triangles = 2 * side * side;

	static Imath::V3f position( int i, int j )
	{
		const float x = -1 + 2 * float( i ) / side;
		const float y = -1 + 2 * float( j ) / side;
		return Imath::V3f( x, y, 0.3f * std::sin( 3 * x ) * std::cos( 2 * y ) );
	}

	static Imath::V3f normal( int i, int j )
	{
		const Imath::V3f p = position( i, j );
		return Imath::V3f( -0.9f * std::cos( 3 * p.x ) * std::cos( 2 * p.y ), 0.6f * std::sin( 3 * p.x ) * std::sin( 2 * p.y ), 1 ).normalized();
	}

	/// The vertices of the six corners of quad q (row-major), two triangles that share a diagonal.
	static std::vector<Imath::V2i> corners( int q )
	{
		const int i = q % side;
		const int j = q / side;
		return { { i, j }, { i + 1, j }, { i + 1, j + 1 }, { i, j }, { i + 1, j + 1 }, { i, j + 1 } };
	}

	/// One value per corner, quad after quad, from the quad and the corner's vertex.
	template<typename T>
	static std::vector<T> perCorner( const std::function<T ( int quad, const Imath::V2i &vertex )> &value )
	{
		std::vector<T> result;
		for( int q = 0; q < side * side; ++q )
		{
			for( const Imath::V2i &v : corners( q ) )
			{
				result.push_back( value( q, v ) );
			}
		}
		return result;
	}

	static std::vector<Imath::V3f> positions()
	{
		return perCorner<Imath::V3f>( []( int, const Imath::V2i &v ) { return position( v.x, v.y ); } );
	}

};

/// Every pixel of the picture, bottom row first.
inline std::vector<Imath::Color4f> pixels( const Picture &picture )
{
	std::vector<Imath::Color4f> result;
	for( int y = 0; y < picture.height(); ++y )
	{
		const std::vector<Imath::Color4f> row = picture.row( y );
		result.insert( result.end(), row.begin(), row.end() );
	}
	return result;
}

/// Pixels drawn by `drawing` into the primitives' target under the hostile host state.
inline std::vector<Imath::Color4f> drawnPixels( const std::function<void ()> &drawing )
{
	RenderTarget target = primitiveTarget();
	return pixels( target.draw( drawing ) );
}

/// Fails unless both pictures hold exactly the same colours, naming the first pixel that differs;
/// also fails for a picture with nothing drawn, which would compare equal to another one.
inline void expectSamePixels( const std::vector<Imath::Color4f> &actual, const std::vector<Imath::Color4f> &expected )
{
	ASSERT_EQ( actual.size(), expected.size() );
	size_t differing = 0, drawn = 0, first = actual.size();
	for( size_t i = 0; i < actual.size(); ++i )
	{
		if( actual[i] != expected[i] )
		{
			first = std::min( first, i );
			++differing;
		}
		drawn += expected[i].a > 0;
	}
	std::ostringstream where;
	if( first < actual.size() )
	{
		const Imath::Color4f &a = actual[first], &e = expected[first];
		where << "first at column " << first % g_primitiveTargetSize << ", row " << first / g_primitiveTargetSize
			<< ": ( " << a.r << ", " << a.g << ", " << a.b << ", " << a.a << " ) instead of ( " << e.r << ", " << e.g << ", " << e.b << ", " << e.a << " )";
	}
	EXPECT_EQ( differing, 0u ) << where.str();
	EXPECT_GT( drawn, 0u );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_LARGEMESHTESTSUPPORT_H
