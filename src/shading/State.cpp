#include "VorcelGL/State.h"

#include "Pooled.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "boost/container/small_vector.hpp"

#include <algorithm>
#include <atomic>
#include <exception>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( State )

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

namespace
{

/// The library's own type ids, where the registry's types lie.
const unsigned g_firstLibraryTypeId = 105000;
const unsigned g_libraryTypeIds = 1000;
const unsigned char g_unregistered = 255;

/// A type's place among the registered types in ascending type id, where a complete state holds
/// it unless it holds types beyond the registry's too; g_unregistered for others. Made at first
/// use, after the load-time registrations; a place that has moved since is a guess that one look
/// at the entry refutes. A plain table behind a flag rather than a function-local static: drawing
/// asks it a dozen times per primitive, and the lookup is then a few instructions in place.
unsigned char g_registeredPositions[g_libraryTypeIds];
std::atomic<bool> g_registeredPositionsMade( false );

__attribute__(( noinline, cold )) void makeRegisteredPositions()
{
	// Guarded by the static: concurrent first lookups wait for one filling.
	static const bool g_made = [] {
		std::fill( std::begin( g_registeredPositions ), std::end( g_registeredPositions ), g_unregistered );
		unsigned position = 0;
		for( const auto &entry : State::creators() )
		{
			const unsigned id = unsigned( entry.first );
			if( position < g_unregistered && id >= g_firstLibraryTypeId && id - g_firstLibraryTypeId < g_libraryTypeIds )
			{
				g_registeredPositions[id - g_firstLibraryTypeId] = (unsigned char)position;
			}
			++position;
		}
		g_registeredPositionsMade.store( true, std::memory_order_release );
		return true;
	}();
	(void)g_made;
}

inline size_t registeredPosition( Vorcel::TypeId type )
{
	if( __builtin_expect( !g_registeredPositionsMade.load( std::memory_order_acquire ), 0 ) )
	{
		makeRegisteredPositions();
	}
	const unsigned id = unsigned( type ) - g_firstLibraryTypeId;
	return id < g_libraryTypeIds ? g_registeredPositions[id] : g_unregistered;
}

} // namespace

/// What a state holds. Copies of a state share one until one of them changes: a deferred build
/// copies the state in effect into every group it makes, and most of those copies never change.
/// Only implementations without user attributes are shared, since a copy deep-copies those.
///
/// An implementation may also stand on another, its base, whose entries it starts from: those it
/// has not replaced are borrowed, held through the base rather than counted one by one. A procedural
/// task's state is its parent's with one level merged in; borrowed, the components of the outer
/// levels, which every task of a tree holds, are not counted up and down by every task on every
/// thread. Entries stay flat either way, so a lookup or a binding never looks at the base.
class State::Implementation : public Detail::Pooled
{

	public :

		/// One entry. Copied, it counts its own reference, whatever it was; only an implementation
		/// that holds the same base may keep an entry borrowed (`borrowedCopy`).
		struct Component
		{
			Component( Vorcel::TypeId type, bool override, StateComponentPtr component )
				:	type( type ), override( override ), borrowed( false ), component( std::move( component ) )
			{
			}

			Component( const Component &other )
				:	type( other.type ), override( other.override ), borrowed( false ), component( other.component )
			{
			}

			Component( Component &&other ) noexcept
				:	type( other.type ), override( other.override ), borrowed( other.borrowed ), component( std::move( other.component ) )
			{
				other.borrowed = false;
			}

			Component &operator=( const Component &other )
			{
				if( this != &other )
				{
					type = other.type;
					override = other.override;
					take( other.component );
				}
				return *this;
			}

			Component &operator=( Component &&other ) noexcept
			{
				if( this != &other )
				{
					type = other.type;
					override = other.override;
					letGo();
					component = std::move( other.component );
					borrowed = other.borrowed;
					other.borrowed = false;
				}
				return *this;
			}

			~Component()
			{
				letGo();
			}

