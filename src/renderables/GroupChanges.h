#ifndef VORCELGL_GROUPCHANGES_H
#define VORCELGL_GROUPCHANGES_H

#include "VorcelGL/Group.h"

#include <cstdint>

namespace VorcelGL
{

namespace Detail
{

/// Tells whoever keeps facts about a tree of groups whether any group it relies on has changed
/// since: its children added, removed or cleared, its state replaced or asked for in the form
/// that may change it. Only watched groups count their changes, so that building a scene pays no
/// more than a test of a flag per change.
struct GroupChanges
{
	/// Each watch is ended by one unwatch; a group may be watched by several watchers at once.
	static void watch( Group *group );
	static void unwatch( Group *group );
	/// Changes to watched groups so far, made on any thread; one per change, counted for every
	/// watcher alike.
	static uint64_t count();
};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GROUPCHANGES_H
