#ifndef VORCELGL_BOXPRIMITIVE_H
#define VORCELGL_BOXPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

namespace VorcelGL
{

/// A box drawn in immediate mode: its edges in the wireframe pass, its six faces in every other.
/// It has no draw call of its own for instances, so only a subclass that supplies
/// `renderInstances` can be made.
class VORCELGL_API BoxPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( BoxPrimitive, BoxPrimitiveTypeId, "VorcelGL::BoxPrimitive", Primitive )

		explicit BoxPrimitive( const Imath::Box3f &box );
		~BoxPrimitive() override;

		void setBox( const Imath::Box3f &box );
		/// The box itself.
		Imath::Box3f bound() const override;
		/// Constant variables become uniforms; every other is dropped silently.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;

		/// Draw any box with glVertex3f alone: no normals, colours or texture coordinates.
		static void renderWireframe( const Imath::Box3f &box );
		static void renderSolid( const Imath::Box3f &box );

		using Primitive::render;
		/// The edges for the wireframe pass, the faces for every other.
		void render( const State *currentState, Vorcel::TypeId style ) const override;

	private :

		Imath::Box3f m_box;

};

VORCEL_DECLAREPTR( BoxPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_BOXPRIMITIVE_H