			/// The same component, not counted: for an implementation that holds the base which
			/// keeps `other`'s reference, or holds `other`'s implementation itself as its base.
			static Component borrowedCopy( const Component &other )
			{
				Component result( other.type, other.override, StateComponentPtr( other.component.get(), false ) );
				result.borrowed = true;
				return result;
			}

			/// Holds `c` counted, letting go of what it held.
			void take( StateComponentPtr c )
			{
				letGo();
				component = std::move( c );
			}

			/// Counts the reference it holds, so that it can be handed on as a counted one.
			void own()
			{
				if( borrowed )
				{
					intrusive_ptr_add_ref( component.get() );
					borrowed = false;
				}
			}

			// The component's own typeId(), kept beside it so that a lookup calls nothing.
			Vorcel::TypeId type;
			// While set on an entry of a current state, scoped bindings leave that type alone.
			bool override;
			// The reference belongs to the implementation's base, not to this entry.
			bool borrowed;
			StateComponentPtr component;

			private :

				// A borrowed reference is dropped without counting it down.
				void letGo()
				{
					if( borrowed )
					{
						component.detach();
						borrowed = false;
					}
				}
		};

		// Ascending by type id, which is the order of binding; contiguous, so that a lookup by
		// type id is a binary search over a few cache lines. A partial state holds a few entries
		// and needs no allocation beyond the implementation's own.
		typedef boost::container::small_vector<Component, 4, Detail::PooledAllocator<Component>> Components;

		Implementation()
			:	refCount( 0 )
		{
		}

		/// The components and their flags, on the same base; user attributes are the caller's to
		/// copy or share.
		explicit Implementation( const Implementation &other )
			:	base( other.base ), refCount( 0 )
		{
			components.reserve( other.components.size() );
			for( const Component &c : other.components )
			{
				components.push_back( c.borrowed ? Component::borrowedCopy( c ) : c );
			}
		}

		struct Borrowing {};

		/// Every entry of `shared` borrowed, with its flag: `shared` becomes the base.
		Implementation( const Implementation *shared, Borrowing )
			:	base( shared ), refCount( 0 )
		{
			components.reserve( shared->components.size() + 2 );
			for( const Component &c : shared->components )
			{
				components.push_back( Component::borrowedCopy( c ) );
			}
		}

		Components::iterator lowerBound( Vorcel::TypeId type )
		{
			return std::lower_bound(
				components.begin(), components.end(), type,
				[]( const Component &c, Vorcel::TypeId t ) { return c.type < t; }
			);
		}

		const Component *find( Vorcel::TypeId type ) const
		{
			// Drawing asks a complete state for a dozen types per primitive: there a type stands
			// where the registry puts it, which one look confirms. That look stays small enough to
			// go in place; the search beside it is a call.
			const size_t guess = registeredPosition( type );
			if( guess < components.size() && components.data()[guess].type == type )
			{
				return components.data() + guess;
			}
			return search( type );
		}

		__attribute__(( noinline )) const Component *search( Vorcel::TypeId type ) const
		{
			size_t n = components.size();
			if( !n )
			{
				return nullptr;
			}
			const Component *base = components.data();
			// Halving without a branch to mispredict.
			while( n > 1 )
			{
				const size_t half = n / 2;
				base = base[half].type <= type ? base + half : base;
				n -= half;
			}
			return base->type == type ? base : nullptr;
		}

		/// The entry for the type takes the component and the flag.
		void set( Vorcel::TypeId type, const StateComponentPtr &component, bool override )
		{
			auto it = lowerBound( type );
			if( it != components.end() && it->type == type )
			{
				it->take( component );
				it->override = override;
			}
			else
			{
				components.insert( it, Component( type, override, component ) );
			}
		}

		bool hasOverrides() const
		{
			for( const Component &c : components )
			{
				if( c.override )
				{
					return true;
				}
			}
			return false;
		}

