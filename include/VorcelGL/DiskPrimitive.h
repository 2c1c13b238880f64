#ifndef VORCELGL_DISKPRIMITIVE_H
#define VORCELGL_DISKPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

namespace VorcelGL
{

/// A disk, or a sector of one, facing +z at height z: a fan of a centre and 20 rim points. It
/// makes "P", "N" and "uv" itself and takes only Constant and Uniform variables from outside.
class VORCELGL_API DiskPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( DiskPrimitive, DiskPrimitiveTypeId, "VorcelGL::DiskPrimitive", Primitive )

		DiskPrimitive( float radius = 1, float z = 0, float thetaMax = 360 );
		~DiskPrimitive() override;

		/// The square of the whole disk, whatever the sweep.
		Imath::Box3f bound() const override;
		/// Constant and Uniform variables become uniforms; any other is reported and skipped.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		void renderInstances( size_t numInstances = 1 ) const override;

		using Primitive::render;

	private :

		float m_radius;
		float m_z;
		[[maybe_unused]] float m_thetaMax;
		int m_nPoints;

};

VORCEL_DECLAREPTR( DiskPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_DISKPRIMITIVE_H
