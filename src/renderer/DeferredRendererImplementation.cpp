#include "DeferredRendererImplementation.h"

#include "../renderables/GroupTreeRelease.h"
#include "../shading/StateValue.h"

#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "tbb/global_control.h"
#include "tbb/task_arena.h"
#include "tbb/task_group.h"

#include "boost/noncopyable.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

using namespace VorcelGL;
using namespace Imath;

//////////////////////////////////////////////////////////////////////////
// RenderContext
//////////////////////////////////////////////////////////////////////////

DeferredRendererImplementation::RenderContext::RenderContext()
	:	blockFloor( 0 )
{
}

M44f DeferredRendererImplementation::RenderContext::objectToWorld() const
{
	return localTransform * transformStack.back();
}

void DeferredRendererImplementation::RenderContext::pushState( StatePtr state, bool userAttributes )
{
	stateStack.push_back( std::move( state ) );
	userAttributeLevels.push_back( userAttributes );
}

void DeferredRendererImplementation::RenderContext::popState()
{
	stateStack.pop_back();
	userAttributeLevels.pop_back();
}

//////////////////////////////////////////////////////////////////////////
// ScopedRenderContext
//////////////////////////////////////////////////////////////////////////

/// Makes a context the calling thread's current one for a scope, and checks at the end that the
/// blocks opened inside were closed.
class DeferredRendererImplementation::ScopedRenderContext : boost::noncopyable
{

	public :

		/// The context must outlive the scope: the task that runs through it holds it.
		ScopedRenderContext( DeferredRendererImplementation &implementation, RenderContext *context, ProceduralTask *task, const char *name )
			:	m_implementation( implementation ), m_context( context ), m_name( name ),
				m_uncaughtExceptions( std::uncaught_exceptions() )
		{
			m_implementation.pushContext( m_context, task );
		}

		// Runs while a procedural's exception unwinds too, so it reports and never throws.
		~ScopedRenderContext()
		{
			ContextStack &stack = m_implementation.threadContextStack();
			if( stack.empty() || stack.back().context != m_context )
			{
				Vorcel::msg( Vorcel::Msg::Error, m_name, "Corrupted render context stack!" );
			}
			if( !stack.empty() )
			{
				stack.pop_back();
			}
			// A procedural that throws leaves its blocks open, and its context goes with it: only
			// one that returned can be said to have nested badly.
			if( std::uncaught_exceptions() > m_uncaughtExceptions )
			{
				return;
			}
			if( m_context->transformStack.size() != 1 )
			{
				Vorcel::msg( Vorcel::Msg::Error, m_name, "Bad nesting of transformBegin/transformEnd detected." );
			}
			if( m_context->stateStack.size() != 1 )
			{
				Vorcel::msg( Vorcel::Msg::Error, m_name, "Bad nesting of attributeBegin/attributeEnd detected." );
			}
		}

	private :

		DeferredRendererImplementation &m_implementation;
		RenderContext *m_context;
		const char *m_name;
		const int m_uncaughtExceptions;

};

//////////////////////////////////////////////////////////////////////////
// ProceduralTask
//////////////////////////////////////////////////////////////////////////

/// One procedural expanded on whichever thread the scheduler picks, through a context that
/// snapshots its parent's position: the transform, the merged state and the current group.
class DeferredRendererImplementation::ProceduralTask : boost::noncopyable, public Detail::Pooled
{

	public :

		static const size_t TaskListInPlace = 4;
		typedef boost::container::small_vector<std::unique_ptr<ProceduralTask>, TaskListInPlace, Detail::PooledAllocator<std::unique_ptr<ProceduralTask>>> TaskList;

