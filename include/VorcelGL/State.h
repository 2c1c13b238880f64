#ifndef VORCELGL_STATE_H
#define VORCELGL_STATE_H

#include "VorcelGL/Bindable.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/RefCounted.h"

#include "boost/container/small_vector.hpp"
#include "boost/noncopyable.hpp"

#include <cstddef>
#include <map>
#include <vector>

namespace Vorcel
{
class CompoundData;
} // namespace Vorcel

namespace VorcelGL
{

class StateComponent;
VORCEL_DECLAREPTR( StateComponent )

class State;
VORCEL_DECLAREPTR( State )

namespace Detail
{
/// Internal to the library: releases the reference on whatever thread calls it, having first moved
/// into `keep` the references through which that release might free what may hold GL objects
/// (components of kinds other than the library's plain values, user attributes), or the state
/// itself when another holder may release it last. The caller releases `keep` on the GL thread,
/// or elsewhere those of its references that are not the last. With `plain`, the references to
/// the other components move there, for the caller to release on any thread.
void releaseOffTheGLThread( StatePtr &state, std::vector<Vorcel::ConstRefCountedPtr> &keep, std::vector<Vorcel::ConstRefCountedPtr> *plain = nullptr );
/// Internal to the library: asks the memory system for what a scoped binding of the state reads
/// first, its implementation; with `components`, for the components too, which must be asked for
/// after the implementation has arrived. For walks that know which state they bind next.
void prefetchState( const State &state, bool components );
/// Internal to the library: a new state holding the components of `count` states merged in order,
/// as State::add merges them, and their user attributes, the innermost value of each. It stands
/// on the first state's implementation, sharing or borrowing its components rather than counting
/// each of them: for the state a procedural task starts from, made of levels that every task below
/// them shares.
StatePtr mergeLevels( const StatePtr *levels, size_t count );
} // namespace Detail

/// The render state everything is drawn under: at most one component per component type, each
/// with an override flag, plus user attributes that the library stores and never interprets.
/// A complete state holds a component of every registered type; partial states describe changes
/// and are applied over a complete current state with ScopedBinding.
class VORCELGL_API State : public Bindable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( State, StateTypeId, "VorcelGL::State", Bindable )

		/// An empty state, or with `complete` one default component of every registered type.
		/// An exception from a creator propagates.
		explicit State( bool complete );
		/// The same components with the same override flags; user attributes are deep-copied.
		State( const State &other );
		~State() override;

		/// States are made by the thousand on every thread of a deferred build and released
		/// together on one: they come from a scalable pool rather than the general heap.
		static void *operator new( std::size_t size );
		static void operator delete( void *p ) noexcept;

		/// Binds every component in ascending type id. If one throws, the exception leaves at once
		/// with the components before it bound: a plain bind knows no previous state to go back
		/// to, so a change that must be undone goes through ScopedBinding.
		void bind() const override;

		/// The entry for the component's type takes it and the flag. Throws
		/// Vorcel::InvalidArgumentException for a null component.
		void add( StateComponentPtr component, bool override = false );
		/// Merges another state in: its components replace ours with the override flag cleared, and
		/// user attributes we lack are shared from it. Throws Vorcel::InvalidArgumentException for null.
		void add( ConstStatePtr state );
		/// An absent type changes nothing.
		void remove( Vorcel::TypeId componentType );
		/// The component of that type (the state keeps its reference), or null.
		StateComponent *get( Vorcel::TypeId componentType );
		const StateComponent *get( Vorcel::TypeId componentType ) const;

		/// Made empty on first call, from either form; never null.
		Vorcel::CompoundData *userAttributes();
		const Vorcel::CompoundData *userAttributes() const;

		/// True when every registered component type has an entry.
		bool isComplete() const;

		typedef StateComponentPtr (*CreatorFn)();
		typedef std::map<Vorcel::TypeId, CreatorFn> CreatorMap;

		/// Enters or replaces the creator of a type. Called by every component type's registration at
		/// load, without a lock.
		static void registerComponent( Vorcel::TypeId componentType, CreatorFn creator );
		/// The process-wide registry, ascending by type id.
		static CreatorMap &creators();

		/// The process-wide complete default state, made once on first use (also under concurrent
		/// first use). Scene drawing uses it as the current state, so scoped bindings change it.
		static StatePtr defaultState();
		/// Enables blending and culls back faces; called before a tree of states is bound.
		static void bindBaseState();

		/// Applies a state over the current one for the length of a scope: each component is bound
		/// and put into the current state unless the current state overrides that type; the end
		/// binds and puts back what was replaced. The current state must outlive the binding.
		class ScopedBinding : boost::noncopyable
		{

			public :

				ScopedBinding( const State &state, State &currentState );
				/// With `bind` false nothing at all is done, now or at the end. A type the current state
				/// lacks is added for the scope and removed at the end. If a component throws, what was
				/// applied before it is restored before the exception leaves.
				ScopedBinding( const State &state, State &currentState, bool bind );
				~ScopedBinding();

			private :

				void restore();

				/// A replaced component with where its entry stood, so that the end finds it again
				/// without a search while nothing else has changed the current state meanwhile.
				struct Saved
				{
					StateComponentPtr component;
					Vorcel::TypeId type;
					unsigned position;
				};

				State &m_currentState;
				// A group's state holds a few components: kept inline, so that a binding allocates nothing.
				boost::container::small_vector<Saved, 4> m_savedComponents;
				// Types that the current state lacked, added for the scope only.
				boost::container::small_vector<Vorcel::TypeId, 2> m_addedTypes;

		};

	private :

		class Implementation;
		friend void Detail::releaseOffTheGLThread( StatePtr &state, std::vector<Vorcel::ConstRefCountedPtr> &keep, std::vector<Vorcel::ConstRefCountedPtr> *plain );
		friend void Detail::prefetchState( const State &state, bool components );
		friend StatePtr Detail::mergeLevels( const StatePtr *levels, size_t count );
		friend void intrusive_ptr_add_ref( const Implementation *implementation );
		friend void intrusive_ptr_release( const Implementation *implementation );

		/// The implementation, made now when the state is empty and copied first when another
		/// state shares it, so that a change never shows through another state.
		Implementation &writableImplementation() const;

		// Shared by copies until one of them changes (copy on write); null while the state is
		// empty. Mutable: the const form of userAttributes() makes the compound on first use.
		mutable boost::intrusive_ptr<Implementation> m_implementation;

};

} // namespace VorcelGL

#endif // VORCELGL_STATE_H
