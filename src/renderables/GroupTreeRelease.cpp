#include "GroupTreeRelease.h"

#include "tbb/task_arena.h"
#include "tbb/task_group.h"

#include "boost/container/small_vector.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <exception>
#include <vector>

using namespace VorcelGL;

namespace
{

/// Only groups of this class itself are taken apart: a class derived from it may free GL objects
/// of its own when it goes.
bool isPlainGroup( const Renderable *renderable )
{
	return renderable->typeId() == Group::staticTypeId();
}

/// Whether the group has a plain group among its children.
bool hasGroupChildren( const Group *group )
{
	for( const auto &child : group->children() )
	{
		if( isPlainGroup( child.get() ) )
		{
			return true;
		}
	}
	return false;
}

/// One arena for every release of the process, made once and never destroyed, as the deferred
/// mode keeps one for its expansions: it must outlive every scene, and the scheduler tears its
/// threads down itself at exit.
tbb::task_arena &releaseArena()
{
	static tbb::task_arena *arena = new tbb::task_arena;
	return *arena;
}

/// Releases references a task took out of what it took apart: each object once, with the number of
/// references the task held, so that the few objects thousands of states share are counted down
/// once per task rather than once per state by every thread. The last reference to an object is
/// given to `last`.
template<typename Last>
void releaseEachOnce( std::vector<Vorcel::ConstRefCountedPtr> &held, Last &&last )
{
	std::sort(
		held.begin(), held.end(),
		[]( const Vorcel::ConstRefCountedPtr &a, const Vorcel::ConstRefCountedPtr &b ) { return std::less<const Vorcel::RefCounted *>()( a.get(), b.get() ); }
	);
	for( size_t i = 0; i < held.size(); )
	{
		const Vorcel::RefCounted *object = held[i].get();
		int count = 0;
		for( ; i < held.size() && held[i].get() == object; ++i )
		{
			held[i].detach();
			++count;
		}
		// Not the last: someone else frees it later, wherever that is.
		if( !object->removeRefsUnlessLast( count ) )
		{
			last( Vorcel::ConstRefCountedPtr( object, false ) );
		}
	}
	held.clear();
}

/// What a task took out of the groups it took apart.
struct Held
{
	/// References to what may hold GL objects, or may be released last by another holder.
	std::vector<Vorcel::ConstRefCountedPtr> gl;
	/// References to components of plain values, which may go on any thread.
	std::vector<Vorcel::ConstRefCountedPtr> plain;
};

/// From this many references on, a task lets go of what it holds before it goes on: the objects
/// many states share are still counted down only once in this many, and the sort stays short.
const size_t g_heldAtMost = 256;

/// How many of the groups a task has yet to reach it looks at for one to hand over.
const size_t g_lookedAtMost = 8;

class TreeRelease
{

	public :

		TreeRelease()
			:	m_queued( 0 ), m_queuedAtMost( 0 ), m_finished( 0 )
		{
		}

		void run( GroupPtr root )
		{
			releaseArena().execute( [this, &root] {
				// Enough tasks that every thread finds one while the others run theirs; beyond it
				// a task empties what it finds itself, since every task counts on a few atomics
				// that every thread shares.
				m_queuedAtMost = 2 * tbb::this_task_arena::max_concurrency();
				try
				{
					queue( std::move( root ) );
					m_tasks.wait();
				}
				catch( ... )
				{
					// Only allocation can fail here, and the scene is going: what was not taken
					// apart goes whole, as it would have without this.
					m_tasks.wait();
				}
			} );
			// Everything the tasks did comes before what follows.
			m_finished.load( std::memory_order_acquire );
			// The last references, released here.
			std::vector<Vorcel::ConstRefCountedPtr> last;
			{
				std::lock_guard<std::mutex> lock( m_lastMutex );
				last.swap( m_last );
			}
		}

	private :

		void queue( GroupPtr group )
		{
			m_queued.fetch_add( 1, std::memory_order_relaxed );
			m_tasks.run( Handover( *this, std::move( group ) ) );
		}

		/// A group that only the task holds, and how many children it has.
		struct Pending
		{
			GroupPtr group;
			size_t children;
		};

		/// Empties a group that only the caller holds, putting into `held` the references it held
		/// to what may hold GL objects or has other holders, and the groups below it that nothing
		/// else holds into `pending`.
		static void takeApart( Group *group, Held &held, std::deque<Pending> &pending )
		{
			// The state goes here, but for what may free GL objects.
			StatePtr state = group->getState();
			group->setState( nullptr );
			Detail::releaseOffTheGLThread( state, held.gl, &held.plain );
			boost::container::small_vector<RenderablePtr, 8> children( group->children().begin(), group->children().end() );
			group->clearChildren();

			for( RenderablePtr &child : children )
			{
				// Counted after the group let its children go: one reference is ours alone.
				if( !isPlainGroup( child.get() ) || child->refCount() != 1 )
				{
					held.gl.emplace_back( child.detach(), false );
					continue;
				}
				Group *childGroup = static_cast<Group *>( child.detach() );
				pending.push_back( Pending{ GroupPtr( childGroup, false ), childGroup->children().size() } );
			}
		}