		// Keeps the references of borrowed entries; never changed while this implementation lives,
		// as it is shared by whoever else holds it.
		boost::intrusive_ptr<const Implementation> base;
		Components components;
		Vorcel::CompoundDataPtr userAttributes;
		// Taken with acquire before an implementation is changed in place, so that everything read
		// through a reference released on another thread comes before the change.
		mutable std::atomic<int> refCount;

};

namespace VorcelGL
{

void intrusive_ptr_add_ref( const State::Implementation *implementation )
{
	implementation->refCount.fetch_add( 1, std::memory_order_relaxed );
}

void intrusive_ptr_release( const State::Implementation *implementation )
{
	if( implementation->refCount.fetch_sub( 1, std::memory_order_acq_rel ) == 1 )
	{
		delete implementation;
	}
}

void Detail::releaseOffTheGLThread( StatePtr &state, std::vector<Vorcel::ConstRefCountedPtr> &keep, std::vector<Vorcel::ConstRefCountedPtr> *plain )
{
	// The components that hold plain values, whose types the library owns. Any other kind may
	// hold a GL object (a shader component its set-up), and so may the data of user attributes.
#define VORCELGL_PLAIN_COMPONENT_TYPE( NAME, VALUETYPE, ID, DEFAULTVALUE ) Vorcel::TypeId( ID ),
	static const Vorcel::TypeId g_plainTypes[] = {
		VORCELGL_TYPEDSTATECOMPONENTS( VORCELGL_PLAIN_COMPONENT_TYPE )
		NameStateComponent::staticTypeId(),
	};
#undef VORCELGL_PLAIN_COMPONENT_TYPE

	if( !state )
	{
		return;
	}
	if( !state->isLastRef() )
	{
		// Another holder may release it last, anywhere.
		keep.push_back( std::move( state ) );
		return;
	}
	// Copies of a state share its implementation, and an implementation may stand on a base that
	// others share too: only the last holder of each frees what it holds, so the others let go of
	// it without a look inside, which is also what keeps thousands of threads' releases off the
	// few components every state of a tree shares.
	const State::Implementation *held = state->m_implementation.detach();
	while( held )
	{
		// Counted down once, without retrying under contention; the last holder reads one, with
		// acquire, so that everything written through the others comes before what follows.
		if( held->refCount.fetch_sub( 1, std::memory_order_acq_rel ) != 1 )
		{
			break;
		}
		State::Implementation *implementation = const_cast<State::Implementation *>( held );
		// Moved rather than shared, so that a component every state holds is not counted up
		// and down again by every thread. Borrowed entries are the base's to release.
		for( State::Implementation::Component &entry : implementation->components )
		{
			if( !entry.component || entry.borrowed )
			{
				continue;
			}
			if( std::find( std::begin( g_plainTypes ), std::end( g_plainTypes ), entry.type ) == std::end( g_plainTypes ) )
			{
				keep.emplace_back( entry.component.detach(), false );
			}
			else if( plain )
			{
				plain->emplace_back( entry.component.detach(), false );
			}
		}
		if( implementation->userAttributes )
		{
			keep.emplace_back( implementation->userAttributes.detach(), false );
		}
		// What is left here is plain; the base goes the same way in turn.
		held = implementation->base.detach();
		delete implementation;
	}
	state = nullptr;
}

void Detail::prefetchState( const State &state, bool components )
{
	const State::Implementation *implementation = state.m_implementation.get();
	if( !implementation )
	{
		return;
	}
	if( !components )
	{
		// Its entries follow the reference count and the vector's header: two lines.
		__builtin_prefetch( implementation );
		__builtin_prefetch( reinterpret_cast<const char *>( implementation ) + 64 );
		return;
	}
	for( const State::Implementation::Component &entry : implementation->components )
	{
		__builtin_prefetch( entry.component.get() );
	}
}

StatePtr Detail::mergeLevels( const StatePtr *levels, size_t count )
{
	StatePtr merged = new State( false );
	if( !count )
	{
		return merged;
	}
	const State::Implementation *first = levels[0]->m_implementation.get();
	if( count == 1 && ( !first || ( !first->userAttributes && !first->hasOverrides() ) ) )
	{
		merged->m_implementation = levels[0]->m_implementation;
		return merged;
	}
	State::Implementation *mine = first ? new State::Implementation( first, State::Implementation::Borrowing() ) : new State::Implementation;
	merged->m_implementation = mine;
	// Merging clears the flags; the entries are our own to change, whatever they borrow.
	for( State::Implementation::Component &entry : mine->components )
	{
		entry.override = false;
	}
	for( size_t level = 1; level < count; ++level )
	{
		if( const State::Implementation *other = levels[level]->m_implementation.get() )
		{
			for( const State::Implementation::Component &entry : other->components )
			{
				mine->set( entry.type, entry.component, false );
			}
		}
	}
	// Innermost first, each key taken where no inner level has it: the innermost value wins. Read
	// in place, since asking a state for its compound would take it out of sharing.
	for( size_t level = count; level--; )
	{
		const State::Implementation *other = levels[level]->m_implementation.get();
		if( !other || !other->userAttributes )
		{
			continue;
		}
		const Vorcel::CompoundDataMap &members = other->userAttributes->readable();
		if( members.empty() )
		{
			continue;
		}
		if( !mine->userAttributes )
		{
			mine->userAttributes = new Vorcel::CompoundData;
		}
		mine->userAttributes->writable().insert( members.begin(), members.end() );
	}
	return merged;
}

} // namespace VorcelGL

