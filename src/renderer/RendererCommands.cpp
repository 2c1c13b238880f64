#include "VorcelGL/Renderer.h"

#include "DeferredRendererImplementation.h"
#include "RendererMemberData.h"
#include "RendererImplementation.h"

#include "../renderables/GroupChanges.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/State.h"

#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

typedef Renderer::MemberData MemberData;

const char *g_commandContext = "Renderer::command";

// Procedurals
// ===========

void drawAsBox( VorcelScene::Renderer *renderer, const Imath::Box3f &bound )
{
	renderer->attributeBegin();
	renderer->setAttribute( "gl:primitive:wireframe", new Vorcel::BoolData( true ) );
	renderer->setAttribute( "gl:primitive:solid", new Vorcel::BoolData( false ) );
	renderer->setAttribute( "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) );
	VorcelScene::CurvesPrimitive::createBox( bound )->render( renderer );
	renderer->attributeEnd();
}

// Commands
// ========

bool deferredMode( const MemberData *data )
{
	return data->implementation && data->implementation->isInstanceOf( Vorcel::TypeId( DeferredRendererImplementationTypeId ) );
}

/// Null after the warning "<command> command operates only in deferred mode" when the renderer
/// holds no deferred scene.
bool requireDeferredMode( const MemberData *data, const char *command )
{
	if( deferredMode( data ) )
	{
		return true;
	}
	Vorcel::msg( Vorcel::Msg::Warning, g_commandContext, boost::format( "%s command operates only in deferred mode" ) % command );
	return false;
}

bool carriesName( const Group *group, const std::string &name )
{
	const NameStateComponent *component = NamedGroupIndex::nameComponent( group );
	return component && component->name() == name;
}

/// Keeps a removed renderable alive until the edit ends, so that the walk and any thread still
/// drawing what it held may go on using it.
void keepRemoved( MemberData *data, RenderablePtr renderable )
{
	std::lock_guard<std::mutex> lock( data->removedObjectsMutex );
	data->removedObjects.insert( renderable );
}

bool removeObjectWalk( Group *parent, Group *group, const std::string &name, MemberData *data )
{
	if( carriesName( group, name ) )
	{
		if( parent )
		{
			data->removeFromParent( parent, group );
		}
		else
		{
			// The root stays: the host's scene keeps it.
			std::lock_guard<Group::Mutex> lock( group->mutex() );
			std::lock_guard<std::mutex> removedLock( data->removedObjectsMutex );
			for( const auto &child : group->children() )
			{
				data->removedObjects.insert( child );
			}
			group->clearChildren();
		}
		return true;
	}

	std::lock_guard<Group::Mutex> lock( group->mutex() );

	// A snapshot: removing a child removes every occurrence of it, which would invalidate an
	// iterator kept into the list. Each entry stays alive, as a child still or among the removed
	// objects. Leaves hold only primitives, so most groups allocate nothing here.
	std::vector<Group *> childGroups;
	for( const auto &child : group->children() )
	{
		if( Group *childGroup = Vorcel::runTimeCast<Group>( child.get() ) )
		{
			childGroups.push_back( childGroup );
		}
	}

	bool result = false;
	for( Group *childGroup : childGroups )
	{
		result = removeObjectWalk( group, childGroup, name, data ) || result;
	}

	if( result && parent && group->children().empty() )
	{
		data->removeFromParent( parent, group );
	}
	return result;
}

/// What the walk from the root removes, found through the edit's index of names where the index
/// can answer, so that removing many names in one edit stays linear.
bool removeObject( const GroupPtr &root, const std::string &name, MemberData *data )
{
	// Commands from procedurals come while other threads add to the tree and would share the
	// index with them: they walk. A root carrying the name is emptied whole, the walk's first step.
	if( data->implementation->expansionRunning() || carriesName( root.get(), name ) )
	{
		return removeObjectWalk( nullptr, root.get(), name, data );
	}

	MemberData::EditRemovals &removals = data->editRemovals;
	std::unique_ptr<NamedGroupIndex> &index = removals.index;
	if( index && !index->madeFor( root.get() ) )
	{
		// Made for another scene: nothing it knows is of use.
		removals = MemberData::EditRemovals();
	}

	if( !index || !index->current() )
	{
		// An index costs a few walks, paid back only over removals that find the tree unchanged.
		// So a removal walks while the tree changes between removals, as when a host replaces
		// objects one by one, and while an index would not yet be paid for by the walks it saves;
		// a stale index is kept meanwhile, for telling of changes.
		const bool settled = removals.walks && Detail::GroupChanges::count() == removals.changesAfterWalk;
		if( !settled || removals.walks < removals.walksBeforeIndex )
		{
			const bool result = removeObjectWalk( nullptr, root.get(), name, data );
			++removals.walks;
			removals.changesAfterWalk = Detail::GroupChanges::count();
			return result;
		}
		if( index )
		{
			// An index that answered nothing itself, its names all under shared groups, is made
			// again only after twice as many walks.
			removals.walksBeforeIndex = removals.indexAnswered ? 2 : 2 * removals.walksBeforeIndex;
		}
		else
		{
			removals.walksBeforeIndex = 2;
		}
		// Released first: the old index holds every group it found.
		index.reset();
		index.reset( new NamedGroupIndex( root ) );
		removals.walks = 0;
		removals.indexAnswered = false;
	}

	switch( index->remove( name, data ) )
	{
		case NamedGroupIndex::Removed :
			removals.indexAnswered = true;
			return true;
		case NamedGroupIndex::NothingRemoved :
			removals.indexAnswered = true;
			return false;
		case NamedGroupIndex::LeftToWalk :
			break;
	}
	const bool result = removeObjectWalk( nullptr, root.get(), name, data );
	++removals.walks;
	removals.changesAfterWalk = Detail::GroupChanges::count();
	return result;
}

Vorcel::DataPtr removeObjectCommand( const std::string &command, const Vorcel::CompoundDataMap &parameters, MemberData *data )
{
	if( !requireDeferredMode( data, "removeObject" ) )
	{
		return nullptr;
	}
	if( !data->inEdit )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_commandContext, "removeObject command operates only within an editBegin/editEnd block" );
		return nullptr;
	}

	const std::string name = parameterValue( "name", parameters, "" );
	if( name.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_commandContext, "removeObject command expects StringData parameter \"name\"" );
		return nullptr;
	}

	GroupPtr root = static_cast<DeferredRendererImplementation *>( data->implementation.get() )->scene()->root();
	return new Vorcel::BoolData( removeObject( root, name, data ) );
}

