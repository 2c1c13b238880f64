#include "VorcelGL/Group.h"

#include "GroupChanges.h"
#include "GroupTreeRelease.h"

#include "../shading/DeferredGLState.h"
#include "../shading/Pooled.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/BoxPrimitive.h"
#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/DiskPrimitive.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/SpherePrimitive.h"

#include "Imath/ImathBoxAlgo.h"

#include "boost/noncopyable.hpp"

#include <atomic>
#include <iterator>
#include <optional>
#include <typeinfo>
#include <unordered_map>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Group )

namespace
{

/// Levels of the model-view stack that groups leave to what they draw: text pushes two of its
/// own, and a host's primitive or procedural may push a few more.
const GLint g_levelsLeftToLeaves = 4;

// The classes below are compared by the address of their type information, which the library
// holds once for each of its classes: type_info's own comparison falls back to comparing names for
// every class that differs, a call per child and leaf. An address that differs where names would
// not, were the information ever duplicated, only sends a renderable down the slower path that
// suits any renderable.

/// True for a group of this class itself, whose members the walk may fetch ahead of drawing it.
bool isPlainGroup( const Renderable *renderable )
{
	return &typeid( *renderable ) == &typeid( Group );
}

/// Whether a renderable's drawing goes through a scene's deferred GL state: a group or one of the
/// library's own primitive classes. Exact classes only: a host's subclass may issue GL of its own
/// anywhere, so it is drawn as a host's renderable.
bool drawsThroughDeferral( const Renderable &renderable )
{
	const std::type_info *type = &typeid( renderable );
	return
		type == &typeid( Group ) || type == &typeid( MeshPrimitive ) || type == &typeid( SpherePrimitive ) ||
		type == &typeid( DiskPrimitive ) || type == &typeid( QuadPrimitive ) || type == &typeid( BoxPrimitive ) ||
		type == &typeid( PointsPrimitive ) || type == &typeid( CurvesPrimitive )
	;
}

GLint maxModelViewDepth()
{
	// The implementation's, asked once a context answers (groups render on the GL thread only).
	static GLint g_maxDepth = 0;
	if( !g_maxDepth )
	{
		glGetIntegerv( GL_MAX_MODELVIEW_STACK_DEPTH, &g_maxDepth );
	}
	return g_maxDepth;
}

/// From this many children on, a group keeps where each child sits once one is removed, so that
/// removing every child one by one is not quadratic; below it a scan of the list costs less.
const size_t g_positionsFrom = 32;

std::atomic<uint64_t> g_watchedChanges( 0 );
/// True while a group may push the model-view matrix: GL's stack has a few dozen levels at the
/// least, fewer than a scene may nest groups. Inside a scene the depth is counted; elsewhere it is
/// asked at every push.
bool modelViewStackHasRoom( Detail::DeferredGLState *deferred )
{
	GLint depth = 0;
	if( deferred )
	{
		depth = deferred->modelViewDepth();
	}
	else
	{
		glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depth );
	}
	return depth + g_levelsLeftToLeaves < maxModelViewDepth();
}

/// Counts a push of the model-view stack in a scene's deferred state for the length of a scope.
class CountedPush : boost::noncopyable
{

	public :

		explicit CountedPush( Detail::DeferredGLState *deferred )
			:	m_depth( deferred ? &deferred->modelViewDepth() : nullptr )
		{
			if( m_depth )
			{
				++*m_depth;
			}
		}

		~CountedPush()
		{
			if( m_depth )
			{
				--*m_depth;
			}
		}

	private :

		GLint *m_depth;

};

/// A group's transform kept in a scene's deferred state for the length of a scope, on a level of
/// its own wherever GL's stack would have had room for one.
class KeptTransform : boost::noncopyable
{

	public :

		KeptTransform( Detail::DeferredGLState &deferred, const Imath::M44f &transform )
			:	m_deferred( deferred ), m_pushed( modelViewStackHasRoom( &deferred ) )
		{
			m_deferred.pushMatrix( transform.getValue(), m_pushed );
			m_deferred.modelViewDepth() += m_pushed;
		}

		~KeptTransform()
		{
			m_deferred.modelViewDepth() -= m_pushed;
			m_deferred.popMatrix();
		}

	private :

		Detail::DeferredGLState &m_deferred;
		const bool m_pushed;

};

/// What a group without a state applies: nothing.
const State &emptyState()
{
	static const StatePtr g_empty = new State( false );
	return *g_empty;
}

} // namespace

struct Group::MemberData : Detail::Pooled
{
	StatePtr state;
	Imath::M44f transform;
	ChildContainer children;
	mutable Mutex mutex;

	/// Every entry of `children` under its child. Made at the first removal from a group of many
	/// children, kept up to date from then on, dropped when the children are cleared.
	typedef std::unordered_multimap<const Renderable *, ChildContainer::iterator> Positions;
	std::unique_ptr<Positions> positions;
	std::atomic<int> watchers{ 0 };