namespace
{

void reportRestoreFailure( const StateComponent *component, const char *what )
{
	Vorcel::msg(
		Vorcel::Msg::Error, "VorcelGL::State::ScopedBinding",
		boost::format( "Failed to bind \"%s\" while restoring the previous state : %s" ) % component->typeName() % what
	);
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// State
//////////////////////////////////////////////////////////////////////////

State::State( bool complete )
{
	if( !complete )
	{
		return;
	}

	// Ascending type id: the shader component's creator runs before the name component's.
	writableImplementation().components.reserve( creators().size() );
	for( const auto &entry : creators() )
	{
		add( entry.second(), false );
	}
}

State::State( const State &other )
	:	Bindable(), m_implementation( other.m_implementation )
{
	if( m_implementation && m_implementation->userAttributes )
	{
		Implementation *implementation = new Implementation( *m_implementation );
		m_implementation = implementation;
		implementation->userAttributes = boost::static_pointer_cast<Vorcel::CompoundData>(
			other.m_implementation->userAttributes->copy()
		);
	}
}

State::~State()
{
}

void *State::operator new( std::size_t size )
{
	return Detail::pooledAllocate( size );
}

void State::operator delete( void *p ) noexcept
{
	Detail::pooledRelease( p );
}

State::Implementation &State::writableImplementation() const
{
	if( !m_implementation )
	{
		m_implementation = new Implementation;
	}
	else if( m_implementation->refCount.load( std::memory_order_acquire ) != 1 )
	{
		// Copies share only implementations without user attributes; one that has them is shared
		// by the states standing on it, which never read its user attributes, so they are handed
		// on rather than copied.
		Implementation *implementation = new Implementation( *m_implementation );
		implementation->userAttributes = m_implementation->userAttributes;
		m_implementation = implementation;
	}
	return *m_implementation;
}

void State::bind() const
{
	if( !m_implementation )
	{
		return;
	}
	// No GL state is read back first: a plain bind has no previous state to return to, and a
	// glGet can stall the pipeline at every attribute block's end. Undoing is ScopedBinding's job.
	for( const auto &entry : m_implementation->components )
	{
		entry.component->bind();
	}
}

void State::add( StateComponentPtr component, bool override )
{
	if( !component )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::State::add : null state component" );
	}
	// Keyed by the component's own type, never by a caller's id.
	const Vorcel::TypeId type = component->typeId();
	writableImplementation().set( type, component, override );
}

void State::add( ConstStatePtr state )
{
	if( !state )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::State::add : null state" );
	}

