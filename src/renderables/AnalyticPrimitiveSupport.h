#ifndef VORCELGL_ANALYTICPRIMITIVESUPPORT_H
#define VORCELGL_ANALYTICPRIMITIVESUPPORT_H

#include "VorcelGL/Buffer.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// Draws a primitive's indexed triangles that many times. Their index buffer is made at the first
/// draw through the default conversion cache, so that equal index lists share one GL buffer, and
/// kept in `buffer`. Throws Vorcel::Exception, naming the primitive, when the conversion gives
/// anything but a Buffer.
void drawTriangleInstances( ConstBufferPtr &buffer, const Vorcel::UIntVectorData *indices, const char *primitiveName, size_t numInstances );

/// Whether a sphere or disk keeps a variable: Constant and Uniform ones only. Any other is
/// reported at Warning level under the context.
bool acceptsConstantOrUniform( const std::string &name, const VorcelScene::PrimitiveVariable &primVar, const char *context );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_ANALYTICPRIMITIVESUPPORT_H
