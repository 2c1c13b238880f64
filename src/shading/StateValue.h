#ifndef VORCELGL_STATEVALUE_H
#define VORCELGL_STATEVALUE_H

#include "VorcelGL/State.h"

namespace VorcelGL
{

namespace Detail
{

/// The component of type `T` that `state` holds, cast to its class, or null when it holds none. A
/// complete state, which drawing reads, holds one of every registered type.
template<typename T>
const T *stateComponent( const State *state )
{
	return static_cast<const T *>( state->get( T::staticTypeId() ) );
}

/// The mutable form, for components whose lazily made data (a shader component's set-up) is filled
/// on first use.
template<typename T>
T *stateComponent( State *state )
{
	return static_cast<T *>( state->get( T::staticTypeId() ) );
}

/// The value of the typed component of type `T` that `state` holds.
template<typename T>
const typename T::ValueType &stateValue( const State *state )
{
	return stateComponent<T>( state )->value();
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_STATEVALUE_H