	void changed()
	{
		if( watchers.load( std::memory_order_relaxed ) )
		{
			g_watchedChanges.fetch_add( 1, std::memory_order_relaxed );
		}
	}
};

Group::Group()
	:	m_data( new MemberData )
{
	m_data->state = new State( false );
}

Group::Group( const Group &other )
	:	Renderable(), m_data( new MemberData )
{
	// A copy of a null state is an empty one: both apply nothing.
	m_data->state = other.m_data->state ? new State( *other.m_data->state ) : new State( false );
	m_data->transform = other.m_data->transform;
	m_data->children = other.m_data->children;
}

Group::~Group()
{
}

void *Group::operator new( std::size_t size )
{
	return Detail::pooledAllocate( size );
}

void Group::operator delete( void *p ) noexcept
{
	Detail::pooledRelease( p );
}

void *Detail::allocateGroupNode( std::size_t size )
{
	return pooledAllocate( size );
}

void Detail::releaseGroupNode( void *p ) noexcept
{
	pooledRelease( p );
}

void Group::setTransform( const Imath::M44f &matrix )
{
	m_data->transform = matrix;
}

const Imath::M44f &Group::getTransform() const
{
	return m_data->transform;
}

State *Group::getState()
{
	// The state may be changed through what is returned.
	m_data->changed();
	return m_data->state.get();
}

const State *Group::getState() const
{
	return m_data->state.get();
}

void Group::setState( StatePtr state )
{
	m_data->state = state;
	m_data->changed();
}

void Group::addChild( RenderablePtr child )
{
	ChildContainer &children = m_data->children;
	children.push_back( child );
	if( m_data->positions )
	{
		m_data->positions->emplace( children.back().get(), std::prev( children.end() ) );
	}
	m_data->changed();
}

void Group::removeChild( Renderable *child )
{
	ChildContainer &children = m_data->children;
	if( !m_data->positions && children.size() >= g_positionsFrom )
	{
		m_data->positions.reset( new MemberData::Positions( children.size() ) );
		for( auto it = children.begin(); it != children.end(); ++it )
		{
			m_data->positions->emplace( it->get(), it );
		}
	}

	if( m_data->positions )
	{
		const auto range = m_data->positions->equal_range( child );
		for( auto it = range.first; it != range.second; ++it )
		{
			children.erase( it->second );
		}
		m_data->positions->erase( range.first, range.second );
	}
	else
	{
		children.remove_if( [child]( const RenderablePtr &c ) { return c.get() == child; } );
	}
	m_data->changed();
}

void Group::clearChildren()
{
	m_data->children.clear();
	m_data->positions.reset();
	m_data->changed();
}

const Group::ChildContainer &Group::children() const
{
	return m_data->children;
}

Group::Mutex &Group::mutex() const
{
	return m_data->mutex;
}

