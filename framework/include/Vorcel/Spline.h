#ifndef VORCEL_SPLINE_H
#define VORCEL_SPLINE_H

#include "Vorcel/CubicBasis.h"
#include "Vorcel/Export.h"

#include "Imath/ImathColor.h"

#include <map>
#include <vector>

namespace Vorcel
{

/// A curve y(x) through control points, evaluated with a cubic basis. Consecutive
/// windows of four points, `basis.step` apart, make the segments; within a segment
/// x(t) is solved for t, which assumes x grows along the segment.
template<class X, class Y>
class VORCEL_API Spline
{

	public :

		typedef X XType;
		typedef Y YType;
		typedef CubicBasis<X> Basis;
		typedef std::multimap<X, Y> PointContainer;
		typedef typename PointContainer::value_type Point;

		Basis basis;
		PointContainer points;

		Spline( const Basis &b = Basis::catmullRom() )
			:	basis( b )
		{
		}

		Spline( const Basis &b, const PointContainer &p )
			:	basis( b ), points( p )
		{
		}

		/// y at x, x clamped to the range the segments cover. With fewer than four
		/// points the points are joined by straight lines; with none the result is 0.
		Y operator()( X x ) const
		{
			const std::vector<Point> p( points.begin(), points.end() );
			if( p.empty() )
			{
				return Y( 0 );
			}
			if( p.size() < 4 )
			{
				return linearValue( p, x );
			}

			const unsigned step = basis.step ? basis.step : 1;
			const size_t numSegments = ( p.size() - 4 ) / step + 1;
			for( size_t s = 0; s < numSegments; ++s )
			{
				const size_t i = s * step;
				const X xEnd = basis( X( 1 ), p[i].first, p[i+1].first, p[i+2].first, p[i+3].first );
				if( x <= xEnd || s == numSegments - 1 )
				{
					const X t = solve( x, p[i].first, p[i+1].first, p[i+2].first, p[i+3].first );
					return basis( t, p[i].second, p[i+1].second, p[i+2].second, p[i+3].second );
				}
			}
			return Y( 0 );
		}

		bool operator==( const Spline &other ) const
		{
			return basis == other.basis && points == other.points;
		}

		bool operator!=( const Spline &other ) const
		{
			return !( *this == other );
		}

	private :

		X solve( X x, X x0, X x1, X x2, X x3 ) const
		{
			X low = 0;
			X high = 1;
			if( x <= basis( low, x0, x1, x2, x3 ) )
			{
				return low;
			}
			if( x >= basis( high, x0, x1, x2, x3 ) )
			{
				return high;
			}
			for( int i = 0; i < 60; ++i )
			{
				const X mid = ( low + high ) / 2;
				if( basis( mid, x0, x1, x2, x3 ) < x )
				{
					low = mid;
				}
				else
				{
					high = mid;
				}
			}
			return ( low + high ) / 2;
		}

		static Y linearValue( const std::vector<Point> &p, X x )
		{
			if( x <= p.front().first )
			{
				return p.front().second;
			}
			for( size_t i = 1; i < p.size(); ++i )
			{
				if( x <= p[i].first )
				{
					const X width = p[i].first - p[i-1].first;
					const X t = width > X( 0 ) ? ( x - p[i-1].first ) / width : X( 1 );
					return p[i-1].second * ( X( 1 ) - t ) + p[i].second * t;
				}
			}
			return p.back().second;
		}

};

typedef Spline<float, float> Splineff;
typedef Spline<double, double> Splinedd;
typedef Spline<float, Imath::Color3f> SplinefColor3f;
typedef Spline<float, Imath::Color4f> SplinefColor4f;

} // namespace Vorcel

#endif // VORCEL_SPLINE_H
