#ifndef VORCELSCENE_MESHALGO_H
#define VORCELSCENE_MESHALGO_H

#include "VorcelScene/Export.h"
#include "VorcelScene/MeshPrimitive.h"

namespace VorcelScene
{

namespace MeshAlgo
{

/// A new mesh of triangles covering the same faces, in face order, each face's
/// triangles keeping its winding. Convex faces become fans from their first vertex;
/// concave ones are ear-clipped in the plane of their Newell normal (which needs "P"
/// as Vertex V3f data; without it every face is a fan). Every variable comes along:
/// Uniform values repeat for each triangle of their face, FaceVarying values follow
/// their corners, Vertex, Varying and Constant ones are copied, indexed variables
/// keep their data and have their indices remapped. Variables without data or
/// interpolation are passed on as they are. Throws Vorcel::Exception, reading
/// nothing out of range, when the topology or a variable's size does not hold.
VORCELSCENE_API MeshPrimitivePtr triangulate( const MeshPrimitive *mesh );

} // namespace MeshAlgo

} // namespace VorcelScene

#endif // VORCELSCENE_MESHALGO_H
