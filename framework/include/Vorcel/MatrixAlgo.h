#ifndef VORCEL_MATRIXALGO_H
#define VORCEL_MATRIXALGO_H

#include "Imath/ImathMatrix.h"

namespace Vorcel
{

/// The full determinant of a 4x4 matrix by cofactor expansion along the first
/// row, computed in the matrix's own precision. Its sign tells whether the
/// matrix mirrors space.
template<class T>
T determinant( const Imath::Matrix44<T> &m )
{
	// The 3x3 minor left when row 0 and column `skip` are removed.
	auto minor = [&m]( int skip ) {
		int c[3];
		for( int j = 0, k = 0; j < 4; ++j )
		{
			if( j != skip )
			{
				c[k++] = j;
			}
		}
		return
			m[1][c[0]] * ( m[2][c[1]] * m[3][c[2]] - m[2][c[2]] * m[3][c[1]] ) -
			m[1][c[1]] * ( m[2][c[0]] * m[3][c[2]] - m[2][c[2]] * m[3][c[0]] ) +
			m[1][c[2]] * ( m[2][c[0]] * m[3][c[1]] - m[2][c[1]] * m[3][c[0]] );
	};
	return m[0][0] * minor( 0 ) - m[0][1] * minor( 1 ) + m[0][2] * minor( 2 ) - m[0][3] * minor( 3 );
}

} // namespace Vorcel

#endif // VORCEL_MATRIXALGO_H
