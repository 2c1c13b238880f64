#include "PolygonTriangulator.h"

#include "Imath/ImathBox.h"

#include <algorithm>
#include <cmath>

using namespace Imath;

namespace VorcelScene
{

namespace Detail
{

namespace
{

inline float cross2( const V2f &a, const V2f &b, const V2f &c )
{
	return ( b.x - a.x ) * ( c.y - a.y ) - ( b.y - a.y ) * ( c.x - a.x );
}

inline void fan( int n, int *triangles )
{
	for( int i = 1; i < n - 1; ++i )
	{
		*triangles++ = 0;
		*triangles++ = i;
		*triangles++ = i + 1;
	}
}

} // namespace

V3f newellNormal( const V3f *points, const int *ids, int n )
{
	V3f normal( 0.0f );
	if( n < 3 )
	{
		return normal;
	}
	const V3f origin = points[ids[0]];
	V3f a( 0.0f );
	for( int i = 0; i < n; ++i )
	{
		const V3f b = i + 1 < n ? points[ids[i + 1]] - origin : V3f( 0.0f );
		normal.x += ( a.y - b.y ) * ( a.z + b.z );
		normal.y += ( a.z - b.z ) * ( a.x + b.x );
		normal.z += ( a.x - b.x ) * ( a.y + b.y );
		a = b;
	}
	return normal;
}

void PolygonTriangulator::triangulate( const V3f *points, const int *ids, int n, int *triangles )
{
	if( n == 3 || !points )
	{
		fan( n, triangles );
		return;
	}

	if( n == 4 )
	{
		// Quads dominate real meshes, so they skip the general path. A simple quad has
		// at most one reflex corner; the diagonal 0-2 is inside unless that corner is 1 or 3.
		const V3f &p0 = points[ids[0]];
		const V3f &p1 = points[ids[1]];
		const V3f &p2 = points[ids[2]];
		const V3f &p3 = points[ids[3]];
		const V3f normal = ( p2 - p0 ).cross( p3 - p1 );
		const bool convex1 = ( p1 - p0 ).cross( p2 - p1 ).dot( normal ) >= 0.0f;
		const bool convex3 = ( p3 - p2 ).cross( p0 - p3 ).dot( normal ) >= 0.0f;
		static const int g_diagonal02[6] = { 0, 1, 2, 0, 2, 3 };
		static const int g_diagonal13[6] = { 1, 2, 3, 1, 3, 0 };
		const int *chosen = convex1 && convex3 ? g_diagonal02 : g_diagonal13;
		for( int i = 0; i < 6; ++i )
		{
			triangles[i] = chosen[i];
		}
		return;
	}

	const V3f normal = newellNormal( points, ids, n );
	if( normal.length2() == 0.0f || !std::isfinite( normal.length2() ) )
	{
		fan( n, triangles );
		return;
	}

	bool convex = true;
	for( int i = 0; i < n && convex; ++i )
	{
		const V3f &previous = points[ids[( i + n - 1 ) % n]];
		const V3f &current = points[ids[i]];
		const V3f &next = points[ids[( i + 1 ) % n]];
		convex = ( current - previous ).cross( next - current ).dot( normal ) >= 0.0f;
	}

	if( convex )
	{
		fan( n, triangles );
	}
	else
	{
		earClip( points, ids, n, normal, triangles );
	}
}

void PolygonTriangulator::earClip( const V3f *points, const int *ids, int n, const V3f &normal, int *triangles )
{
	// Drop the normal's largest axis, ordering the other two so that the polygon
	// winds counter-clockwise in the plane they span.
	const V3f absNormal( std::fabs( normal.x ), std::fabs( normal.y ), std::fabs( normal.z ) );
	int axis = 2;
	if( absNormal.x >= absNormal.y && absNormal.x >= absNormal.z )
	{
		axis = 0;
	}
	else if( absNormal.y >= absNormal.z )
	{
		axis = 1;
	}
	int u = ( axis + 1 ) % 3;
	int v = ( axis + 2 ) % 3;
	if( normal[axis] < 0.0f )
	{
		std::swap( u, v );
	}

	m_projected.resize( n );
	m_previous.resize( n );
	m_next.resize( n );
	m_turn.resize( n );
	const V3f &origin = points[ids[0]];
	Box2f extent;
	for( int i = 0; i < n; ++i )
	{
		const V3f p = points[ids[i]] - origin;
		m_projected[i] = V2f( p[u], p[v] );
		extent.extendBy( m_projected[i] );
		m_previous[i] = ( i + n - 1 ) % n;
		m_next[i] = ( i + 1 ) % n;
	}
	// Turns and containment are judged with a tolerance relative to the face's size,
	// so that corners that are straight but for rounding count as straight: clipping
	// them would make slivers of no area.
	const V2f size = extent.size();
	m_tolerance = 1e-6f * std::max( size.x, size.y ) * std::max( size.x, size.y );
	for( int i = 0; i < n; ++i )
	{
		m_turn[i] = turn( i );
	}

	int remaining = n;
	int corner = 0;
	int misses = 0;
	int fallback = -1;
	while( remaining > 3 )
	{
		if( !isEar( corner ) )
		{
			if( fallback < 0 || m_turn[corner] > m_turn[fallback] )
			{
				fallback = corner;
			}
			if( ++misses < remaining )
			{
				corner = m_next[corner];
				continue;
			}
			// A whole round without an ear: the polygon is degenerate or self-intersecting.
			// Clip its most convex corner, so that the loop always ends.
			corner = fallback;
		}

		const int previous = m_previous[corner];
		const int next = m_next[corner];
		*triangles++ = previous;
		*triangles++ = corner;
		*triangles++ = next;
		m_next[previous] = next;
		m_previous[next] = previous;
		--remaining;
		m_turn[previous] = turn( previous );
		m_turn[next] = turn( next );
		corner = next;
		misses = 0;
		fallback = -1;
	}

	*triangles++ = m_previous[corner];
	*triangles++ = corner;
	*triangles++ = m_next[corner];
}

float PolygonTriangulator::turn( int corner ) const
{
	return cross2( m_projected[m_previous[corner]], m_projected[corner], m_projected[m_next[corner]] );
}

bool PolygonTriangulator::isEar( int corner ) const
{
	if( m_turn[corner] <= m_tolerance )
	{
		return false;
	}
	const int previous = m_previous[corner];
	const int next = m_next[corner];
	const V2f &a = m_projected[previous];
	const V2f &b = m_projected[corner];
	const V2f &c = m_projected[next];
	// Only a corner that is not convex can lie inside a candidate ear; points on its
	// boundary count as inside, so no clip ever makes two edges touch.
	for( int other = m_next[next]; other != previous; other = m_next[other] )
	{
		if( m_turn[other] > m_tolerance )
		{
			continue;
		}
		const V2f &p = m_projected[other];
		if( p == a || p == b || p == c )
		{
			continue;
		}
		if( cross2( a, b, p ) >= -m_tolerance && cross2( b, c, p ) >= -m_tolerance && cross2( c, a, p ) >= -m_tolerance )
		{
			return false;
		}
	}
	return true;
}

} // namespace Detail

} // namespace VorcelScene
