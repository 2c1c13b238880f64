#include "NamedGroupIndex.h"

#include "RendererMemberData.h"

#include "../renderables/GroupChanges.h"
#include "../shading/StateValue.h"

#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/State.h"

using namespace VorcelGL;

const NameStateComponent *NamedGroupIndex::nameComponent( const Group *group )
{
	const State *state = group->getState();
	return state ? Detail::stateComponent<NameStateComponent>( state ) : nullptr;
}

NamedGroupIndex::NamedGroupIndex( GroupPtr root )
	:	m_changes( Detail::GroupChanges::count() )
{
	std::unordered_map<const Group *, uint32_t> found;
	found.emplace( root.get(), 0 );
	add( root.get(), g_none, found );

	// A parent comes before its children in the walk's order, so one pass carries sharing down.
	for( Node &node : m_nodes )
	{
		if( node.parent != g_none && m_nodes[node.parent].shared )
		{
			node.shared = true;
		}
	}
	for( auto &entry : m_names )
	{
		for( uint32_t node = entry.second.first; node != g_none && !entry.second.shared; node = m_nodes[node].nextCarrier )
		{
			entry.second.shared = m_nodes[node].shared;
		}
	}
}

NamedGroupIndex::~NamedGroupIndex()
{
	for( const Node &node : m_nodes )
	{
		Detail::GroupChanges::unwatch( node.group.get() );
	}
}

bool NamedGroupIndex::madeFor( const Group *root ) const
{
	return root == m_nodes.front().group.get();
}

bool NamedGroupIndex::current() const
{
	return Detail::GroupChanges::count() == m_changes;
}

NamedGroupIndex::Result NamedGroupIndex::remove( const std::string &name, Renderer::MemberData *data )
{
	const auto it = m_names.find( name );
	if( it == m_names.end() )
	{
		return NothingRemoved;
	}
	if( it->second.shared )
	{
		return LeftToWalk;
	}

	// In the walk's order. A carrier under another, taken out before, is no longer in the tree;
	// neither is one whose ancestors an earlier removal emptied.
	bool removed = false;
	for( uint32_t node = it->second.first; node != g_none; node = m_nodes[node].nextCarrier )
	{
		if( attached( node ) )
		{
			takeOut( node, data );
			removed = true;
		}
	}
	return removed ? Removed : NothingRemoved;
}

void NamedGroupIndex::add( Group *group, uint32_t parent, std::unordered_map<const Group *, uint32_t> &found )
{
	const uint32_t index = m_nodes.size();
	m_nodes.push_back( { group, parent, g_none, false, false } );
	Detail::GroupChanges::watch( group );

	// The root's own name is asked for at each removal: the walk empties it then.
	const NameStateComponent *component = nameComponent( group );
	if( component && parent != g_none )
	{
		const auto inserted = m_names.emplace( component->name(), Carriers{ index, index, false } );
		if( !inserted.second )
		{
			m_nodes[inserted.first->second.last].nextCarrier = index;
			inserted.first->second.last = index;
		}
	}

	std::lock_guard<Group::Mutex> lock( group->mutex() );
	for( const auto &child : group->children() )
	{
		Group *childGroup = Vorcel::runTimeCast<Group>( child.get() );
		if( !childGroup )
		{
			continue;
		}
		// Held by the entry that led here alone, a group cannot be reached again: most groups of a
		// described scene need no entry in `found`.
		if( childGroup->refCount() == 1 )
		{
			add( childGroup, index, found );
			continue;
		}
		const auto inserted = found.emplace( childGroup, uint32_t( m_nodes.size() ) );
		if( inserted.second )
		{
			add( childGroup, index, found );
		}
		// A child listed twice in one group is taken out whole, like one listed once.
		else if( m_nodes[inserted.first->second].parent != index )
		{
			m_nodes[inserted.first->second].shared = true;
		}
	}
}

bool NamedGroupIndex::attached( uint32_t node )
{
	uint32_t ancestor = node;
	while( ancestor != g_none && !m_nodes[ancestor].detached )
	{
		ancestor = m_nodes[ancestor].parent;
	}
	if( ancestor == g_none )
	{
		return true;
	}
	// Marked on the way up, so that the next carrier under the same taken-out group is known at once.
	for( uint32_t n = node; n != ancestor; n = m_nodes[n].parent )
	{
		m_nodes[n].detached = true;
	}
	return false;
}

void NamedGroupIndex::takeOut( uint32_t node, Renderer::MemberData *data )
{
	// Held as the walk holds them when it takes a group out: every ancestor's, from the root down.
	for( uint32_t ancestor = m_nodes[node].parent; ancestor != g_none; ancestor = m_nodes[ancestor].parent )
	{
		m_ancestors.push_back( m_nodes[ancestor].group.get() );
	}
	for( auto it = m_ancestors.rbegin(); it != m_ancestors.rend(); ++it )
	{
		m_locks.emplace_back( ( *it )->mutex() );
	}

	uint32_t current = node;
	do
	{
		Node &n = m_nodes[current];
		data->removeFromParent( m_nodes[n.parent].group.get(), n.group.get() );
		// The parent is watched: the change is this index's own.
		++m_changes;
		n.detached = true;
		current = n.parent;
	} while( m_nodes[current].parent != g_none && m_nodes[current].group->children().empty() );

	m_locks.clear();
	m_ancestors.clear();
}