		/// Runs on the thread that asks for the expansion, reading that thread's current context.
		ProceduralTask( DeferredRendererImplementation &implementation, VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer )
			:	subtaskCount( 0 ),
				implementation( implementation ),
				procedural( std::move( procedural ) ),
				renderer( renderer ),
				taskList( nullptr ),
				finished( false )
		{
			const RenderContext *parent = implementation.currentContext();

			// Components of inner levels replace outer ones, and the innermost value of a user
			// attribute wins, as inline. The outermost level of a task's parent is that task's own
			// merged state, on which this one stands: its components are borrowed rather than
			// counted, and only the levels opened since are merged in, once per task that starts
			// inside them.
			StatePtr merged = Detail::mergeLevels( parent->stateStack.data(), parent->stateStack.size() );
			const bool userAttributes = std::find( parent->userAttributeLevels.begin(), parent->userAttributeLevels.end(), true ) != parent->userAttributeLevels.end();

			context.localTransform = parent->localTransform;
			context.transformStack.push_back( parent->transformStack.back() );
			context.pushState( std::move( merged ), userAttributes );
			context.groupStack.push_back( parent->groupStack.back() );
		}

		void execute()
		{
			// Everything this task wrote is published to whoever waits for it, on every path.
			struct FinishScope
			{
				explicit FinishScope( std::atomic<bool> &finished ) : finished( finished ) {}
				~FinishScope() { finished.store( true, std::memory_order_release ); }
				std::atomic<bool> &finished;
			} finishScope( finished );

			if( context.transformStack.size() != 1 || context.stateStack.size() != 1 || context.groupStack.size() != 1 )
			{
				throw Vorcel::Exception( "The given context must have just one element at each stack member!" );
			}

			// Children that the procedural queues; released with this task, also unspawned ones
			// when something throws, once those that ran have been joined.
			TaskList children;
			struct JoinScope
			{
				explicit JoinScope( TaskList &children ) : children( children ) {}
				~JoinScope()
				{
					for( const auto &child : children )
					{
						child->finished.load( std::memory_order_acquire );
					}
				}
				TaskList &children;
			} joinScope( children );
			ScopedRenderContext scope( implementation, &context, this, "DeferredRendererImplementation::ProceduralTask::execute" );

			{
				struct TaskListScope
				{
					TaskListScope( TaskList **pointer, TaskList *list ) : pointer( pointer ) { *pointer = list; }
					~TaskListScope() { *pointer = nullptr; }
					TaskList **pointer;
				} taskListScope( &taskList, &children );

				// A procedural that waits on the scheduler itself must not pick up another
				// procedural's task here: that task would run on top of this one's context.
				tbb::this_task_arena::isolate( [this] { procedural->render( renderer ); } );
			}

			if( children.empty() )
			{
				return;
			}

			// All children start after the parent's own additions, and the parent waits for
			// their whole subtrees. A child goes to the scheduler only while too few tasks wait
			// there for the threads that could take one; otherwise this thread expands it itself,
			// as one of the orders the scheduler could have picked, but without handing its
			// context and its groups to another core. Each child builds through the context it
			// was given at its call either way, so the tree is the same.
			// Made only for a child handed to the scheduler: a group is a context of the
			// scheduler's own to set up and tear down, and on one thread none is ever needed.
			std::optional<tbb::task_group> group;
			const int slack = implementation.m_spawnSlack;
			std::atomic<int> &queued = implementation.m_queuedTasks.count;
			boost::container::small_vector<ProceduralTask *, TaskListInPlace> keptChildren;
			try
			{
				for( const auto &child : children )
				{
					if( queued.load( std::memory_order_relaxed ) < slack )
					{
						queued.fetch_add( 1, std::memory_order_relaxed );
						if( !group )
						{
							group.emplace();
						}
						group->run( ChildRunner( child.get(), &queued ) );
					}
					else
					{
						keptChildren.push_back( child.get() );
					}
				}
				for( ProceduralTask *child : keptChildren )
				{
					child->execute();
				}
			}
			catch( ... )
			{
				if( group )
				{
					group->cancel();
					group->wait();
				}
				throw;
			}
			if( group )
			{
				group->wait();
			}
		}

		std::atomic<int> subtaskCount;
		// Part of the task rather than counted apart from it: nothing outlives the task that reads
		// it, and the thread stacks hold plain pointers to it.
		RenderContext context;
		DeferredRendererImplementation &implementation;
		VorcelScene::Renderer::ProceduralPtr procedural;
		// Plain: the renderer may live on the host's stack, or be counted by nobody yet.
		VorcelScene::Renderer *renderer;
		// Set only while the procedural's render runs, on the thread that runs it.
		TaskList *taskList;
		std::atomic<bool> finished;

