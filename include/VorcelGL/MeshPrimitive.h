#ifndef VORCELGL_MESHPRIMITIVE_H
#define VORCELGL_MESHPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"

#include <map>
#include <string>
#include <vector>

namespace VorcelGL
{

/// A triangle mesh whose every corner carries its own values: three consecutive values of every
/// vertex attribute make one triangle, so it draws without an index list. The mesh converter
/// makes it from a triangulated mesh whose variables were made face-varying.
///
/// Its own passes draw a large mesh through indices over its distinct vertices (corners that hold
/// equal values in every attribute), so that each is shaded once: the same triangles from the
/// same vertex inputs. A set-up that a host asks for outside those passes, or fills through
/// `addPrimitiveVariablesToShaderSetup`, holds the corners, which `renderInstances` draws.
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
		void render( State *currentState ) const override;
		const Shader::Setup *shaderSetup( const Shader *shader, State *state ) const override;
		void render( const State *currentState, Vorcel::TypeId style ) const override;
		/// Draws the corners of the triangles that every vertex attribute covers: all of them unless
		/// an attribute holds fewer than three values per triangle.
		void renderInstances( size_t numInstances = 1 ) const override;

	private :

		// The converter hands over the variables of a triangle mesh that it made and drops: while
		// set, face-varying data that only the given variable holds is kept rather than copied.
		friend class ToGLMeshConverter;
		void keepGivenData( bool keep );
		// It also knows which corners its promotion spread from one vertex of the triangle mesh,
		// and the values at the vertices of each variable it spread so: the distinct vertices
		// start as the mesh's vertices, and those variables need no comparing of corners. Called
		// before the variables are handed over, while the given data is kept.
		void startFromMeshVertices( const std::vector<int> &vertexIds, const std::map<std::string, Vorcel::ConstDataPtr> &vertexValues );

		struct MemberData;
		boost::intrusive_ptr<MemberData> m_memberData;
		// What a draw of a mesh too small for indices reads, kept beside the pointer rather than
		// behind it: such a draw needs nothing else of the member data.
		size_t m_coveredTriangles;
		bool m_indexable;
		/// Takes both from the member data, after every change of the variables.
		void updateDrawn();

};

VORCEL_DECLAREPTR( MeshPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_MESHPRIMITIVE_H
