#ifndef VORCELGL_MESHPRIMITIVE_H
#define VORCELGL_MESHPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

namespace VorcelGL
{

/// A triangle mesh whose every corner carries its own values: three consecutive values of every
/// vertex attribute make one triangle, so it draws without an index list. The mesh converter
/// makes it from a triangulated mesh whose variables were made face-varying.
class VORCELGL_API MeshPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( MeshPrimitive, MeshPrimitiveTypeId, "VorcelGL::MeshPrimitive", Primitive )

		explicit MeshPrimitive( unsigned int numTriangles );
		~MeshPrimitive() override;

		/// The bound of the last "P" given as V3f vector data; empty until then.
		Imath::Box3f bound() const override;
		/// FaceVarying variables become vertex attributes and Constant ones uniforms; Uniform and
		/// Invalid ones are dropped. Vertex and Varying ones throw a std::string (not an exception
		/// object), after a "P" among them has set the bound.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// Draws the triangles that every vertex attribute covers: all of them unless an attribute
		/// holds fewer than three values per triangle.
		void renderInstances( size_t numInstances = 1 ) const override;

		using Primitive::render;

	private :

		struct MemberData;
		boost::intrusive_ptr<MemberData> m_memberData;

};

VORCEL_DECLAREPTR( MeshPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_MESHPRIMITIVE_H
