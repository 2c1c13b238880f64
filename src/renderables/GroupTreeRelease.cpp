#include "GroupTreeRelease.h"

#include "tbb/task_arena.h"
#include "tbb/task_group.h"

#include "boost/container/small_vector.hpp"

#include <atomic>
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

/// Whether the group has at least `count` plain groups among its children.
bool hasGroupChildren( const Group *group, int count = 1 )
{
	for( const auto &child : group->children() )
	{
		if( isPlainGroup( child.get() ) && !--count )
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

class TreeRelease
{

	public :

		/// What a task left to the calling thread.
		struct Kept
		{
			std::vector<Vorcel::ConstRefCountedPtr> objects;
			// Apart from the others, so that the few components that thousands of states share
			// are found among the last ones kept and kept once.
			std::vector<Vorcel::ConstRefCountedPtr> stateObjects;
		};

		TreeRelease()
			:	m_finished( 0 )
		{
		}

		/// Empties a group that only the caller holds, keeping what it held for the calling thread
		/// to release, and queues the groups below it that nothing else holds.
		void takeApart( Group *group, Kept &kept )
		{
			// The state goes here, but for what may free GL objects.
			StatePtr state = group->getState();
			group->setState( nullptr );
			Detail::releaseOffTheGLThread( state, kept.stateObjects );
			boost::container::small_vector<RenderablePtr, 8> children( group->children().begin(), group->children().end() );
			group->clearChildren();

			for( RenderablePtr &child : children )
			{
				// Counted after the group let its children go: one reference is ours alone.
				if( !isPlainGroup( child.get() ) || child->refCount() != 1 )
				{
					kept.objects.push_back( std::move( child ) );
					continue;
				}
				Group *childGroup = static_cast<Group *>( child.get() );
				if( hasGroupChildren( childGroup, 2 ) )
				{
					m_tasks.run( Handover( *this, GroupPtr( static_cast<Group *>( child.detach() ), false ) ) );
				}
				else
				{
					// A group over one group, or over none, costs less to empty here than to hand
					// over: a task of its own would do little but keep what it kept apart.
					takeApart( childGroup, kept );
					child = nullptr;
				}
			}
		}

		void run( GroupPtr root )
		{
			releaseArena().execute( [this, &root] {
				try
				{
					m_tasks.run( Handover( *this, std::move( root ) ) );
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
			std::vector<Kept> kept;
			{
				std::lock_guard<std::mutex> lock( m_keptMutex );
				kept.swap( m_kept );
			}
		}

	private :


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
					Kept kept;
					kept.objects.push_back( Vorcel::ConstRefCountedPtr( left, false ) );
					release.hand( std::move( kept ) );
				}
			}

			void operator()() const
			{
				GroupPtr owned( group.exchange( nullptr, std::memory_order_acq_rel ), false );
				if( owned )
				{
					Kept kept;
					release.takeApart( owned.get(), kept );
					// Emptied, the group itself is freed here.
					owned = nullptr;
					release.hand( std::move( kept ) );
				}
				release.m_finished.fetch_add( 1, std::memory_order_release );
			}

			TreeRelease &release;
			mutable std::atomic<Group *> group;
		};

		/// Once per task: no storage of the scheduler's own, which passes its memory between threads
		/// where ThreadSanitizer cannot see it.
		void hand( Kept &&kept )
		{
			std::lock_guard<std::mutex> lock( m_keptMutex );
			m_kept.push_back( std::move( kept ) );
		}

		tbb::task_group m_tasks;
		std::mutex m_keptMutex;
		std::vector<Kept> m_kept;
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
