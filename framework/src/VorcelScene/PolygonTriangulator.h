#ifndef VORCELSCENE_POLYGONTRIANGULATOR_H
#define VORCELSCENE_POLYGONTRIANGULATOR_H

#include "Imath/ImathVec.h"

#include <vector>

namespace VorcelScene
{

namespace Detail
{

/// The Newell normal of the polygon visiting `points[ids[0]]` ... `points[ids[n-1]]`:
/// twice the area vector, exact for planar polygons and a good average plane for
/// warped ones. Measured from the first point, which keeps far-off faces precise.
Imath::V3f newellNormal( const Imath::V3f *points, const int *ids, int n );

/// Splits one polygon into n - 2 triangles, keeping its winding. Convex faces
/// become fans from the first corner; concave ones are ear-clipped in the face's
/// Newell plane. Without points (or with a degenerate plane) every face is a fan.
/// Holds scratch space, so keep one per thread and reuse it.
class PolygonTriangulator
{

	public :

		/// Writes 3 * ( n - 2 ) corner offsets (0 to n - 1, into the face) to `triangles`.
		/// `points` may be null; `ids` are the face's vertex ids, each inside `points`.
		void triangulate( const Imath::V3f *points, const int *ids, int n, int *triangles );

	private :

		void earClip( const Imath::V3f *points, const int *ids, int n, const Imath::V3f &normal, int *triangles );
		/// Twice the signed area of a corner's triangle with its neighbours: positive
		/// where the polygon turns left (convex), negative where it turns right.
		float turn( int corner ) const;
		bool isEar( int corner ) const;

		std::vector<Imath::V2f> m_projected;
		std::vector<int> m_previous;
		std::vector<int> m_next;
		std::vector<float> m_turn;
		float m_tolerance = 0.0f;

};

} // namespace Detail

} // namespace VorcelScene

#endif // VORCELSCENE_POLYGONTRIANGULATOR_H