	const Implementation *other = state->m_implementation.get();
	if( !other || state.get() == this )
	{
		// Merging an empty state, or a state into itself, leaves everything as it is but the
		// flags, which merging clears.
		if( other && other->hasOverrides() )
		{
			for( Implementation::Component &mine : writableImplementation().components )
			{
				mine.override = false;
			}
		}
		return;
	}

	// Into an empty state, a merge is a copy without flags: shared when there are none to clear
	// and no user attributes to give a compound of our own.
	if( !m_implementation && !other->userAttributes && !other->hasOverrides() )
	{
		m_implementation = state->m_implementation;
		return;
	}

	// Flags are not merged: every entry taken from the other state ends up without an override.
	Implementation &mine = writableImplementation();
	for( const Implementation::Component &entry : other->components )
	{
		mine.set( entry.type, entry.component, false );
	}

	const Vorcel::CompoundDataPtr &otherAttributes = other->userAttributes;
	if( otherAttributes )
	{
		// Keys present in both keep our value; the others share the other state's data.
		if( !mine.userAttributes )
		{
			mine.userAttributes = new Vorcel::CompoundData;
		}
		Vorcel::CompoundDataMap &members = mine.userAttributes->writable();
		const Vorcel::CompoundDataMap &otherMembers = otherAttributes->readable();
		members.insert( otherMembers.begin(), otherMembers.end() );
	}
}

void State::remove( Vorcel::TypeId componentType )
{
	if( !m_implementation || !m_implementation->find( componentType ) )
	{
		return;
	}
	Implementation &implementation = writableImplementation();
	implementation.components.erase( implementation.lowerBound( componentType ) );
}

StateComponent *State::get( Vorcel::TypeId componentType )
{
	const Implementation::Component *entry = m_implementation ? m_implementation->find( componentType ) : nullptr;
	return entry ? entry->component.get() : nullptr;
}

const StateComponent *State::get( Vorcel::TypeId componentType ) const
{
	const Implementation::Component *entry = m_implementation ? m_implementation->find( componentType ) : nullptr;
	return entry ? entry->component.get() : nullptr;
}

Vorcel::CompoundData *State::userAttributes()
{
	// Whoever holds the compound may change it, so from here on copies of this state copy it.
	Implementation &implementation = writableImplementation();
	if( !implementation.userAttributes )
	{
		implementation.userAttributes = new Vorcel::CompoundData;
	}
	return implementation.userAttributes.get();
}

const Vorcel::CompoundData *State::userAttributes() const
{
	// The data it holds can be changed through it too, so the const form takes the compound out
	// of sharing as well.
	Implementation &implementation = writableImplementation();
	if( !implementation.userAttributes )
	{
		implementation.userAttributes = new Vorcel::CompoundData;
	}
	return implementation.userAttributes.get();
}

bool State::isComplete() const
{
	// Presence rather than a count, so that a component of an unregistered type (one a scoped
	// binding added for its scope) neither makes nor breaks completeness.
	for( const auto &entry : creators() )
	{
		if( !m_implementation || !m_implementation->find( entry.first ) )
		{
			return false;
		}
	}
	return true;
}

void State::registerComponent( Vorcel::TypeId componentType, CreatorFn creator )
{
	creators()[componentType] = creator;
}

State::CreatorMap &State::creators()
{
	// Registrations run from load-time initialisers in any order, so the map is made on first use,
	// and never destroyed: destructors elsewhere may still build states at exit.
	static CreatorMap *g_creators = new CreatorMap;
	return *g_creators;
}

StatePtr State::defaultState()
{
	static StatePtr g_defaultState = new State( true );
	return g_defaultState;
}

void State::bindBaseState()
{
	glEnable( GL_BLEND );
	glCullFace( GL_BACK );
}

//////////////////////////////////////////////////////////////////////////
// ScopedBinding
//////////////////////////////////////////////////////////////////////////

