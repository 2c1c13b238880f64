/*
 * Registers the runtime type; constructor and destructor add no work.
 */
#include "VorcelGL/Renderable.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Renderable )

Renderable::Renderable()
{
}

Renderable::~Renderable()
{
}