	private :

		/// Hands a child to the thread that runs it. The scheduler passes tasks between threads
		/// inside a library that ThreadSanitizer does not see, so the child travels through an
		/// atomic whose release and acquire order what the parent wrote before the child reads it,
		/// as `finished` orders what the child wrote before the parent reads it.
		struct ChildRunner
		{
			ChildRunner( ProceduralTask *child, std::atomic<int> *queued )
				:	queued( queued )
			{
				task.store( child, std::memory_order_release );
			}

			ChildRunner( const ChildRunner &other )
				:	queued( other.queued )
			{
				task.store( other.task.load( std::memory_order_acquire ), std::memory_order_release );
			}

			void operator()() const
			{
				// The acquire first: it orders what made the mode before the count is touched.
				ProceduralTask *child = task.load( std::memory_order_acquire );
				queued->fetch_sub( 1, std::memory_order_relaxed );
				child->execute();
			}

			std::atomic<ProceduralTask *> task;
			std::atomic<int> *queued;
		};

};

//////////////////////////////////////////////////////////////////////////
// DeferredRendererImplementation
//////////////////////////////////////////////////////////////////////////

namespace
{

/// One arena with the automatic thread count for every expansion of the process. An arena made for
/// each expansion starts the scheduler's worker threads anew every time, which costs more than a
/// small tree takes to expand. Never destroyed: it must outlive every renderer, and the scheduler
/// tears its threads down itself at exit.
tbb::task_arena &expansionArena()
{
	static tbb::task_arena *arena = new tbb::task_arena;
	return *arena;
}

/// How many tasks may wait in the expansion arena before further children are expanded by the
/// thread that queued them: enough that a thread that runs out of work finds one to take, and
/// more would only hand subtrees to other cores for nothing. None on one thread, where a queued
/// task waits for the very thread that queued it.
int spawnSlack()
{
	const size_t allowed = tbb::global_control::active_value( tbb::global_control::max_allowed_parallelism );
	const int threads = int( std::min<size_t>( size_t( expansionArena().max_concurrency() ), std::max<size_t>( allowed, 1 ) ) );
	return threads > 1 ? 2 * threads : 0;
}

/// Where the calling thread last found its context stack.
struct ThreadContextStackCache
{
	uint64_t expansion = 0;
	void *stack = nullptr;
};

thread_local ThreadContextStackCache t_threadContextStackCache;

/// The number of the latest top-level expansion of any deferred mode.
std::atomic<uint64_t> g_expansions( 0 );

/// The number of the latest deferred mode made.
std::atomic<uint64_t> g_modes( 0 );

/// The shader the calling thread noted last, and for which mode.
struct TreeShaderNote
{
	uint64_t mode = 0;
	const ShaderStateComponent *shader = nullptr;
};

thread_local TreeShaderNote t_treeShaderNote;

const ShaderStateComponent *shaderOf( const State *state )
{
	return state ? Detail::stateComponent<ShaderStateComponent>( state ) : nullptr;
}

/// True when the group, or a group below it, sets a shader of its own.
bool setsShader( const Group *group )
{
	if( shaderOf( group->getState() ) )
	{
		return true;
	}
	for( const auto &child : group->children() )
	{
		const Group *childGroup = Vorcel::runTimeCast<const Group>( child.get() );
		if( childGroup && setsShader( childGroup ) )
		{
			return true;
		}
	}
	return false;
}

} // namespace

DeferredRendererImplementation::DeferredRendererImplementation()
	:	m_scene( new Scene ),
		m_defaultContext( new RenderContext ),
		m_defaultState( State::defaultState() ),
		m_expansion( 0 ),
		m_spawnSlack( 0 ),
		m_inlineExpansions( 0 ),
		m_identity( ++g_modes ),
		m_instancesAdded( false ),
		m_sceneHandedOut( false )
{
	m_defaultContext->transformStack.push_back( M44f() );
}

DeferredRendererImplementation::~DeferredRendererImplementation()
{
}