		/// Takes a group and what only it holds apart, depth first. While fewer tasks are queued
		/// than threads can take, the groups nearest the top that it has yet to reach, the largest
		/// parts of what is left, go to tasks of their own: so the threads that finish early find
		/// more, whatever the shape of the tree. A group over one child, or over none, costs less
		/// to empty here than to hand over; the number of its children tells it without a look at
		/// their memory, which would wait on it here and again wherever the task ran.
		void takeApartBelow( GroupPtr group )
		{
			Held held;
			std::vector<Vorcel::ConstRefCountedPtr> last;
			std::deque<Pending> pending;
			pending.push_back( Pending{ std::move( group ), 0 } );
			while( !pending.empty() )
			{
				GroupPtr next = std::move( pending.back().group );
				pending.pop_back();
				takeApart( next.get(), held, pending );
				// Emptied, the group itself is freed here.
				next = nullptr;
				// Only the first few are looked at: the largest parts of what is left come first,
				// and a look at every one of thousands of leaves for every leaf would cost more than
				// the leaves.
				size_t looked = 0;
				for( auto it = pending.begin(); it != pending.end() && looked < g_lookedAtMost && pending.size() > 1 && m_queued.load( std::memory_order_relaxed ) < m_queuedAtMost; ++looked )
				{
					if( it->children >= 2 )
					{
						queue( std::move( it->group ) );
						it = pending.erase( it );
					}
					else
					{
						++it;
					}
				}
				if( held.gl.size() + held.plain.size() >= g_heldAtMost || pending.empty() )
				{
					letGo( held, last );
				}
			}
			if( !last.empty() )
			{
				hand( last );
			}
		}

		static void letGo( Held &held, std::vector<Vorcel::ConstRefCountedPtr> &last )
		{
			releaseEachOnce( held.plain, []( Vorcel::ConstRefCountedPtr ) {} );
			// The last references to what may hold GL objects go to the thread that must free them.
			releaseEachOnce( held.gl, [&last]( Vorcel::ConstRefCountedPtr object ) { last.push_back( std::move( object ) ); } );
		}

		/// Takes one group apart on whichever thread the scheduler picks. The scheduler passes its
		/// tasks between threads inside a library that ThreadSanitizer does not see, so the group
		/// travels through an atomic, whose release and acquire order what the thread that queued
		/// it wrote before the one that runs it reads it.
		struct Handover
		{
			// Left uninitialised and stored: an initialisation is a plain write, which the thread
			// that runs the task would race with, and only a store releases what came before it.
			Handover( TreeRelease &release, GroupPtr group )
				:	release( release )
			{
				this->group.store( group.detach(), std::memory_order_release );
			}

			// The scheduler copies the task it is given, and the copy takes the group over.
			Handover( const Handover &other )
				:	release( other.release )
			{
				group.store( other.group.exchange( nullptr, std::memory_order_acq_rel ), std::memory_order_release );
			}

			~Handover()
			{
				// A task the scheduler dropped unrun: its group goes whole, on the calling thread.
				if( Group *left = group.exchange( nullptr, std::memory_order_acq_rel ) )
				{
					std::vector<Vorcel::ConstRefCountedPtr> last;
					last.emplace_back( left, false );
					release.hand( last );
				}
			}

			void operator()() const
			{
				GroupPtr owned( group.exchange( nullptr, std::memory_order_acq_rel ), false );
				if( owned )
				{
					release.takeApartBelow( std::move( owned ) );
				}
				release.m_queued.fetch_sub( 1, std::memory_order_relaxed );
				release.m_finished.fetch_add( 1, std::memory_order_release );
			}

			TreeRelease &release;
			mutable std::atomic<Group *> group;
		};

		/// Only for what a task could not let go of, which is little: no storage of the
		/// scheduler's own, which passes its memory between threads where ThreadSanitizer cannot
		/// see it.
		void hand( std::vector<Vorcel::ConstRefCountedPtr> &last )
		{
			std::lock_guard<std::mutex> lock( m_lastMutex );
			std::move( last.begin(), last.end(), std::back_inserter( m_last ) );
		}

		tbb::task_group m_tasks;
		std::mutex m_lastMutex;
		std::vector<Vorcel::ConstRefCountedPtr> m_last;
		// Tasks queued and not yet finished, and how many of them there may be.
		std::atomic<int> m_queued;
		int m_queuedAtMost;
		std::atomic<int> m_finished;

};

/// The roots marked, behind their lock. Never destroyed: scenes may go after static destruction.
struct Marks
{
	std::mutex mutex;
	std::unordered_set<const Group *> roots;
};

Marks &marks()
{
	static Marks *g_marks = new Marks;
	return *g_marks;
}

/// Forgets the root whatever becomes of it, so that its address cannot pass the mark on.
bool takeMark( const Group *root )
{
	Marks &m = marks();
	std::lock_guard<std::mutex> lock( m.mutex );
	return m.roots.erase( root ) > 0;
}

} // namespace

void Detail::markBuiltOnSeveralThreads( const Group *root )
{
	Marks &m = marks();
	std::lock_guard<std::mutex> lock( m.mutex );
	m.roots.insert( root );
}

void Detail::releaseGroupTree( GroupPtr group )
{
	if( !group || !takeMark( group.get() ) )
	{
		return;
	}
	if( group->refCount() != 1 || !isPlainGroup( group.get() ) || !hasGroupChildren( group.get() ) )
	{
		return;
	}
	TreeRelease release;
	release.run( std::move( group ) );
}
