/*
 * Defines the empty constructor and destructor shared by state components.
 */
#include "VorcelGL/StateComponent.h"

using namespace VorcelGL;

StateComponent::StateComponent()
{
}

StateComponent::~StateComponent()
{
}
