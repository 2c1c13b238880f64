#ifndef VORCELGL_CURVESRIBBONS_H
#define VORCELGL_CURVESRIBBONS_H

#include "Vorcel/CubicBasis.h"

#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include <algorithm>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

// Ribbons made on the CPU, for GL selection, which takes no notice of geometry stages
// (Workaround::SelectionRibbonsMadeOnTheCPU): the same frames as the built-in ribbon stages of
// glsl/VorcelGL/CurvesPrimitive.h, so that every selector mode hits the same pixels. What changes
// there must change here too.
//
// The stages work on clip-space positions and offset them by the projection of a camera-space
// offset. Here the positions are taken to camera space by the model-view matrix, offset there, and
// drawn as GL_TRIANGLES with an identity model-view, so the projection (the pick matrix included)
// does the rest exactly as it does for the stages.

/// The model-view matrix, and whether the projection is a perspective one (the eye at the origin)
/// or an orthographic one (the eye looking down -z).
struct RibbonView
{
	Imath::M44f modelView;
	bool perspective;
};

namespace RibbonFrames
{

const float g_mitreLimit = 4.0f;

inline Imath::V3f normalizedOr( const Imath::V3f &v, const Imath::V3f &fallback )
{
	const float l = v.length();
	return l > 1e-10f ? v / l : fallback;
}

inline Imath::V3f toEye( const Imath::V3f &p, bool perspective )
{
	return perspective ? normalizedOr( -p, Imath::V3f( 0, 0, 1 ) ) : Imath::V3f( 0, 0, 1 );
}

inline Imath::V3f across( const Imath::V3f &v, const Imath::V3f &toEye )
{
	return normalizedOr( v.cross( toEye ), normalizedOr( v.cross( Imath::V3f( 1, 0, 0 ) ), Imath::V3f( 0, 1, 0 ) ) );
}

inline Imath::V4f homogeneous( const Imath::V3f &p, const Imath::M44f &modelView )
{
	return Imath::V4f( p.x, p.y, p.z, 1.0f ) * modelView;
}

inline Imath::V3f point( const Imath::V4f &h )
{
	return Imath::V3f( h.x, h.y, h.z ) / h.w;
}

// A position offset in camera space, as a point that the projection takes where the stages put it.
inline Imath::V3f offsetPoint( const Imath::V4f &h, const Imath::V3f &offset )
{
	return ( Imath::V3f( h.x, h.y, h.z ) + offset ) / h.w;
}

// A triangle strip as separate triangles of the same winding.
inline void appendStrip( std::vector<Imath::V3f> &triangles, const Imath::V3f *strip, size_t count )
{
	for( size_t i = 0; i + 2 < count; ++i )
	{
		const bool odd = i % 2;
		triangles.push_back( strip[odd ? i + 1 : i] );
		triangles.push_back( strip[odd ? i : i + 1] );
		triangles.push_back( strip[i + 2] );
	}
}

} // namespace RibbonFrames

/// Cubic ribbons, four control points per segment from `adjacency`: ten pairs of points across
/// each segment, as triangles in camera space.
inline std::vector<Imath::V3f> cubicRibbonTriangles(
	const std::vector<Imath::V3f> &points, const std::vector<unsigned> &adjacency,
	const Vorcel::CubicBasisf &basis, float width, const RibbonView &view
)
{
	using namespace RibbonFrames;
	std::vector<Imath::V3f> triangles;
	triangles.reserve( adjacency.size() / 4 * 18 * 3 );
	for( size_t s = 0; s + 3 < adjacency.size(); s += 4 )
	{
		Imath::V4f c[4];
		for( int j = 0; j < 4; ++j )
		{
			c[j] = homogeneous( points[adjacency[s + j]], view.modelView );
		}
		Imath::V3f strip[20];
		for( int i = 0; i < 10; ++i )
		{
			const float t = float( i ) / 9.0f;
			float w[4], d[4];
			basis.coefficients( t, w[0], w[1], w[2], w[3] );
			basis.derivativeCoefficients( t, d[0], d[1], d[2], d[3] );
			const Imath::V4f position = c[0] * w[0] + c[1] * w[1] + c[2] * w[2] + c[3] * w[3];
			const Imath::V4f derivative = c[0] * d[0] + c[1] * d[1] + c[2] * d[2] + c[3] * d[3];

			const Imath::V3f v = normalizedOr( Imath::V3f( derivative.x, derivative.y, derivative.z ), Imath::V3f( 0, 1, 0 ) );
			const Imath::V3f u = across( v, toEye( point( position ), view.perspective ) );
			strip[2 * i] = offsetPoint( position, 0.5f * width * u );
			strip[2 * i + 1] = offsetPoint( position, -0.5f * width * u );
		}
		appendStrip( triangles, strip, 20 );
	}
	return triangles;
}

/// Linear ribbons, a segment's end points and their neighbours per four indices of `adjacency`:
/// each end offset along its joint's mitre, as triangles in camera space.
inline std::vector<Imath::V3f> linearRibbonTriangles(
	const std::vector<Imath::V3f> &points, const std::vector<unsigned> &adjacency,
	float width, const RibbonView &view
)
{
	using namespace RibbonFrames;
	std::vector<Imath::V3f> triangles;
	triangles.reserve( adjacency.size() / 4 * 2 * 3 );
	for( size_t s = 0; s + 3 < adjacency.size(); s += 4 )
	{
		Imath::V4f h[4];
		Imath::V3f c[4];
		for( int j = 0; j < 4; ++j )
		{
			h[j] = homogeneous( points[adjacency[s + j]], view.modelView );
			c[j] = point( h[j] );
		}
		Imath::V3f strip[4];
		for( int i = 0; i < 2; ++i )
		{
			const Imath::V3f &before = c[i];
			const Imath::V3f &joint = c[i + 1];
			const Imath::V3f &after = c[i + 2];
			const Imath::V3f eye = toEye( joint, view.perspective );

			const Imath::V3f vIn = normalizedOr( joint - before, normalizedOr( after - joint, Imath::V3f( 0, 1, 0 ) ) );
			const Imath::V3f vOut = normalizedOr( after - joint, vIn );
			const Imath::V3f uIn = across( vIn, eye );
			const Imath::V3f uOut = across( vOut, eye );
			const Imath::V3f u = normalizedOr( uIn + uOut, uIn );
			const float mitre = 1.0f / std::max( u.dot( uIn ), 1.0f / g_mitreLimit );

			strip[2 * i] = offsetPoint( h[i + 1], 0.5f * mitre * width * u );
			strip[2 * i + 1] = offsetPoint( h[i + 1], -0.5f * mitre * width * u );
		}
		appendStrip( triangles, strip, 4 );
	}
	return triangles;
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CURVESRIBBONS_H