void Group::render( State *currentState ) const
{
	// Exact comparison: only a true identity may skip the matrix work (a NaN differs). Inside a
	// scene the transform is kept with the scene's deferred state, which loads each draw's matrix.
	// Elsewhere the matrix the group began with goes on GL's matrix stack while that has room, and
	// into the scope beyond.
	Detail::DeferredGLState *deferred = Detail::DeferredGLState::active();
	std::optional<Detail::ScopedModelViewMatrix> modelView;
	std::optional<CountedPush> countedPush;
	std::optional<KeptTransform> keptTransform;
	const bool transformed = m_data->transform != Imath::M44f();
	if( transformed && deferred && deferred->keepsMatrices() )
	{
		keptTransform.emplace( *deferred, m_data->transform );
	}
	else if( transformed )
	{
		if( modelViewStackHasRoom( deferred ) )
		{
			modelView.emplace( Detail::ScopedModelViewMatrix::MatrixStack );
			countedPush.emplace( deferred );
		}
		else
		{
			modelView.emplace( Detail::ScopedModelViewMatrix::Copy );
		}
		glMultMatrixf( m_data->transform.getValue() );
	}

	// Bound even for a group without children; a caller may have set a null state, which changes
	// nothing, like an empty one.
	const State &state = m_data->state ? *m_data->state : emptyState();
	State::ScopedBinding binding( state, *currentState );

	// Groups, their member data, states and components lie all over the heap, and drawing a leaf
	// is short: the children ahead are asked for early, a level deeper the nearer they come, each
	// level read from the one asked for a child before.
	const ChildContainer &children = m_data->children;
	const ChildContainer::const_iterator end = children.end();
	// The children one to `depth` places ahead, in a ring that moves on by an index rather than by
	// shifting its entries.
	const size_t depth = 6;
	const size_t ringSize = 8;
	ChildContainer::const_iterator ring[ringSize];
	size_t first = 0;
	auto ahead = [&ring, &first]( size_t k ) -> ChildContainer::const_iterator & { return ring[( first + k ) & ( ringSize - 1 )]; };
	ChildContainer::const_iterator it = children.begin();
	ahead( 0 ) = it != end ? std::next( it ) : end;
	for( size_t k = 1; k < depth; ++k )
	{
		ahead( k ) = ahead( k - 1 ) != end ? std::next( ahead( k - 1 ) ) : end;
	}

	// Moved on to the child ahead, whose place was read before the drawing: a leaf's drawing
	// sweeps the caches, and reading the list node again would wait on the memory.
	for( ; it != end; it = ahead( 0 ), ++first, ahead( depth - 1 ) = ahead( depth - 2 ) != end ? std::next( ahead( depth - 2 ) ) : end )
	{
		if( ahead( 5 ) != end )
		{
			__builtin_prefetch( &*ahead( 5 ) );
		}
		if( ahead( 4 ) != end )
		{
			__builtin_prefetch( ahead( 4 )->get() );
		}
		if( ahead( 3 ) != end && isPlainGroup( ahead( 3 )->get() ) )
		{
			const MemberData *data = static_cast<const Group *>( ahead( 3 )->get() )->m_data.get();
			__builtin_prefetch( data );
			__builtin_prefetch( reinterpret_cast<const char *>( data ) + 64 );
		}
		if( ahead( 2 ) != end && isPlainGroup( ahead( 2 )->get() ) )
		{
			const MemberData *data = static_cast<const Group *>( ahead( 2 )->get() )->m_data.get();
			__builtin_prefetch( data->state.get() );
			if( !data->children.empty() )
			{
				__builtin_prefetch( &data->children.front() );
			}
		}
		if( ahead( 1 ) != end && isPlainGroup( ahead( 1 )->get() ) )
		{
			if( const State *state = static_cast<const Group *>( ahead( 1 )->get() )->m_data->state.get() )
			{
				Detail::prefetchState( *state, false );
			}
		}
		if( ahead( 0 ) != end && isPlainGroup( ahead( 0 )->get() ) )
		{
			if( const State *state = static_cast<const Group *>( ahead( 0 )->get() )->m_data->state.get() )
			{
				Detail::prefetchState( *state, true );
			}
		}

		const Renderable &child = **it;
		// A host's own renderable sees GL as it would outside a scene.
		if( deferred && !drawsThroughDeferral( child ) )
		{
			deferred->renderForeign( [&] { child.render( currentState ); } );
		}
		else
		{
			child.render( currentState );
		}
	}
}

void Detail::GroupChanges::watch( Group *group )
{
	group->m_data->watchers.fetch_add( 1, std::memory_order_relaxed );
}

void Detail::GroupChanges::unwatch( Group *group )
{
	group->m_data->watchers.fetch_sub( 1, std::memory_order_relaxed );
}

uint64_t Detail::GroupChanges::count()
{
	return g_watchedChanges.load( std::memory_order_relaxed );
}

void Detail::GroupRelease::prefetchMembers( const Group *group )
{
	// The state leads the members and the child list follows the transform: two lines.
	const char *data = reinterpret_cast<const char *>( group->m_data.get() );
	__builtin_prefetch( data, 1 );
	__builtin_prefetch( data + 64, 1 );
}

void Detail::GroupRelease::prefetchContents( const Group *group )
{
	const Group::MemberData &data = *group->m_data;
	__builtin_prefetch( data.state.get(), 1 );
	if( !data.children.empty() )
	{
		__builtin_prefetch( &data.children.front(), 1 );
	}
}

void Detail::GroupRelease::prefetchChildren( const Group *group )
{
	const Group::MemberData &data = *group->m_data;
	if( data.state )
	{
		prefetchState( *data.state, false );
		prefetchForRelease( data.state.get() );
	}
	prefetchForRelease( group );
	prefetchForRelease( &data );
	for( const RenderablePtr &child : data.children )
	{
		// The node's own block; the child is the next group's or its holder's to free.
		prefetchForRelease( &child );
		__builtin_prefetch( child.get(), 1 );
	}
}

void Detail::GroupRelease::takeApart( Group *group, StatePtr &state, std::vector<RenderablePtr> &children )
{
	Group::MemberData &data = *group->m_data;
	children.reserve( children.size() + data.children.size() );
	state.swap( data.state );
	for( RenderablePtr &child : data.children )
	{
		children.emplace_back( child.detach(), false );
	}
	// The nodes hold nothing now: freed without a look at the children.
	data.children.clear();
	data.positions.reset();
	data.changed();
}

Imath::Box3f Group::bound() const
{
	Imath::Box3f result;
	for( const RenderablePtr &child : m_data->children )
	{
		result.extendBy( child->bound() );
	}
	// Empty and infinite boxes come back unchanged.
	return Imath::transform( result, m_data->transform );
}
