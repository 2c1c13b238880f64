#ifndef VORCELGL_GROUP_H
#define VORCELGL_GROUP_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypeIds.h"

#include "Imath/ImathMatrix.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <new>

namespace VorcelGL
{

namespace Detail
{

struct GroupChanges;
struct GroupRelease;

/// Where the nodes of groups' child lists come from: the same pool as groups themselves, so that
/// a scene built on many threads neither contends in the general heap nor frees slowly.
VORCELGL_API void *allocateGroupNode( std::size_t size );
VORCELGL_API void releaseGroupNode( void *p ) noexcept;

template<typename T>
struct GroupNodeAllocator
{
	typedef T value_type;

	GroupNodeAllocator() noexcept = default;

	template<typename U>
	GroupNodeAllocator( const GroupNodeAllocator<U> & ) noexcept
	{
	}

	T *allocate( std::size_t n )
	{
		if( n > std::size_t( -1 ) / sizeof( T ) )
		{
			throw std::bad_array_new_length();
		}
		return static_cast<T *>( allocateGroupNode( n * sizeof( T ) ) );
	}

	void deallocate( T *p, std::size_t ) noexcept
	{
		releaseGroupNode( p );
	}

	template<typename U>
	bool operator==( const GroupNodeAllocator<U> & ) const noexcept
	{
		return true;
	}

	template<typename U>
	bool operator!=( const GroupNodeAllocator<U> & ) const noexcept
	{
		return false;
	}
};

} // namespace Detail

/// The node of a retained scene: a local transform and a state applied for the length of its
/// subtree, over an ordered list of child renderables. Children are shared: the same child may sit
/// in several groups, and more than once in one group. No operation locks the group; builders that
/// change one group from several threads lock `mutex()` around each change.
class VORCELGL_API Group : public Renderable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Group, GroupTypeId, "VorcelGL::Group", Renderable )

		/// A list, so that removing one child leaves the positions of the others valid.
		typedef std::list<RenderablePtr, Detail::GroupNodeAllocator<RenderablePtr>> ChildContainer;
		typedef std::recursive_mutex Mutex;

		/// An empty (not complete) state, the identity transform and no children.
		Group();
		/// A new state copied from the other's, the same transform and the same child pointers in
		/// the same order; a mutex of its own.
		Group( const Group &other );
		~Group() override;

		/// Groups come by the thousand from every worker of a deferred build: from a pool.
		static void *operator new( std::size_t size );
		static void operator delete( void *p ) noexcept;

		void setTransform( const Imath::M44f &matrix );
		const Imath::M44f &getTransform() const;

		/// The group's own state, not what it inherits. Null only when a caller set null; a null
		/// state draws like an empty one.
		State *getState();
		const State *getState() const;
		void setState( StatePtr state );

		/// Appends at the end.
		void addChild( RenderablePtr child );
		/// Removes every occurrence of the child; a pointer that is not a child changes nothing.
		/// In a group of many children its time grows with the entries removed, not with the list.
		void removeChild( Renderable *child );
		void clearChildren();
		const ChildContainer &children() const;

		/// Recursive, so that a walk holding a parent's lock may take it again to change the parent.
		Mutex &mutex() const;

		/// Applies the transform and the state over the current state, draws the children in order
		/// and undoes both, also when a child throws.
		void render( State *currentState ) const override;
		/// The union of the children's bounds, transformed by the group's transform.
		Imath::Box3f bound() const override;

	private :

		friend struct Detail::GroupChanges;
		friend struct Detail::GroupRelease;

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Group )

} // namespace VorcelGL

#endif // VORCELGL_GROUP_H
