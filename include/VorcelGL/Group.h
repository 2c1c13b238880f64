#ifndef VORCELGL_GROUP_H
#define VORCELGL_GROUP_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypeIds.h"

#include "Imath/ImathMatrix.h"

#include <list>
#include <memory>
#include <mutex>

namespace VorcelGL
{

namespace Detail
{
struct GroupChanges;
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
		typedef std::list<RenderablePtr> ChildContainer;
		typedef std::recursive_mutex Mutex;

		/// An empty (not complete) state, the identity transform and no children.
		Group();
		/// A new state copied from the other's, the same transform and the same child pointers in
		/// the same order; a mutex of its own.
		Group( const Group &other );
		~Group() override;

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

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Group )

} // namespace VorcelGL

#endif // VORCELGL_GROUP_H
