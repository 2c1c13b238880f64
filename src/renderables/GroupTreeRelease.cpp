#include "GroupTreeRelease.h"

#include "../shading/Pooled.h"

#include "tbb/task_arena.h"
#include "tbb/task_group.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <typeinfo>
#include <unordered_set>
#include <vector>

using namespace VorcelGL;

namespace
{

/// Only groups of this class itself are taken apart: a class derived from it may free GL objects
/// of its own when it goes.
bool isPlainGroup( const Renderable *renderable )
{
	// By the address of the class's type information, which the library holds once: a class that
	// did not tell its own type id still counts as another.
	return &typeid( *renderable ) == &typeid( Group );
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

/// How far ahead of the group it takes apart a walk asks for what it reads of the groups it
/// reaches next: a group's members when it is found, then its state and child list, then what those
/// point to, each step reading what the step before asked for, so that the memory arrives while the
/// walk does other work rather than one wait after another. On a deferred build's tree of thousands
/// of groups, asking further ahead measured slower.
const size_t g_contentsAhead = 3;
const size_t g_childrenAhead = 1;

/// Counts down the references a task takes out of what it takes apart: each object once for as many
/// references to it as came close together, so that the few objects thousands of states share are
/// counted down once in many times rather than once per state by every thread. A reference waits in
/// a slot chosen by its object's address until another object needs the slot, and the object is
/// asked for when it comes: by the time it goes, its memory has arrived.
class Countdown
{

	public :

		/// With `last`, objects are never freed here: the reference that would be the last is given
		/// to it. Without, they are freed here.
		explicit Countdown( std::vector<Vorcel::ConstRefCountedPtr> *last )
			:	m_last( last )
		{
			for( Slot &slot : m_slots )
			{
				slot = Slot{ nullptr, 0 };
			}
		}

		~Countdown()
		{
			try
			{
				flush();
			}
			catch( ... )
			{
				// Out of memory only: what is left waiting is not released.
			}
		}

		/// Takes over a reference. Throws only when the releasing thread's share cannot grow.
		void add( const Vorcel::RefCounted *object )
		{
			// Fibonacci hashing of the address: objects of one size lie at steps of it.
			Slot &slot = m_slots[( reinterpret_cast<std::uintptr_t>( object ) * std::uintptr_t( 0x9E3779B97F4A7C15ull ) ) >> ( 64 - g_slotBits )];
			if( slot.object == object )
			{
				++slot.count;
				return;
			}
			if( slot.object )
			{
				release( slot );
			}
			Detail::prefetchForRelease( object );
			slot = Slot{ object, 1 };
		}

		void add( Vorcel::ConstRefCountedPtr &reference )
		{
			add( reference.detach() );
		}

		/// Counts down everything waiting.
		void flush()
		{
			for( Slot &slot : m_slots )
			{
				if( slot.object )
				{
					const Slot waiting = slot;
					slot = Slot{ nullptr, 0 };
					release( waiting );
				}
			}
		}

	private :

		struct Slot
		{
			const Vorcel::RefCounted *object;
			int count;
		};

		void release( const Slot &slot )
		{
			if( !m_last )
			{
				slot.object->removeRefs( slot.count );
			}
			// Not the last: someone else frees it later, wherever that is.
			else if( !slot.object->removeRefsUnlessLast( slot.count ) )
			{
				// Should the vector fail to grow, the reference is left unreleased rather than freed
				// on the wrong thread.
				m_last->emplace_back( slot.object, false );
			}
		}

		static const int g_slotBits = 5;
		Slot m_slots[1 << g_slotBits];
		std::vector<Vorcel::ConstRefCountedPtr> *m_last;

};

/// What a task takes out of the groups it takes apart.
struct Held
{
	Held()
		:	gl( &last ), plain( nullptr )
	{
	}

	/// The last references to what may hold GL objects, for the releasing thread. Declared first,
	/// so that it outlives the countdown that fills it.
	std::vector<Vorcel::ConstRefCountedPtr> last;
	/// References to what may hold GL objects, or may be released last by another holder.
	Countdown gl;
	/// References to components of plain values, which may go on any thread.
	Countdown plain;
};

/// A task hands half of the groups it has yet to reach to a new task while fewer than this many
/// handed-over tasks wait for a thread: enough that a thread that comes free finds one at once.
const int g_waitingAtMost = 2;
/// It looks at that every so many groups, and only while it has this many left: a handover costs
/// the scheduler's work and a few atomics that every thread shares.
const size_t g_handOverEvery = 4;
const size_t g_handOverFrom = 4;

/// Groups waiting to be taken apart, in the order they were found. Taken from the front, so that
/// the groups a walk reaches next are known far enough ahead to be asked for early, and so that
/// the half handed to another task is the half nearest the top: the larger.
class GroupQueue
{

	public :

		bool empty() const
		{
			return m_front == m_groups.size();
		}

		size_t size() const
		{
			return m_groups.size() - m_front;
		}

		/// The group `i` places behind the front, or null.
		const Group *ahead( size_t i ) const
		{
			return m_front + i < m_groups.size() ? m_groups[m_front + i].get() : nullptr;
		}

		GroupPtr pop()
		{
			GroupPtr result = std::move( m_groups[m_front++] );
			if( m_front == m_groups.size() )
			{
				m_groups.clear();
				m_front = 0;
			}
			return result;
		}

		/// Room for `n` more, so that pushing them cannot throw.
		void reserve( size_t n )
		{
			if( m_groups.size() + n > m_groups.capacity() && m_front >= m_groups.size() / 2 )
			{
				m_groups.erase( m_groups.begin(), m_groups.begin() + m_front );
				m_front = 0;
			}
			if( m_groups.size() + n > m_groups.capacity() )
			{
				m_groups.reserve( std::max( 2 * m_groups.capacity(), m_groups.size() + n ) );
			}
		}

		void push( GroupPtr group )
		{
			m_groups.push_back( std::move( group ) );
		}

		/// The front half, to hand over.
		std::vector<GroupPtr> takeFrontHalf()
		{
			const size_t n = size() / 2;
			std::vector<GroupPtr> result;
			result.reserve( n );
			for( size_t i = 0; i < n; ++i )
			{
				result.push_back( std::move( m_groups[m_front + i] ) );
			}
			m_front += n;
			return result;
		}

		/// What is left, to go whole.
		std::vector<GroupPtr> takeAll()
		{
			std::vector<GroupPtr> result( std::make_move_iterator( m_groups.begin() + m_front ), std::make_move_iterator( m_groups.end() ) );
			m_groups.clear();
			m_front = 0;
			return result;
		}

	private :

		std::vector<GroupPtr> m_groups;
		size_t m_front = 0;

};

class TreeRelease
{

	public :

		TreeRelease()
			:	m_finished( 0 ), m_waiting( 0 )
		{
		}

		void run( GroupPtr root )
		{
			releaseArena().execute( [this, &root] {
				std::vector<GroupPtr> groups;
				try
				{
					groups.push_back( std::move( root ) );
					queue( std::move( groups ) );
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

		void queue( std::vector<GroupPtr> groups )
		{
			m_waiting.value.fetch_add( 1, std::memory_order_relaxed );
			m_tasks.run( Handover( *this, std::move( groups ) ) );
		}

		/// Whether a thread that comes free may find no task: then this one hands over half of what
		/// it has left. One handover at a time is decided, so that threads that look at once do not
		/// all hand over.
		bool handOver()
		{
			int waiting = m_waiting.value.load( std::memory_order_relaxed );
			return waiting < g_waitingAtMost && m_waiting.value.compare_exchange_strong( waiting, waiting + 1, std::memory_order_relaxed );
		}

		/// Takes apart the groups given and those below them that nothing else holds. Each group's
		/// state goes here, but for what may free GL objects; so does every child that is a plain
		/// group held only by its parent, which joins the queue.
		void takeApartBelow( std::vector<GroupPtr> groups )
		{
			Held held;
			GroupQueue pending;
			std::vector<RenderablePtr> children;
			// What a state lets go of, kept apart by where it may go.
			std::vector<Vorcel::ConstRefCountedPtr> stateGL;
			std::vector<Vorcel::ConstRefCountedPtr> statePlain;
			pending.reserve( groups.size() );
			for( GroupPtr &group : groups )
			{
				Detail::GroupRelease::prefetchMembers( group.get() );
				pending.push( std::move( group ) );
			}
			groups.clear();

			try
			{
				size_t taken = 0;
				while( !pending.empty() )
				{
					if( ++taken % g_handOverEvery == 0 && pending.size() >= g_handOverFrom && handOver() )
					{
						// Counted as waiting already.
						m_tasks.run( Handover( *this, pending.takeFrontHalf() ) );
					}

					if( const Group *g = pending.ahead( g_contentsAhead ) )
					{
						Detail::GroupRelease::prefetchContents( g );
					}
					if( const Group *g = pending.ahead( g_childrenAhead ) )
					{
						Detail::GroupRelease::prefetchChildren( g );
					}

					GroupPtr next = pending.pop();
					StatePtr state;
					Detail::GroupRelease::takeApart( next.get(), state, children );
					// Emptied, and ours alone: freed here without counting.
					delete next.detach();
					Detail::releaseOffTheGLThread( state, stateGL, &statePlain );
					for( Vorcel::ConstRefCountedPtr &reference : stateGL )
					{
						held.gl.add( reference );
					}
					stateGL.clear();
					for( Vorcel::ConstRefCountedPtr &reference : statePlain )
					{
						held.plain.add( reference );
					}
					statePlain.clear();

					pending.reserve( children.size() );
					for( RenderablePtr &child : children )
					{
						// Counted after the parent let its children go: one reference is ours alone.
						if( !isPlainGroup( child.get() ) || !child->isLastRef() )
						{
							held.gl.add( child.detach() );
							continue;
						}
						Group *childGroup = static_cast<Group *>( child.detach() );
						Detail::GroupRelease::prefetchMembers( childGroup );
						pending.push( GroupPtr( childGroup, false ) );
					}
					children.clear();
				}
				held.plain.flush();
				held.gl.flush();
			}
			catch( ... )
			{
				// Only allocation can fail here: what this task has not taken apart goes whole, to
				// the releasing thread, and what it took out goes as it would have.
				std::vector<Vorcel::ConstRefCountedPtr> &last = held.last;
				for( RenderablePtr &child : children )
				{
					last.emplace_back( std::move( child ) );
				}
				for( GroupPtr &group : pending.takeAll() )
				{
					last.emplace_back( std::move( group ) );
				}
				std::move( stateGL.begin(), stateGL.end(), std::back_inserter( last ) );
				std::move( statePlain.begin(), statePlain.end(), std::back_inserter( last ) );
				held.plain.flush();
				held.gl.flush();
			}
			if( !held.last.empty() )
			{
				hand( held.last );
			}
		}

		/// Takes groups apart on whichever thread the scheduler picks. The scheduler passes its
		/// tasks between threads inside a library that ThreadSanitizer does not see, so the groups
		/// travel through an atomic, whose release and acquire order what the thread that queued
		/// them wrote before the one that runs the task reads it.
		struct Handover
		{
			// Left uninitialised and stored: an initialisation is a plain write, which the thread
			// that runs the task would race with, and only a store releases what came before it.
			Handover( TreeRelease &release, std::vector<GroupPtr> groups )
				:	release( release )
			{
				this->groups.store( new std::vector<GroupPtr>( std::move( groups ) ), std::memory_order_release );
			}

			// The scheduler copies the task it is given, and the copy takes the groups over.
			Handover( const Handover &other )
				:	release( other.release )
			{
				groups.store( other.groups.exchange( nullptr, std::memory_order_acq_rel ), std::memory_order_release );
			}

			~Handover()
			{
				// A task the scheduler dropped unrun: its groups go whole, on the calling thread.
				if( std::vector<GroupPtr> *left = groups.exchange( nullptr, std::memory_order_acq_rel ) )
				{
					std::unique_ptr<std::vector<GroupPtr>> owned( left );
					std::vector<Vorcel::ConstRefCountedPtr> last( std::make_move_iterator( owned->begin() ), std::make_move_iterator( owned->end() ) );
					release.hand( last );
				}
			}

			void operator()() const
			{
				// Taken first: everything the thread that queued the task wrote, the release's own
				// members included, comes before what follows.
				std::unique_ptr<std::vector<GroupPtr>> owned( groups.exchange( nullptr, std::memory_order_acq_rel ) );
				release.m_waiting.value.fetch_sub( 1, std::memory_order_relaxed );
				if( owned )
				{
					release.takeApartBelow( std::move( *owned ) );
				}
				release.m_finished.fetch_add( 1, std::memory_order_release );
			}

			TreeRelease &release;
			mutable std::atomic<std::vector<GroupPtr> *> groups;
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
		std::atomic<int> m_finished;
		// Tasks handed over and not yet started. Alone on its line: every task reads it often,
		// and a line that other threads write would be fetched again at every read.
		struct alignas( 64 ) Waiting
		{
			Waiting( int value ) : value( value ) {}
			std::atomic<int> value;
			char padding[64 - sizeof( std::atomic<int> )];
		} m_waiting;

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
	if( !group->isLastRef() || !isPlainGroup( group.get() ) || !hasGroupChildren( group.get() ) )
	{
		return;
	}
	TreeRelease release;
	release.run( std::move( group ) );
}
