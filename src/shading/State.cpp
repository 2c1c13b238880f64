#include "VorcelGL/State.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/StateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include <exception>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( State )

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

class State::Implementation : public Vorcel::RefCounted
{

	public :

		struct Component
		{
			StateComponentPtr component;
			// While set on an entry of a current state, scoped bindings leave that type alone.
			bool override;
		};

		// Ascending by type id, which is the order of binding.
		typedef std::map<Vorcel::TypeId, Component> ComponentMap;

		ComponentMap components;
		Vorcel::CompoundDataPtr userAttributes;

};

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
	:	m_implementation( new Implementation )
{
	if( !complete )
	{
		return;
	}

	// Ascending type id: the shader component's creator runs before the name component's.
	for( const auto &entry : creators() )
	{
		add( entry.second(), false );
	}
}

State::State( const State &other )
	:	Bindable(), m_implementation( new Implementation )
{
	m_implementation->components = other.m_implementation->components;
	if( other.m_implementation->userAttributes )
	{
		m_implementation->userAttributes = boost::static_pointer_cast<Vorcel::CompoundData>(
			other.m_implementation->userAttributes->copy()
		);
	}
}

State::~State()
{
}

void State::bind() const
{
	// No GL state is read back first: a plain bind has no previous state to return to, and a
	// glGet can stall the pipeline at every attribute block's end. Undoing is ScopedBinding's job.
	for( const auto &entry : m_implementation->components )
	{
		entry.second.component->bind();
	}
}

void State::add( StateComponentPtr component, bool override )
{
	if( !component )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::State::add : null state component" );
	}
	// Keyed by the component's own type, never by a caller's id.
	Implementation::Component &entry = m_implementation->components[component->typeId()];
	entry.component = std::move( component );
	entry.override = override;
}

void State::add( ConstStatePtr state )
{
	if( !state )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::State::add : null state" );
	}

	// Flags are not merged: every entry taken from the other state ends up without an override.
	for( const auto &entry : state->m_implementation->components )
	{
		Implementation::Component &mine = m_implementation->components[entry.second.component->typeId()];
		mine.component = entry.second.component;
		mine.override = false;
	}

	const Vorcel::CompoundDataPtr &otherAttributes = state->m_implementation->userAttributes;
	if( otherAttributes )
	{
		// Keys present in both keep our value; the others share the other state's data.
		Vorcel::CompoundDataMap &members = userAttributes()->writable();
		const Vorcel::CompoundDataMap &otherMembers = otherAttributes->readable();
		members.insert( otherMembers.begin(), otherMembers.end() );
	}
}

void State::remove( Vorcel::TypeId componentType )
{
	m_implementation->components.erase( componentType );
}

StateComponent *State::get( Vorcel::TypeId componentType )
{
	auto it = m_implementation->components.find( componentType );
	return it != m_implementation->components.end() ? it->second.component.get() : nullptr;
}

const StateComponent *State::get( Vorcel::TypeId componentType ) const
{
	auto it = m_implementation->components.find( componentType );
	return it != m_implementation->components.end() ? it->second.component.get() : nullptr;
}

Vorcel::CompoundData *State::userAttributes()
{
	if( !m_implementation->userAttributes )
	{
		m_implementation->userAttributes = new Vorcel::CompoundData;
	}
	return m_implementation->userAttributes.get();
}

const Vorcel::CompoundData *State::userAttributes() const
{
	// The implementation is held through a pointer, so the const form can make the compound too.
	if( !m_implementation->userAttributes )
	{
		m_implementation->userAttributes = new Vorcel::CompoundData;
	}
	return m_implementation->userAttributes.get();
}

bool State::isComplete() const
{
	// Presence rather than a count, so that a component of an unregistered type (one a scoped
	// binding added for its scope) neither makes nor breaks completeness.
	const Implementation::ComponentMap &components = m_implementation->components;
	for( const auto &entry : creators() )
	{
		if( !components.count( entry.first ) )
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
	if( !bind )
	{
		return;
	}

	const Implementation::ComponentMap &components = state.m_implementation->components;
	Implementation::ComponentMap &current = currentState.m_implementation->components;
	m_savedComponents.reserve( components.size() );

	try
	{
		for( const auto &entry : components )
		{
			const Implementation::Component &applied = entry.second;
			auto it = current.find( entry.first );
			if( it == current.end() )
			{
				// Nothing to save: the type is added for the scope and removed at its end.
				applied.component->bind();
				current.emplace_hint( it, entry.first, applied );
				m_addedTypes.push_back( entry.first );
				continue;
			}

			if( it->second.override )
			{
				continue;
			}

			// Saved before binding, so that a bind which throws is undone by binding this again.
			m_savedComponents.push_back( it->second.component );
			applied.component->bind();
			it->second.component = applied.component;
			it->second.override = applied.override;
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
	// In the order saved, ascending type id, like the binding itself. This runs in the destructor
	// and while an exception is leaving the constructor, so nothing may escape it.
	for( const StateComponentPtr &component : m_savedComponents )
	{
		try
		{
			component->bind();
		}
		catch( const std::exception &e )
		{
			reportRestoreFailure( component.get(), e.what() );
		}
		catch( ... )
		{
			reportRestoreFailure( component.get(), "unknown exception" );
		}
		m_currentState.add( component, false );
	}
	m_savedComponents.clear();

	for( Vorcel::TypeId type : m_addedTypes )
	{
		m_currentState.remove( type );
	}
	m_addedTypes.clear();
}
