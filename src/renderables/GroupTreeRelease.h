#ifndef VORCELGL_GROUPTREERELEASE_H
#define VORCELGL_GROUPTREERELEASE_H

#include "VorcelGL/Group.h"

#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// Drops the caller's reference to a group. When that is the last one, the groups below it that
/// nobody else holds are taken apart on the task scheduler's threads, so that a large scene goes
/// in a fraction of the time one thread takes. Plain groups, their states and the components of
/// plain values are freed there. So are references to whatever else they held (other renderables,
/// other kinds of component, user attributes, groups and states held elsewhere too), whose
/// release may free GL objects, as long as they are not the last: those freed nothing. The last
/// references are released on the calling thread, as they would be without this, and groups held
/// elsewhere too, such as instances, are left whole to their last holder.
/// Trees built on one thread are released on one thread: their memory came from that thread's
/// heap, and freeing it from many threads at once only makes them queue for it.
void releaseGroupTree( GroupPtr group );

/// Tells `releaseGroupTree` that groups below the root were made on several threads, so that
/// releasing them on several threads pays.
void markBuiltOnSeveralThreads( const Group *root );

/// What the release of a tree takes from a group's insides directly: the public operations count
/// every reference they copy and note every change, which the release of a group that only it
/// holds does not need. The prefetches come in an order, each reading what the one before asked
/// for, so that a walk can ask for the groups it reaches next a few steps ahead.
struct GroupRelease
{
	/// Asks for the group's members; the group itself has been read.
	static void prefetchMembers( const Group *group );
	/// Asks for the state and the first node of the child list.
	static void prefetchContents( const Group *group );
	/// Asks for the state's insides and for every child.
	static void prefetchChildren( const Group *group );
	/// Empties a group that only the caller holds: the reference to its state moves to `state`
	/// (null before), those to its children to the end of `children`, in order. Throws only before
	/// anything has moved.
	static void takeApart( Group *group, StatePtr &state, std::vector<RenderablePtr> &children );
};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GROUPTREERELEASE_H
