#ifndef VORCELSCENE_MESHPRIMITIVE_H
#define VORCELSCENE_MESHPRIMITIVE_H

#include "VorcelScene/Export.h"
#include "VorcelScene/Primitive.h"

#include <memory>
#include <string>

namespace VorcelScene
{

namespace Detail
{
struct MeshTopology;
} // namespace Detail

/// A polygon mesh: a vertex count per face and, face after face, the ids of the
/// vertices each face visits. Every face has at least three vertices.
class VORCELSCENE_API MeshPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_OBJECT( MeshPrimitive, Vorcel::MeshPrimitiveTypeId, "MeshPrimitive", Primitive )

		/// An empty mesh (no faces, no vertices) with "linear" interpolation.
		MeshPrimitive();
		/// Checked as `setTopology()`; "P", when given, is added as a Vertex variable.
		MeshPrimitive(
			Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds,
			const std::string &interpolation = "linear", Vorcel::V3fVectorDataPtr p = nullptr
		);
		~MeshPrimitive() override;

		size_t numFaces() const;
		/// Never null.
		const Vorcel::IntVectorData *verticesPerFace() const;
		/// Never null.
		const Vorcel::IntVectorData *vertexIds() const;
		/// "linear", or the name of a subdivision scheme.
		const std::string &interpolation() const;
		void setInterpolation( const std::string &interpolation );

		/// Copies the topology after checking it: every face has at least three
		/// vertices, the counts add up to the number of ids and no id is negative.
		/// The vertex count is the largest id plus one. Throws Vorcel::Exception
		/// saying what is wrong, leaving the mesh unchanged.
		void setTopology(
			Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds,
			const std::string &interpolation = "linear"
		);
		/// Copies the topology as given. Nothing is checked here, so `validateTopology()`
		/// tells later whether it holds; the mesh algorithms call it before reading.
		void setTopologyUnchecked(
			Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds,
			size_t numVertices, const std::string &interpolation = "linear"
		);

		/// Throws Vorcel::Exception saying what is wrong when the topology does not
		/// hold: a face of fewer than three vertices, counts that do not add up to the
		/// number of ids, an id outside the vertex count.
		void validateTopology() const;
		/// `validateTopology()`, then every variable checked against its size (see
		/// `Primitive::isPrimitiveVariableValid()`); the text names the variable.
		void validate() const;

		/// What `hash()` gives for the mesh that `setTopologyUnchecked()` of these arguments and
		/// these variables would make, a null array standing for an empty one, without making it:
		/// a caller that finds the content converted already need not build the mesh.
		static Vorcel::MurmurHash describedHash(
			const Vorcel::IntVectorData *verticesPerFace, const Vorcel::IntVectorData *vertexIds,
			size_t numVertices, const std::string &interpolation, const PrimitiveVariableMap &variables
		);
		/// What `validate()` throws for that mesh, without making it.
		static void validateDescription(
			const Vorcel::IntVectorData *verticesPerFace, const Vorcel::IntVectorData *vertexIds,
			size_t numVertices, const PrimitiveVariableMap &variables
		);

		/// Constant 1, Uniform one per face, Vertex and Varying one per vertex,
		/// FaceVarying one per vertex id.
		size_t variableSize( PrimitiveVariable::Interpolation interpolation ) const override;

		void render( Renderer *renderer ) const override;

	private :

		// Lets the mesh algorithms hand over topology they built without a second copy.
		friend struct Detail::MeshTopology;

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( MeshPrimitive )

} // namespace VorcelScene

#endif // VORCELSCENE_MESHPRIMITIVE_H
