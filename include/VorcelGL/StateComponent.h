#ifndef VORCELGL_STATECOMPONENT_H
#define VORCELGL_STATECOMPONENT_H

#include "VorcelGL/Bindable.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypeIds.h"

#include <cstddef>

namespace VorcelGL
{

/// One immutable piece of render state. A State holds at most one component per type id, and a
/// different value is always a different component, so components are shared between states.
/// There is no unbind: undoing a component means binding the one it replaced.
class VORCELGL_API StateComponent : public Bindable
{

	public :

		// The abstract type is deliberately never entered in the run-time type registry: its
		// g_typeDescription is declared by the macro but defined nowhere. Concrete components
		// register themselves, naming this type as their base.
		VORCEL_DECLARE_RUNTIMETYPED( StateComponent, StateComponentTypeId, "VorcelGL::StateComponent", Bindable )

		StateComponent();
		~StateComponent() override;

		/// Made by the thousand on every thread of a deferred build and released together: from
		/// the pool that states and groups come from, whose frees of another thread's objects
		/// neither lock nor queue as the general heap's do.
		static void *operator new( std::size_t size );
		static void operator delete( void *p ) noexcept;

		/// Every component type T has exactly one static instance of this, its `g_description`,
		/// constructed at load by the source file that defines T. It enters T in the run-time type
		/// registry and its creator in the state's component registry, in that order.
		template<class T>
		class Description
		{

			public :

				Description()
				{
					Vorcel::RunTimeTyped::registerType( T::staticTypeId(), T::staticTypeName(), T::baseTypeId() );
					State::registerComponent( T::staticTypeId(), &creator );
				}

				/// A new default component: what a complete state holds for T.
				static StateComponentPtr creator()
				{
					return new T();
				}

		};

};

VORCEL_DECLAREPTR( StateComponent )

} // namespace VorcelGL

#endif // VORCELGL_STATECOMPONENT_H