ScenePtr DeferredRendererImplementation::scene()
{
	m_sceneHandedOut.store( true );
	return m_scene;
}

DeferredRendererImplementation::ContextStack &DeferredRendererImplementation::threadContextStack() const
{
	// Every renderer call of a procedural selects its context, and finding this thread's stack in
	// the thread-specific storage is a search: each thread keeps the last stack it found, under
	// the number of the expansion it belongs to. A stack lives as long as its expansion, and no two
	// expansions, of this mode or another, share a number.
	const uint64_t expansion = m_expansion.load( std::memory_order_acquire );
	ThreadContextStackCache &cache = t_threadContextStackCache;
	if( expansion && cache.expansion == expansion )
	{
		return *static_cast<ContextStack *>( cache.stack );
	}
	ContextStack &stack = m_threadContextStacks.local();
	if( expansion )
	{
		cache.expansion = expansion;
		cache.stack = &stack;
	}
	return stack;
}

DeferredRendererImplementation::RenderContext *DeferredRendererImplementation::currentContext() const
{
	if( !m_expansion.load( std::memory_order_acquire ) )
	{
		return m_defaultContext.get();
	}
	ContextStack &stack = threadContextStack();
	if( stack.empty() )
	{
		throw Vorcel::Exception( "Invalid thread used on deferred render! Procedurals should not instantiate threads!" );
	}
	return stack.back().context;
}

void DeferredRendererImplementation::pushContext( RenderContext *context, ProceduralTask *task )
{
	threadContextStack().push_back( ContextEntry{ context, task } );
}

DeferredRendererImplementation::RenderContext *DeferredRendererImplementation::popContext()
{
	ContextStack &stack = threadContextStack();
	if( stack.empty() )
	{
		throw Vorcel::Exception( "Corrupted thread context stack!" );
	}
	RenderContext *result = stack.back().context;
	stack.pop_back();
	return result;
}

void DeferredRendererImplementation::addCamera( CameraPtr camera )
{
	m_scene->setCamera( camera );
}

void DeferredRendererImplementation::addDisplay( ConstDisplayPtr display )
{
	Vorcel::msg( Vorcel::Msg::Error, "DeferredRendererImplementation::addDisplay", "Not implemented" );
}

void DeferredRendererImplementation::worldBegin()
{
	RenderContext *context = m_defaultContext.get();
	const char *messageContext = "DeferredRendererImplementation::worldBegin";
	if( context->transformStack.size() > 1 )
	{
		Vorcel::msg( Vorcel::Msg::Error, messageContext, "Mismatched transformBegin/transformEnd detected." );
	}
	if( !context->stateStack.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Error, messageContext, "Mismatched attributeBegin/attributeEnd detected." );
	}

	context->localTransform = M44f();
	context->transformStack.assign( 1, M44f() );
	context->pushState( new State( false ), false );
	context->groupStack.push_back( m_scene->root() );
}

void DeferredRendererImplementation::worldEnd()
{
	const char *messageContext = "DeferredRendererImplementation::worldEnd";
	if( expansionRunning() )
	{
		Vorcel::msg( Vorcel::Msg::Error, messageContext, "Detected threads for procedural rendering that are still running!" );
	}

	RenderContext *context = m_defaultContext.get();
	if( context->transformStack.size() != 1 )
	{
		Vorcel::msg( Vorcel::Msg::Error, messageContext, "Bad nesting of transformBegin/transformEnd detected." );
	}
	if( context->stateStack.size() != 1 )
	{
		Vorcel::msg( Vorcel::Msg::Error, messageContext, "Bad nesting of attributeBegin/attributeEnd detected." );
	}

	// The world's state and the root group stay, so that an edit adds to the root under the
	// world's state. Blocks left open are not repaired.
	context->localTransform = M44f();
	context->transformStack.assign( 1, M44f() );

	// Walking a large tree costs as much as a good part of building it on many threads, and it
	// finds nothing to take out while every shader in it can be drawn.
	if( m_instancesAdded.load() || m_sceneHandedOut.load() || !treeShadersDrawable() )
	{
		takeOutUndrawable();
	}
}

