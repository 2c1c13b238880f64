/*
 * Anchors the stateless base of the drawing modes with an out-of-line constructor and destructor.
 */
#include "RendererImplementation.h"

using namespace VorcelGL;

RendererImplementation::RendererImplementation()
{
}

RendererImplementation::~RendererImplementation()
{
}
