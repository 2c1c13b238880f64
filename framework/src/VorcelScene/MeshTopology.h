#ifndef VORCELSCENE_MESHTOPOLOGY_H
#define VORCELSCENE_MESHTOPOLOGY_H

#include "VorcelScene/MeshPrimitive.h"

namespace VorcelScene
{

namespace Detail
{

/// What the mesh algorithms need beyond the public interface.
struct MeshTopology
{
	/// Gives the mesh these arrays themselves, uncopied; the caller drops its pointers.
	static void adopt( MeshPrimitive *mesh, Vorcel::IntVectorDataPtr verticesPerFace, Vorcel::IntVectorDataPtr vertexIds, size_t numVertices, const std::string &interpolation );
	/// What is wrong with the mesh's topology, or "" when nothing is.
	static std::string topologyProblem( const MeshPrimitive *mesh );
	/// Throws Vorcel::Exception "<context> : <what is wrong>" when the topology or a
	/// variable with data and an interpolation does not hold.
	static void validate( const MeshPrimitive *mesh, const char *context );
};

} // namespace Detail

} // namespace VorcelScene

#endif // VORCELSCENE_MESHTOPOLOGY_H
