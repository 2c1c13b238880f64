/*
 * Evaluates a segment of a cubic curve, or its derivative in t, from four control points. The
 * matrix and t give one weight per point, and the points are summed under those weights. The
 * caller picks the four points, moving on by the step for the next segment. The named bases are
 * shared constants, built once for each T on first use.
 */
#ifndef VORCEL_CUBICBASIS_H
#define VORCEL_CUBICBASIS_H

#include "Imath/ImathMatrix.h"

namespace Vorcel
{

/// A cubic basis: the weights of four control points at a parameter t are
/// [t^3 t^2 t 1] * matrix, and consecutive segments start `step` points apart.
template<class T>
class CubicBasis
{

	public :

		typedef T ValueType;
		typedef Imath::Matrix44<T> MatrixType;

		MatrixType matrix;
		unsigned step;

		CubicBasis( const MatrixType &m, unsigned s )
			:	matrix( m ), step( s )
		{
		}

		void coefficients( T t, T &c0, T &c1, T &c2, T &c3 ) const
		{
			const T t2 = t * t;
			const T t3 = t2 * t;
			// Column i weights point i. For bezier() at t = 0.5, c0 = -0.125 + 0.75 - 1.5 + 1 =
			// 0.125, and the others come to 0.375, 0.375 and 0.125.
			c0 = t3 * matrix[0][0] + t2 * matrix[1][0] + t * matrix[2][0] + matrix[3][0];
			c1 = t3 * matrix[0][1] + t2 * matrix[1][1] + t * matrix[2][1] + matrix[3][1];
			c2 = t3 * matrix[0][2] + t2 * matrix[1][2] + t * matrix[2][2] + matrix[3][2];
			c3 = t3 * matrix[0][3] + t2 * matrix[1][3] + t * matrix[2][3] + matrix[3][3];
		}

		template<class V>
		V operator()( T t, const V &p0, const V &p1, const V &p2, const V &p3 ) const
		{
			T c0, c1, c2, c3;
			coefficients( t, c0, c1, c2, c3 );
			return p0 * c0 + p1 * c1 + p2 * c2 + p3 * c3;
		}

		void derivativeCoefficients( T t, T &c0, T &c1, T &c2, T &c3 ) const
		{
			const T t2 = t * t;
			// The constant row drops out. For bezier() at t = 0 the weights are -3, 3, 0, 0,
			// giving 3 * (p1 - p0).
			c0 = 3 * t2 * matrix[0][0] + 2 * t * matrix[1][0] + matrix[2][0];
			c1 = 3 * t2 * matrix[0][1] + 2 * t * matrix[1][1] + matrix[2][1];
			c2 = 3 * t2 * matrix[0][2] + 2 * t * matrix[1][2] + matrix[2][2];
			c3 = 3 * t2 * matrix[0][3] + 2 * t * matrix[1][3] + matrix[2][3];
		}

		template<class V>
		V derivative( T t, const V &p0, const V &p1, const V &p2, const V &p3 ) const
		{
			T c0, c1, c2, c3;
			derivativeCoefficients( t, c0, c1, c2, c3 );
			return p0 * c0 + p1 * c1 + p2 * c2 + p3 * c3;
		}

		/// Step first, then the 16 values.
		bool operator==( const CubicBasis &other ) const
		{
			// Exact comparison: matrices that differ only by rounding are unequal.
			return step == other.step && matrix == other.matrix;
		}

		bool operator!=( const CubicBasis &other ) const
		{
			return !( *this == other );
		}

		/// Straight lines between consecutive points: weights 1 - t and t on the first two.
		static const CubicBasis &linear()
		{
			static const CubicBasis b(
				MatrixType(
					0, 0, 0, 0,
					0, 0, 0, 0,
					-1, 1, 0, 0,
					1, 0, 0, 0
				),
				1
			);
			return b;
		}

		static const CubicBasis &bezier()
		{
			// A step of 3 makes each segment's last point the next one's first.
			static const CubicBasis b(
				MatrixType(
					-1, 3, -3, 1,
					3, -6, 3, 0,
					-3, 3, 0, 0,
					1, 0, 0, 0
				),
				3
			);
			return b;
		}

		static const CubicBasis &bSpline()
		{
			// The T() casts keep the divisions from being integer ones, which would turn 1 / 6
			// into 0.
			static const CubicBasis b(
				MatrixType(
					T( -1 ) / 6, T( 3 ) / 6, T( -3 ) / 6, T( 1 ) / 6,
					T( 3 ) / 6, T( -6 ) / 6, T( 3 ) / 6, T( 0 ),
					T( -3 ) / 6, T( 0 ), T( 3 ) / 6, T( 0 ),
					T( 1 ) / 6, T( 4 ) / 6, T( 1 ) / 6, T( 0 )
				),
				1
			);
			return b;
		}

		static const CubicBasis &catmullRom()
		{
			// Runs from p1 at t = 0 to p2 at t = 1; the starting derivative is (p2 - p0) / 2.
			static const CubicBasis b(
				MatrixType(
					T( -1 ) / 2, T( 3 ) / 2, T( -3 ) / 2, T( 1 ) / 2,
					T( 2 ) / 2, T( -5 ) / 2, T( 4 ) / 2, T( -1 ) / 2,
					T( -1 ) / 2, T( 0 ), T( 1 ) / 2, T( 0 ),
					T( 0 ), T( 2 ) / 2, T( 0 ), T( 0 )
				),
				1
			);
			return b;
		}

};

typedef CubicBasis<float> CubicBasisf;
typedef CubicBasis<double> CubicBasisd;

} // namespace Vorcel

#endif // VORCEL_CUBICBASIS_H
