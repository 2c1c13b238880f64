#ifndef VORCELGL_NAMEDGROUPINDEX_H
#define VORCELGL_NAMEDGROUPINDEX_H

#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"

#include "boost/noncopyable.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace VorcelGL
{

class NameStateComponent;

/// Where the groups that carry each name sit in a deferred scene, found by one walk of the tree,
/// so that the removals of one edit each cost what they take out rather than a walk of the whole
/// tree. It takes out exactly what the "removeObject" walk would, for as long as it is current.
/// Names carried in or under a group that several parents hold are left to the walk: what the walk
/// takes out there depends on which parent it reaches the group from first.
class NamedGroupIndex : boost::noncopyable
{

	public :

		/// Walks the tree under the root once, locking each group from the root downwards as the
		/// removal walk does, and watches every group it finds.
		explicit NamedGroupIndex( GroupPtr root );
		~NamedGroupIndex();

		/// The name component of the group's own state, not one it inherits; null when it has none.
		static const NameStateComponent *nameComponent( const Group *group );

		bool madeFor( const Group *root ) const;
		/// True while no group it found has changed but through `remove`: children added,
		/// removed or cleared, a state replaced or asked for in its changeable form. A state
		/// changed through a pointer taken before the index was made goes unseen.
		bool current() const;

		enum Result
		{
			NothingRemoved,
			Removed,
			/// Nothing was done: the name is the walk's to remove.
			LeftToWalk
		};

		/// Does what the removal walk from the root does for a name the root itself does not carry:
		/// takes every outermost group carrying the name out of its parent, then every ancestor
		/// that leaves empty but the root, keeping all of them in the renderer's removed objects.
		Result remove( const std::string &name, Renderer::MemberData *data );

	private :

		static const uint32_t g_none = ~uint32_t( 0 );

		struct Node
		{
			GroupPtr group;
			/// The node of the parent the walk first reached the group from; none for the root.
			uint32_t parent;
			/// The next node that carries the same name, in the walk's order.
			uint32_t nextCarrier;
			/// Held by more than one parent, or under a group that is.
			bool shared;
			/// Taken out of its parent, or found to lie under a group that was.
			bool detached;
		};

		struct Carriers
		{
			uint32_t first;
			uint32_t last;
			bool shared;
		};

		void add( Group *group, uint32_t parent, std::unordered_map<const Group *, uint32_t> &found );
		bool attached( uint32_t node );
		/// Takes the node out of its parent, then each ancestor that leaves empty, with the
		/// ancestors' mutexes held from the root downwards.
		void takeOut( uint32_t node, Renderer::MemberData *data );

		std::vector<Node> m_nodes;
		std::unordered_map<std::string, Carriers> m_names;
		/// Changes to watched groups that make the index stale once the count moves past them.
		uint64_t m_changes;
		// Kept between removals, so that locking the ancestors allocates nothing.
		std::vector<Group *> m_ancestors;
		std::vector<std::unique_lock<Group::Mutex>> m_locks;

};

} // namespace VorcelGL

#endif // VORCELGL_NAMEDGROUPINDEX_H
