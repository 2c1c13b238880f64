/*
 * Takes the memory of heap-allocated state components from the pooled allocator and returns it
 * there on deletion.
 */
#include "VorcelGL/StateComponent.h"

#include "Pooled.h"

using namespace VorcelGL;

StateComponent::StateComponent()
{
}

StateComponent::~StateComponent()
{
}

void *StateComponent::operator new( std::size_t size )
{
	return Detail::pooledAllocate( size );
}

void StateComponent::operator delete( void *p ) noexcept
{
	Detail::pooledRelease( p );
}
