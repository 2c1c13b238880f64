/*
 * Defines the run-time type and the empty constructor and destructor of Bindable.
 */
#include "VorcelGL/Bindable.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Bindable )

Bindable::Bindable()
{
}

Bindable::~Bindable()
{
}
