#ifndef VORCELGL_QUADPRIMITIVE_H
#define VORCELGL_QUADPRIMITIVE_H

#include "VorcelGL/Buffer.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/TypedData.h"

namespace VorcelGL
{

/// A rectangle centred on the origin in the z = 0 plane, facing +z, with "uv" from 0 to 1. It
/// makes "P", "N" and "uv" itself and takes only Constant variables from outside.
class VORCELGL_API QuadPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( QuadPrimitive, QuadPrimitiveTypeId, "VorcelGL::QuadPrimitive", Primitive )

		QuadPrimitive( float width = 1, float height = 1 );
		~QuadPrimitive() override;

		Imath::Box3f bound() const override;
		/// Constant variables become uniforms; every other is dropped silently.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// The index buffer is made at the first draw, through the default conversion cache.
		void renderInstances( size_t numInstances = 1 ) const override;

		using Primitive::render;

	private :

		float m_width;
		float m_height;
		Vorcel::UIntVectorDataPtr m_vertIds;
		mutable ConstBufferPtr m_vertIdsBuffer;

};

VORCEL_DECLAREPTR( QuadPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_QUADPRIMITIVE_H
