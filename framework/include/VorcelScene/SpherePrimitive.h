#ifndef VORCELSCENE_SPHEREPRIMITIVE_H
#define VORCELSCENE_SPHEREPRIMITIVE_H

#include "VorcelScene/Export.h"
#include "VorcelScene/Primitive.h"

#include <memory>

namespace VorcelScene
{

/// A sphere about the origin, cut to the heights zMin and zMax (as fractions of the
/// radius, -1 to 1) and swept from 0 to thetaMax degrees about z.
class VORCELSCENE_API SpherePrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_OBJECT( SpherePrimitive, Vorcel::SpherePrimitiveTypeId, "SpherePrimitive", Primitive )

		/// Throws Vorcel::InvalidArgumentException when zMin or zMax lies outside
		/// -1 to 1 or zMin exceeds zMax.
		explicit SpherePrimitive( float radius = 1.0f, float zMin = -1.0f, float zMax = 1.0f, float thetaMax = 360.0f );
		~SpherePrimitive() override;

		float radius() const;
		float zMin() const;
		float zMax() const;
		/// In degrees.
		float thetaMax() const;

		/// Constant and Uniform 1; Vertex, Varying and FaceVarying 4 (the corners of
		/// the parametric patch).
		size_t variableSize( PrimitiveVariable::Interpolation interpolation ) const override;

		/// The box of the whole sphere's radius, cut to the z range.
		Imath::Box3f bound() const override;

		void render( Renderer *renderer ) const override;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( SpherePrimitive )

} // namespace VorcelScene

#endif // VORCELSCENE_SPHEREPRIMITIVE_H