void DeferredRendererImplementation::noteTreeShader( const State *state )
{
	const ShaderStateComponent *shader = shaderOf( state );
	if( !shader )
	{
		return;
	}
	TreeShaderNote &note = t_treeShaderNote;
	if( note.mode == m_identity && note.shader == shader )
	{
		return;
	}
	{
		std::lock_guard<std::mutex> lock( m_treeShadersMutex );
		if( std::find( m_treeShaders.begin(), m_treeShaders.end(), ConstStateComponentPtr( shader ) ) == m_treeShaders.end() )
		{
			m_treeShaders.push_back( shader );
		}
	}
	// The list holds the shader for this mode's lifetime, so no other can take its address.
	note.mode = m_identity;
	note.shader = shader;
}

bool DeferredRendererImplementation::treeShadersDrawable()
{
	for( const ConstStateComponentPtr &shader : m_treeShaders )
	{
		if( !m_drawableShaders.drawable( static_cast<const ShaderStateComponent *>( shader.get() ) ) )
		{
			return false;
		}
	}
	return true;
}

void DeferredRendererImplementation::takeOutUndrawable()
{
	// Drawing compiles each shader on first use, and one that fails would throw at every draw of
	// the scene: compiled here, on the host's GL thread, what cannot be drawn is left out, as the
	// immediate mode leaves it out. Shaders tried before are not tried or reported again.
	removeUndrawable( m_scene->root().get(), nullptr );
}

void DeferredRendererImplementation::addToCurrentGroup( RenderContext *context, GroupPtr group )
{
	Group *parent = context->groupStack.back().get();
	std::lock_guard<Group::Mutex> lock( parent->mutex() );
	parent->addChild( group );
}

void DeferredRendererImplementation::transformBegin()
{
	RenderContext *context = currentContext();
	GroupPtr group = new Group;
	group->setTransform( context->localTransform );
	addToCurrentGroup( context, group );
	context->groupStack.push_back( group );
	context->transformStack.push_back( context->objectToWorld() );
	context->localTransform = M44f();
	context->blocks.push_back( RenderContext::TransformBlock );
}

void DeferredRendererImplementation::attributeBegin()
{
	RenderContext *context = currentContext();
	GroupPtr group = new Group;
	group->setTransform( context->localTransform );
	group->setState( new State( *context->stateStack.back() ) );
	noteTreeShader( group->getState() );
	addToCurrentGroup( context, group );
	context->groupStack.push_back( group );
	context->transformStack.push_back( context->objectToWorld() );
	context->localTransform = M44f();
	context->pushState( new State( false ), false );
	context->blocks.push_back( RenderContext::AttributeBlock );
}

void DeferredRendererImplementation::endBlock( RenderContext *context )
{
	context->transformStack.pop_back();
	context->localTransform = context->groupStack.back()->getTransform();
	context->groupStack.pop_back();
	context->blocks.pop_back();
}

void DeferredRendererImplementation::transformEnd()
{
	RenderContext *context = currentContext();
	if( context->transformStack.size() < 2 || context->blocks.size() <= context->blockFloor || context->blocks.back() != RenderContext::TransformBlock )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "DeferredRendererImplementation::transformEnd", "Bad nesting." );
		return;
	}
	endBlock( context );
}

void DeferredRendererImplementation::attributeEnd()
{
	RenderContext *context = currentContext();
	// The transform stack is checked too: a world that ended with blocks open keeps their states
	// and groups for an edit, but not their transforms.
	if( context->stateStack.size() < 2 || context->transformStack.size() < 2 || context->blocks.size() <= context->blockFloor || context->blocks.back() != RenderContext::AttributeBlock )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "DeferredRendererImplementation::attributeEnd", "Bad nesting." );
		return;
	}
	context->popState();
	endBlock( context );
}

void DeferredRendererImplementation::setTransform( const M44f &m )
{
	RenderContext *context = currentContext();
	context->localTransform = m * context->transformStack.back().inverse();
}

M44f DeferredRendererImplementation::getTransform() const
{
	return currentContext()->objectToWorld();
}

void DeferredRendererImplementation::concatTransform( const M44f &m )
{
	RenderContext *context = currentContext();
	context->localTransform = m * context->localTransform;
}

