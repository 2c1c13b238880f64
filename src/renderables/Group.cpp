#include "VorcelGL/Group.h"

#include "GroupChanges.h"

#include "../resources/GLScopes.h"

#include "VorcelGL/GL.h"

#include "Imath/ImathBoxAlgo.h"

#include <atomic>
#include <iterator>
#include <optional>
#include <unordered_map>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Group )

namespace
{

/// Levels of the model-view stack that groups leave to what they draw: text pushes two of its
/// own, and a host's primitive or procedural may push a few more.
const GLint g_levelsLeftToLeaves = 4;

/// True while a group may push the model-view matrix: GL's stack has a few dozen levels at the
/// least, fewer than a scene may nest groups.
bool modelViewStackHasRoom()
{
	// The stack's size is the implementation's, asked once a context answers (groups render on
	// the GL thread only); its depth is asked at every push.
	static GLint g_maxDepth = 0;
	if( !g_maxDepth )
	{
		glGetIntegerv( GL_MAX_MODELVIEW_STACK_DEPTH, &g_maxDepth );
	}
	GLint depth = 0;
	glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depth );
	return depth + g_levelsLeftToLeaves < g_maxDepth;
}

/// From this many children on, a group keeps where each child sits once one is removed, so that
/// removing every child one by one is not quadratic; below it a scan of the list costs less.
const size_t g_positionsFrom = 32;

std::atomic<uint64_t> g_watchedChanges( 0 );

/// What a group without a state applies: nothing.
const State &emptyState()
{
	static const StatePtr g_empty = new State( false );
	return *g_empty;
}

} // namespace

struct Group::MemberData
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
	// Exact comparison: only a true identity may skip the matrix work (a NaN differs). The matrix
	// the group began with goes on GL's matrix stack while that has room, and into the scope beyond.
	std::optional<Detail::ScopedModelViewMatrix> modelView;
	if( m_data->transform != Imath::M44f() )
	{
		modelView.emplace( modelViewStackHasRoom() ? Detail::ScopedModelViewMatrix::MatrixStack : Detail::ScopedModelViewMatrix::Copy );
		glMultMatrixf( m_data->transform.getValue() );
	}

	// Bound even for a group without children; a caller may have set a null state, which changes
	// nothing, like an empty one.
	const State &state = m_data->state ? *m_data->state : emptyState();
	State::ScopedBinding binding( state, *currentState );

	for( const RenderablePtr &child : m_data->children )
	{
		child->render( currentState );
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