State::ScopedBinding::ScopedBinding( const State &state, State &currentState )
	:	ScopedBinding( state, currentState, true )
{
}

State::ScopedBinding::ScopedBinding( const State &state, State &currentState, bool bind )
	:	m_currentState( currentState )
{
	if( !bind || !state.m_implementation )
	{
		return;
	}

	// Held for the binding when both states share one implementation, which changing the current
	// state takes out of sharing.
	boost::intrusive_ptr<const Implementation> shared;
	if( state.m_implementation == currentState.m_implementation )
	{
		shared = state.m_implementation;
	}
	const Implementation::Components &components = state.m_implementation->components;
	Implementation::Components &current = currentState.writableImplementation().components;
	m_savedComponents.reserve( components.size() );

	try
	{
		// Both ascend by type id, so each search starts where the last one ended. Positions are
		// kept as indices: adding a type the current state lacks moves the entries after it.
		size_t position = 0;
		for( const Implementation::Component &applied : components )
		{
			// A complete current state holds the type where the registry puts it, which one look
			// confirms; a search finds it elsewhere.
			const size_t guess = registeredPosition( applied.type );
			if( guess >= position && guess < current.size() && current[guess].type == applied.type )
			{
				position = guess;
			}
			else
			{
				position = std::lower_bound(
					current.begin() + position, current.end(), applied.type,
					[]( const Implementation::Component &c, Vorcel::TypeId t ) { return c.type < t; }
				) - current.begin();
			}

			if( position == current.size() || current[position].type != applied.type )
			{
				// Nothing to save: the type is added for the scope and removed at its end.
				applied.component->bind();
				current.insert( current.begin() + position, applied );
				m_addedTypes.push_back( applied.type );
				continue;
			}

			Implementation::Component &entry = current[position];
			if( entry.override )
			{
				continue;
			}

			// The entry takes the applied component and its replaced one is saved before binding,
			// so that a bind which throws is undone by binding that again. Swapped rather than
			// copied: only the applied component's count changes, now and at the end.
			entry.own();
			Saved &saved = m_savedComponents.emplace_back( Saved{ applied.component, applied.type, unsigned( position ) } );
			saved.component.swap( entry.component );
			entry.override = applied.override;
			applied.component->bind();
		}
	}
	catch( ... )
	{
		restore();
		throw;
	}
}

State::ScopedBinding::~ScopedBinding()
{
	restore();
}

void State::ScopedBinding::restore()
{
	if( m_savedComponents.empty() && m_addedTypes.empty() )
	{
		return;
	}

	// Asked again: the current state may have been copied meanwhile, and a copy must not see this.
	Implementation::Components &current = m_currentState.writableImplementation().components;

	// In the order saved, ascending type id, like the binding itself. This runs in the destructor
	// and while an exception is leaving the constructor, so nothing may escape it.
	for( Saved &saved : m_savedComponents )
	{
		try
		{
			saved.component->bind();
		}
		catch( const std::exception &e )
		{
			reportRestoreFailure( saved.component.get(), e.what() );
		}
		catch( ... )
		{
			reportRestoreFailure( saved.component.get(), "unknown exception" );
		}

		// The entry where it stood, unless something changed the current state meanwhile.
		size_t position = saved.position;
		if( position >= current.size() || current[position].type != saved.type )
		{
			position = std::lower_bound(
				current.begin(), current.end(), saved.type,
				[]( const Implementation::Component &c, Vorcel::TypeId t ) { return c.type < t; }
			) - current.begin();
			if( position == current.size() || current[position].type != saved.type )
			{
				current.insert( current.begin() + position, Implementation::Component( saved.type, false, std::move( saved.component ) ) );
				continue;
			}
		}
		Implementation::Component &entry = current[position];
		entry.take( std::move( saved.component ) );
		entry.override = false;
	}
	m_savedComponents.clear();

	for( Vorcel::TypeId type : m_addedTypes )
	{
		m_currentState.remove( type );
	}
	m_addedTypes.clear();
}
