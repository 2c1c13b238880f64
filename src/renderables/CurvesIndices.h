#ifndef VORCELGL_CURVESINDICES_H
#define VORCELGL_CURVESINDICES_H

#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/CubicBasis.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

// The index lists that the curves draw from. Curves follow one another in the points, curve i
// starting where the positive counts before it end. A curve too short for what is drawn gives
// nothing, and a group of indices that would reach past `numPoints` (counts that add up to more
// than the points given) is dropped whole, so no draw ever reads past the vertex attributes.
//
// The counts are claims: one curve may claim two billion vertices over ten points. The work is
// bounded by the points there are, not by the claims: a curve stops at the first segment that
// starts past the points, and the curves after one that starts past them are not visited. Starts
// and segment offsets are 64-bit, so that claims adding up past 2^32 never wrap back into the points.

// Indices are 32-bit: points past 2^32 are never indexed.
inline uint64_t indexablePoints( size_t numPoints )
{
	return std::min<uint64_t>( numPoints, uint64_t( std::numeric_limits<unsigned>::max() ) + 1 );
}

// Appends the group unless one of its indices lies past the points.
template<size_t N>
inline void appendIndexGroup( std::vector<unsigned> &indices, const uint64_t (&group)[N], uint64_t numPoints )
{
	for( uint64_t index : group )
	{
		if( index >= numPoints )
		{
			return;
		}
	}
	for( uint64_t index : group )
	{
		indices.push_back( unsigned( index ) );
	}
}

// Calls f( s, n ) for each curve that starts within the first `limit` points, s being its first
// vertex and n its count; the curves after one that starts past them are not visited.
template<typename F>
inline void forEachCurveWithin( const std::vector<int> &vertsPerCurve, uint64_t limit, F f )
{
	uint64_t s = 0;
	for( int n : vertsPerCurve )
	{
		if( s >= limit )
		{
			break;
		}
		f( s, n );
		s += std::max( n, 0 );
	}
}

// Calls f( s, n, k ) for each segment of the basis that starts within the first `limit` points, k
// being the segment's first vertex within its curve, for every curve of at least `minVertices`.
template<typename F>
inline void forEachSegmentWithin( const std::vector<int> &vertsPerCurve, const Vorcel::CubicBasisf &basis, bool periodic, int minVertices, uint64_t limit, F f )
{
	forEachCurveWithin( vertsPerCurve, limit, [&]( uint64_t s, int n ) {
		const int64_t segments = n >= minVertices ? VorcelScene::CurvesPrimitive::numSegments( basis, periodic, n ) : 0;
		for( int64_t i = 0; i < segments; ++i )
		{
			// Segments start further on as i grows: once one starts past the points, all later ones do.
			const int64_t k = i * int64_t( basis.step );
			if( s + k >= limit )
			{
				break;
			}
			f( s, n, k );
		}
	} );
}

/// Pairs for GL_LINES: consecutive vertices, and the closing pair of a periodic curve.
inline std::vector<unsigned> curvesLineIndices( const std::vector<int> &vertsPerCurve, bool periodic, size_t numPoints )
{
	const uint64_t limit = indexablePoints( numPoints );
	std::vector<unsigned> indices;
	forEachCurveWithin( vertsPerCurve, limit, [&]( uint64_t s, int n ) {
		if( n < 2 )
		{
			return;
		}
		for( int64_t k = 0; k < n - 1 && s + k < limit; ++k )
		{
			appendIndexGroup( indices, { s + k, s + k + 1 }, limit );
		}
		if( periodic )
		{
			appendIndexGroup( indices, { s + n - 1, s }, limit );
		}
	} );
	return indices;
}

/// Four control points per cubic segment, wrapping round the curve.
inline std::vector<unsigned> curvesAdjacencyIndices( const std::vector<int> &vertsPerCurve, const Vorcel::CubicBasisf &basis, bool periodic, size_t numPoints )
{
	const uint64_t limit = indexablePoints( numPoints );
	std::vector<unsigned> indices;
	forEachSegmentWithin( vertsPerCurve, basis, periodic, 1, limit, [&]( uint64_t s, int n, int64_t k ) {
		appendIndexGroup( indices, { s + k % n, s + ( k + 1 ) % n, s + ( k + 2 ) % n, s + ( k + 3 ) % n }, limit );
	} );
	return indices;
}

/// Per segment its end points and their neighbours, over the basis's own segments; an open curve
/// repeats its end points where a neighbour is missing.
inline std::vector<unsigned> curvesLinearAdjacencyIndices( const std::vector<int> &vertsPerCurve, const Vorcel::CubicBasisf &basis, bool periodic, size_t numPoints )
{
	const uint64_t limit = indexablePoints( numPoints );
	std::vector<unsigned> indices;
	forEachSegmentWithin( vertsPerCurve, basis, periodic, 2, limit, [&]( uint64_t s, int n, int64_t k ) {
		if( periodic )
		{
			// k - 1 + n keeps the neighbour before the first vertex from going negative.
			appendIndexGroup( indices, { s + ( k - 1 + n ) % n, s + k % n, s + ( k + 1 ) % n, s + ( k + 2 ) % n }, limit );
			return;
		}
		// A cubic basis can start its last segment so near the end that k + 1 is past it.
		if( k + 1 > n - 1 )
		{
			return;
		}
		appendIndexGroup(
			indices,
			{ s + std::max<int64_t>( k - 1, 0 ), s + k, s + k + 1, s + std::min<int64_t>( k + 2, n - 1 ) },
			limit
		);
	} );
	return indices;
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CURVESINDICES_H
