#ifndef VORCEL_TRANSFORMATIONMATRIX_H
#define VORCEL_TRANSFORMATIONMATRIX_H

#include "Vorcel/Export.h"

#include "Imath/ImathMatrix.h"
#include "Imath/ImathQuat.h"
#include "Imath/ImathVec.h"

namespace Vorcel
{

/// A transform kept as its components, so that it can be edited and interpolated
/// piece by piece. Every field is made of T alone: the whole value is a contiguous
/// run of 28 T's.
template<class T>
class VORCEL_API TransformationMatrix
{

	public :

		typedef T BaseType;

		Imath::Vec3<T> scalePivot;
		Imath::Vec3<T> scale;
		Imath::Vec3<T> shear;
		Imath::Vec3<T> scalePivotTranslation;
		Imath::Vec3<T> rotatePivot;
		Imath::Quat<T> rotationOrientation;
		/// Euler angles in radians, applied in the order x, y, z.
		Imath::Vec3<T> rotate;
		Imath::Vec3<T> rotatePivotTranslation;
		Imath::Vec3<T> translate;

		TransformationMatrix()
			:	scalePivot( 0 ), scale( 1 ), shear( 0 ), scalePivotTranslation( 0 ),
				rotatePivot( 0 ), rotationOrientation(), rotate( 0 ), rotatePivotTranslation( 0 ),
				translate( 0 )
		{
		}

		TransformationMatrix( const Imath::Vec3<T> &s, const Imath::Vec3<T> &r, const Imath::Vec3<T> &t )
			:	TransformationMatrix()
		{
			scale = s;
			rotate = r;
			translate = t;
		}

		/// The matrix, for row vectors (p * m): scale and shear about the scale pivot,
		/// then orientation and rotation about the rotate pivot, then translation.
		Imath::Matrix44<T> transform() const
		{
			Imath::Matrix44<T> result;
			result.translate( -scalePivot );
			result *= Imath::Matrix44<T>().setScale( scale );
			result *= Imath::Matrix44<T>().setShear( shear );
			result *= Imath::Matrix44<T>().setTranslation( scalePivot + scalePivotTranslation - rotatePivot );
			result *= rotationOrientation.toMatrix44();
			result *= Imath::Matrix44<T>().setEulerAngles( rotate );
			result *= Imath::Matrix44<T>().setTranslation( rotatePivot + rotatePivotTranslation + translate );
			return result;
		}

		bool operator==( const TransformationMatrix &other ) const
		{
			return scalePivot == other.scalePivot && scale == other.scale && shear == other.shear &&
				scalePivotTranslation == other.scalePivotTranslation && rotatePivot == other.rotatePivot &&
				rotationOrientation == other.rotationOrientation && rotate == other.rotate &&
				rotatePivotTranslation == other.rotatePivotTranslation && translate == other.translate;
		}

		bool operator!=( const TransformationMatrix &other ) const
		{
			return !( *this == other );
		}

};

typedef TransformationMatrix<float> TransformationMatrixf;
typedef TransformationMatrix<double> TransformationMatrixd;

} // namespace Vorcel

#endif // VORCEL_TRANSFORMATIONMATRIX_H