void DeferredRendererImplementation::addState( StateComponentPtr component )
{
	currentContext()->stateStack.back()->add( component, false );
}

const StateComponent *DeferredRendererImplementation::getState( Vorcel::TypeId componentType ) const
{
	const RenderContext *context = currentContext();
	for( auto it = context->stateStack.rbegin(); it != context->stateStack.rend(); ++it )
	{
		if( const StateComponent *component = static_cast<const State *>( it->get() )->get( componentType ) )
		{
			return component;
		}
	}
	return m_defaultState->get( componentType );
}

void DeferredRendererImplementation::addUserAttribute( const Vorcel::InternedString &name, Vorcel::DataPtr value )
{
	RenderContext *context = currentContext();
	context->stateStack.back()->userAttributes()->writable()[name] = value;
	context->userAttributeLevels.back() = true;
}

const Vorcel::Data *DeferredRendererImplementation::getUserAttribute( const Vorcel::InternedString &name ) const
{
	const RenderContext *context = currentContext();
	for( size_t level = context->stateStack.size(); level--; )
	{
		if( !context->userAttributeLevels[level] )
		{
			continue;
		}
		const Vorcel::CompoundDataMap &attributes = static_cast<const State *>( context->stateStack[level].get() )->userAttributes()->readable();
		auto found = attributes.find( name );
		if( found != attributes.end() )
		{
			return found->second.get();
		}
	}
	return nullptr;
}

bool DeferredRendererImplementation::cameraVisible() const
{
	const CameraVisibilityStateComponent *visibility = getState<CameraVisibilityStateComponent>();
	return visibility && visibility->value();
}

void DeferredRendererImplementation::addPrimitive( ConstPrimitivePtr primitive )
{
	// A group holds non-const children; a primitive is never changed by being drawn.
	addLeaf( boost::const_pointer_cast<Primitive>( primitive ) );
}

void DeferredRendererImplementation::addInstance( GroupPtr group )
{
	m_instancesAdded.store( true );
	addLeaf( group );
}

void DeferredRendererImplementation::addLeaf( RenderablePtr renderable )
{
	if( !cameraVisible() )
	{
		return;
	}
	RenderContext *context = currentContext();
	GroupPtr leaf = new Group;
	leaf->setTransform( context->localTransform );
	leaf->setState( new State( *context->stateStack.back() ) );
	noteTreeShader( leaf->getState() );
	leaf->addChild( renderable );
	addToCurrentGroup( context, leaf );
}

void DeferredRendererImplementation::addProcedural( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer )
{
	if( !cameraVisible() )
	{
		return;
	}

	const ProceduralThreadingStateComponent *threading = getState<ProceduralThreadingStateComponent>();
	if( threading && !threading->value() )
	{
		expandInline( procedural, renderer );
		return;
	}

	if( m_expansion.load( std::memory_order_acquire ) )
	{
		// From inside a task: a child of the task this thread runs.
		ContextStack &stack = threadContextStack();
		ProceduralTask *parent = stack.empty() ? nullptr : stack.back().task;
		if( !parent )
		{
			Vorcel::msg( Vorcel::Msg::Error, "DeferredRendererImplementation::procedural", "Incompatible parent task type!" );
			return;
		}
		std::unique_ptr<ProceduralTask> child( new ProceduralTask( *this, std::move( procedural ), renderer ) );
		if( !parent->taskList )
		{
			Vorcel::msg( Vorcel::Msg::Error, "DeferredRendererImplementation::ProceduralTask::addSubtask", "No tasklist!" );
			return;
		}
		parent->taskList->push_back( std::move( child ) );
		parent->subtaskCount.fetch_add( 1 );
		return;
	}

	// The top level. The root's context is a snapshot of the default one, taken before the
	// expansion switches every call over to the threads' stacks.
	ProceduralTask root( *this, std::move( procedural ), renderer );
	// Its groups will come from the heaps of several threads, and are best released that way.
	Detail::markBuiltOnSeveralThreads( m_scene->root().get() );

	struct ExpansionScope
	{
		explicit ExpansionScope( DeferredRendererImplementation &implementation )
			:	implementation( implementation )
		{
			// Children cancelled by an exception in an earlier expansion never started.
			implementation.m_queuedTasks.count.store( 0, std::memory_order_relaxed );
			implementation.m_spawnSlack = spawnSlack();
			implementation.m_expansion.store( ++g_expansions, std::memory_order_release );
		}

		// On every path, the exceptional ones too: stacks left behind would make every later
		// host call throw the foreign-thread exception.
		~ExpansionScope()
		{
			implementation.m_threadContextStacks.clear();
			implementation.m_expansion.store( 0, std::memory_order_release );
		}

		DeferredRendererImplementation &implementation;
	} expansionScope( *this );

	expansionArena().execute( [&root] { root.execute(); } );

	for( const ContextStack &stack : m_threadContextStacks )
	{
		if( !stack.empty() )
		{
			Vorcel::msg( Vorcel::Msg::Error, "DeferredRendererImplementation::procedural", "Non empty thread render context detected!" );
		}
	}
}

