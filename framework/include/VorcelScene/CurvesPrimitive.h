#ifndef VORCELSCENE_CURVESPRIMITIVE_H
#define VORCELSCENE_CURVESPRIMITIVE_H

#include "VorcelScene/Export.h"
#include "VorcelScene/Primitive.h"

#include "Vorcel/CubicBasis.h"

#include <memory>

namespace VorcelScene
{

/// A batch of curves sharing one cubic basis: curve i is a run of
/// `verticesPerCurve()[i]` consecutive vertices, closed when periodic.
class VORCELSCENE_API CurvesPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_OBJECT( CurvesPrimitive, Vorcel::CurvesPrimitiveTypeId, "CurvesPrimitive", Primitive )

		/// No curves, linear basis, not periodic.
		CurvesPrimitive();
		/// The counts are copied; a null `verticesPerCurve` means no curves. A negative
		/// count throws Vorcel::InvalidArgumentException. "P", when given, is added as
		/// a Vertex variable (shared, not copied).
		CurvesPrimitive(
			Vorcel::ConstIntVectorDataPtr verticesPerCurve,
			const Vorcel::CubicBasisf &basis = Vorcel::CubicBasisf::linear(),
			bool periodic = false, Vorcel::V3fVectorDataPtr p = nullptr
		);
		~CurvesPrimitive() override;

		/// Never null.
		const Vorcel::IntVectorData *verticesPerCurve() const;
		const Vorcel::CubicBasisf &basis() const;
		bool periodic() const;
		size_t numCurves() const;

		/// Constant 1, Uniform one per curve, Vertex one per vertex, Varying and
		/// FaceVarying one per segment end: a curve of s segments holds s values when
		/// periodic, s + 1 when not, none when it has no segment.
		size_t variableSize( PrimitiveVariable::Interpolation interpolation ) const override;

		/// Segments of one curve of `numVertices` vertices: linear curves n - 1 (n when
		/// periodic); cubic curves (n - 4) / step + 1 (n / step when periodic). A curve
		/// too short for one segment (under 2 vertices when linear, under 4 when cubic and
		/// open), and any curve of a basis whose step is 0, has 0.
		static int numSegments( const Vorcel::CubicBasisf &basis, bool periodic, int numVertices );

		/// Linear curves along the twelve edges of the box: the bottom and the top as
		/// closed runs of five vertices, then the four upright edges. An empty box
		/// gives curves with no curves and an empty "P".
		static boost::intrusive_ptr<CurvesPrimitive> createBox( const Imath::Box3f &box );

		void render( Renderer *renderer ) const override;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( CurvesPrimitive )

} // namespace VorcelScene

#endif // VORCELSCENE_CURVESPRIMITIVE_H