Vorcel::DataPtr editBeginCommand( const std::string &command, const Vorcel::CompoundDataMap &parameters, MemberData *data )
{
	if( !requireDeferredMode( data, "editBegin" ) )
	{
		return nullptr;
	}
	data->inWorld = true;
	data->inEdit = true;
	// An edit opened in the world, or a second editBegin, must not trust what an earlier one found.
	data->editRemovals = MemberData::EditRemovals();
	return new Vorcel::BoolData( true );
}

Vorcel::DataPtr editEndCommand( const std::string &command, const Vorcel::CompoundDataMap &parameters, MemberData *data )
{
	if( !requireDeferredMode( data, "editEnd" ) )
	{
		return nullptr;
	}
	data->inWorld = false;
	data->endEdit();
	// What the edit added goes back to the host as a world's content does at its end; an edit
	// opened inside the world ends it here, without worldEnd.
	static_cast<DeferredRendererImplementation *>( data->implementation.get() )->takeOutUndrawable();
	return new Vorcel::BoolData( true );
}

Vorcel::DataPtr editQueryCommand( const std::string &command, const Vorcel::CompoundDataMap &parameters, MemberData *data )
{
	if( !requireDeferredMode( data, "editQuery" ) )
	{
		return nullptr;
	}
	return new Vorcel::BoolData( data->inEdit );
}

typedef Vorcel::DataPtr (*CommandFn)( const std::string &name, const Vorcel::CompoundDataMap &parameters, MemberData *data );

struct Command
{
	CommandFn function;
	// Opening and closing an edit change the world flag every renderer call reads, unlocked:
	// the host's business, never a procedural's. Removing objects locks what it changes.
	bool hostOnly;
};

const std::map<std::string, Command> &commands()
{
	// A function-local static: filled once, also when procedurals issue their first commands at once.
	static const std::map<std::string, Command> table = {
		{ "removeObject", { &removeObjectCommand, false } },
		{ "editBegin", { &editBeginCommand, true } },
		{ "editEnd", { &editEndCommand, true } },
		{ "editQuery", { &editQueryCommand, false } },
	};
	return table;
}

} // namespace

void Renderer::MemberData::removeFromParent( Group *parent, Group *group )
{
	// Kept first: the parent may hold the only other reference.
	keepRemoved( this, group );
	std::lock_guard<Group::Mutex> lock( parent->mutex() );
	parent->removeChild( group );
}

void Renderer::procedural( VorcelScene::Renderer::ProceduralPtr procedural )
{
	MemberData *data = m_data.get();
	if( !procedural )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::procedural", "Null procedural given." );
		return;
	}
	if( data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::procedural", "Procedurals currently not supported inside instances." );
		return;
	}
	if( data->refuseOutsideWorld( "procedural", MemberData::OperationCall ) )
	{
		return;
	}

	if( !data->checkCulling( procedural->bound() ) )
	{
		return;
	}

	if( dynamic_cast<const VorcelScene::Renderer::ExternalProcedural *>( procedural.get() ) )
	{
		drawAsBox( this, procedural->bound() );
		return;
	}

	data->implementation->addProcedural( procedural, this );
}

Vorcel::DataPtr Renderer::command( const std::string &name, const Vorcel::CompoundDataMap &parameters )
{
	MemberData *data = m_data.get();
	if( data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_commandContext, "Commands not supported inside instances." );
		return nullptr;
	}

	const auto &table = commands();
	const auto it = table.find( name );
	if( it != table.end() )
	{
		if( it->second.hostOnly && data->refuseDuringExpansion( g_commandContext, boost::str( boost::format( "Cannot call %s during a procedural expansion." ) % name ) ) )
		{
			return nullptr;
		}
		return it->second.function( name, parameters, data );
	}

	if( isOwnName( name ) )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_commandContext, boost::format( "Unsuppported command \"%s\"." ) % name );
	}
	return nullptr;
}
