#ifndef VORCELGL_CURVESINDICES_H
#define VORCELGL_CURVESINDICES_H

#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/CubicBasis.h"

#include <algorithm>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

// The index lists that the curves draw from. Curves follow one another in the points, curve i
// starting where the positive counts before it end. A curve too short for what is drawn gives
// nothing, and a group of indices that would reach past `numPoints` (counts that add up to more
// than the points given) is dropped whole, so no draw ever reads past the vertex attributes.

// Appends the group unless one of its indices lies past the points.
template<size_t N>
inline void appendIndexGroup( std::vector<unsigned> &indices, const unsigned (&group)[N], size_t numPoints )
{
	for( unsigned index : group )
	{
		if( index >= numPoints )
		{
			return;
		}
	}
	indices.insert( indices.end(), group, group + N );
}

/// Pairs for GL_LINES: consecutive vertices, and the closing pair of a periodic curve.
inline std::vector<unsigned> curvesLineIndices( const std::vector<int> &vertsPerCurve, bool periodic, size_t numPoints )
{
	std::vector<unsigned> indices;
	unsigned s = 0;
	for( int n : vertsPerCurve )
	{
		if( n >= 2 )
		{
			for( int k = 0; k < n - 1; ++k )
			{
				appendIndexGroup( indices, { s + k, s + k + 1 }, numPoints );
			}
			if( periodic )
			{
				appendIndexGroup( indices, { s + n - 1, s }, numPoints );
			}
		}
		s += std::max( n, 0 );
	}
	return indices;
}

/// Four control points per cubic segment, wrapping round the curve.
inline std::vector<unsigned> curvesAdjacencyIndices( const std::vector<int> &vertsPerCurve, const Vorcel::CubicBasisf &basis, bool periodic, size_t numPoints )
{
	std::vector<unsigned> indices;
	unsigned s = 0;
	for( int n : vertsPerCurve )
	{
		const int segments = n >= 1 ? VorcelScene::CurvesPrimitive::numSegments( basis, periodic, n ) : 0;
		for( int i = 0; i < segments; ++i )
		{
			const int k = i * int( basis.step );
			appendIndexGroup(
				indices,
				{ s + unsigned( k % n ), s + unsigned( ( k + 1 ) % n ), s + unsigned( ( k + 2 ) % n ), s + unsigned( ( k + 3 ) % n ) },
				numPoints
			);
		}
		s += std::max( n, 0 );
	}
	return indices;
}

/// Per segment its end points and their neighbours, over the basis's own segments; an open curve
/// repeats its end points where a neighbour is missing.
inline std::vector<unsigned> curvesLinearAdjacencyIndices( const std::vector<int> &vertsPerCurve, const Vorcel::CubicBasisf &basis, bool periodic, size_t numPoints )
{
	std::vector<unsigned> indices;
	unsigned s = 0;
	for( int n : vertsPerCurve )
	{
		const int segments = n >= 2 ? VorcelScene::CurvesPrimitive::numSegments( basis, periodic, n ) : 0;
		for( int i = 0; i < segments; ++i )
		{
			const int k = i * int( basis.step );
			if( periodic )
			{
				// k - 1 + n keeps the neighbour before the first vertex from going negative.
				appendIndexGroup(
					indices,
					{ s + unsigned( ( k - 1 + n ) % n ), s + unsigned( k % n ), s + unsigned( ( k + 1 ) % n ), s + unsigned( ( k + 2 ) % n ) },
					numPoints
				);
			}
			else
			{
				// A cubic basis can start its last segment so near the end that k + 1 is past it.
				if( k + 1 > n - 1 )
				{
					continue;
				}
				appendIndexGroup(
					indices,
					{ s + unsigned( std::max( k - 1, 0 ) ), s + unsigned( k ), s + unsigned( k + 1 ), s + unsigned( std::min( k + 2, n - 1 ) ) },
					numPoints
				);
			}
		}
		s += std::max( n, 0 );
	}
	return indices;
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CURVESINDICES_H
