#ifndef VORCELGL_GROUPTREERELEASE_H
#define VORCELGL_GROUPTREERELEASE_H

#include "VorcelGL/Group.h"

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

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GROUPTREERELEASE_H
