#ifndef VORCELGL_SPHEREPRIMITIVE_H
#define VORCELGL_SPHEREPRIMITIVE_H

#include "VorcelGL/Buffer.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/TypedData.h"

namespace VorcelGL
{

/// A tessellated sphere or part of one: the band between two heights (fractions of the radius,
/// -1 to 1) swept from angle 0 to thetaMax degrees about z. It makes "P", "N" (equal to "P") and
/// "uv" itself and takes only Constant and Uniform variables from outside.
class VORCELGL_API SpherePrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( SpherePrimitive, SpherePrimitiveTypeId, "VorcelGL::SpherePrimitive", Primitive )

		/// Throws Vorcel::InvalidArgumentException when zMin or zMax lies outside -1 to 1, or the
		/// sweep is not finite or too vast to tessellate.
		SpherePrimitive( float radius = 1, float zMin = -1, float zMax = 1, float thetaMax = 360 );
		~SpherePrimitive() override;

		/// Holds every vertex.
		Imath::Box3f bound() const override;
		/// Constant and Uniform variables become uniforms; any other is reported and skipped.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// The index buffer is made at the first draw, through the default conversion cache.
		void renderInstances( size_t numInstances = 1 ) const override;

		using Primitive::render;

	private :

		// The parameters the geometry was made from, kept with it.
		[[maybe_unused]] float m_radius;
		[[maybe_unused]] float m_zMin;
		[[maybe_unused]] float m_zMax;
		[[maybe_unused]] float m_thetaMax;
		Imath::Box3f m_bound;
		Vorcel::UIntVectorDataPtr m_vertIds;
		mutable ConstBufferPtr m_vertIdsBuffer;

};

VORCEL_DECLAREPTR( SpherePrimitive )

} // namespace VorcelGL

#endif // VORCELGL_SPHEREPRIMITIVE_H