void DeferredRendererImplementation::expandInline( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer )
{
	RenderContext *context = currentContext();

	// The procedural adds to a copy of the level it begins at, so that the level can have its own
	// state back should the procedural throw; the blocks it opens go then too, and the groups it
	// added stay in the scene, as they do when it runs as a task.
	const size_t blocks = context->blocks.size();
	const size_t transforms = context->transformStack.size();
	const size_t states = context->stateStack.size();
	const bool entryUserAttributes = context->userAttributeLevels.back();
	const size_t groups = context->groupStack.size();
	const M44f localTransform = context->localTransform;
	const StatePtr entryState = context->stateStack.back();
	context->stateStack.back() = new State( *entryState );

	struct InlineScope
	{
		InlineScope( std::atomic<int> &count, size_t &floor, size_t blocks )
			:	count( count ), floor( floor ), previousFloor( floor )
		{
			++count;
			floor = blocks;
		}
		~InlineScope()
		{
			--count;
			floor = previousFloor;
		}
		std::atomic<int> &count;
		size_t &floor;
		const size_t previousFloor;
	} scope( m_inlineExpansions, context->blockFloor, blocks );

	try
	{
		procedural->render( renderer );
	}
	catch( ... )
	{
		context->blocks.resize( blocks );
		context->transformStack.resize( transforms );
		context->stateStack.resize( states );
		context->userAttributeLevels.resize( states );
		context->groupStack.resize( groups );
		context->localTransform = localTransform;
		context->stateStack.back() = entryState;
		context->userAttributeLevels.back() = entryUserAttributes;
		throw;
	}
}

bool DeferredRendererImplementation::expansionRunning() const
{
	return m_expansion.load( std::memory_order_acquire ) || m_inlineExpansions.load() > 0;
}

bool DeferredRendererImplementation::onHostThread() const
{
	return !m_expansion.load( std::memory_order_acquire );
}

void DeferredRendererImplementation::reportShaderAs( const ShaderStateComponent *component, const char *context )
{
	m_drawableShaders.reportAs( component, context );
}

bool DeferredRendererImplementation::removeUndrawable( Group *group, const ShaderStateComponent *inherited )
{
	const ShaderStateComponent *own = shaderOf( group->getState() );
	const ShaderStateComponent *shader = own ? own : inherited;
	// Without a shader of the scene's own a leaf draws with the default state's, the library's
	// built-in one, shared by every scene and never failing.
	const bool drawable = !shader || m_drawableShaders.drawable( shader );

	// Collected first: the children are walked by reference.
	std::vector<Renderable *> undrawable;
	for( const auto &child : group->children() )
	{
		Group *childGroup = Vorcel::runTimeCast<Group>( child.get() );
		if( childGroup && ( drawable || setsShader( childGroup ) ) )
		{
			if( removeUndrawable( childGroup, shader ) && childGroup->children().empty() )
			{
				undrawable.push_back( childGroup );
			}
		}
		else if( !drawable )
		{
			undrawable.push_back( child.get() );
		}
	}
	for( Renderable *child : undrawable )
	{
		group->removeChild( child );
	}
	return !undrawable.empty();
}
