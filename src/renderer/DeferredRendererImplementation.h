#ifndef VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H
#define VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H

#include "DrawableShaders.h"
#include "RendererImplementation.h"

#include "VorcelGL/Scene.h"
#include "VorcelGL/State.h"

#include "../shading/Pooled.h"

#include "tbb/enumerable_thread_specific.h"

#include "boost/container/small_vector.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace VorcelGL
{

/// Builds a retained Scene instead of drawing: every transform or attribute block becomes a Group
/// under the current group, every primitive or instance a leaf group holding the transform and a
/// copy of the state in effect. Procedurals expand inline or as parallel tasks, each task building
/// through a render context of its own; additions to a group another context may share are made
/// under that group's mutex. Internal to the library.
class DeferredRendererImplementation : public RendererImplementation
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( DeferredRendererImplementation, DeferredRendererImplementationTypeId, "DeferredRendererImplementation", RendererImplementation )

		DeferredRendererImplementation();
		~DeferredRendererImplementation() override;

		void addCamera( CameraPtr camera ) override;
		void addDisplay( ConstDisplayPtr display ) override;

		void worldBegin() override;
		void worldEnd() override;

		void transformBegin() override;
		void transformEnd() override;
		void setTransform( const Imath::M44f &m ) override;
		Imath::M44f getTransform() const override;
		void concatTransform( const Imath::M44f &m ) override;

		void attributeBegin() override;
		void attributeEnd() override;

		void addState( StateComponentPtr component ) override;
		const StateComponent *getState( Vorcel::TypeId componentType ) const override;
		using RendererImplementation::getState;

		void addUserAttribute( const Vorcel::InternedString &name, Vorcel::DataPtr value ) override;
		const Vorcel::Data *getUserAttribute( const Vorcel::InternedString &name ) const override;

		void addPrimitive( ConstPrimitivePtr primitive ) override;
		/// With "gl:procedural:reentrant" off the procedural expands here, on the calling thread,
		/// and that is the whole expansion. Otherwise it becomes a task: at the top level the call
		/// waits for the whole tree of tasks; from inside a task it becomes a child of that task,
		/// started once the parent's render has returned. An exception from any task reaches the
		/// caller of the top-level call, with the renderer left usable and the caller's context
		/// untouched; an inline expansion that throws puts the context back as it found it.
		void addProcedural( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer ) override;
		void addInstance( GroupPtr group ) override;

		bool expansionRunning() const override;
		bool onHostThread() const override;
		void reportShaderAs( const ShaderStateComponent *component, const char *context ) override;

		ScenePtr scene();
		/// Takes out of the scene what would be drawn under a shader whose set-up cannot be made,
		/// reporting each such shader once, so that the scene draws. Run whenever the scene goes back
		/// to the host after changes: at world end and when an edit ends. Needs the GL thread, with
		/// no expansion running.
		void takeOutUndrawable();

		/// A stack of a render context: a few levels in place, so that the context a task makes
		/// is one allocation, from the pool.
		template<typename T, size_t N>
		using ContextStackOf = boost::container::small_vector<T, N, Detail::PooledAllocator<T>>;

		/// One build position.
		struct RenderContext : public Vorcel::RefCounted, public Detail::Pooled
		{
			/// The identity local transform and empty stacks.
			RenderContext();

			/// Accumulated since the innermost open block began.
			Imath::M44f localTransform;
			/// Of the enclosing blocks, outermost first.
			ContextStackOf<Imath::M44f, 2> transformStack;
			/// One partial state per open attribute level, innermost last.
			ContextStackOf<StatePtr, 4> stateStack;
			/// Whether the state of the same level has user attributes, which copies of it must
			/// deep-copy and a task's merge must gather; asking the state would make it a compound.
			ContextStackOf<bool, 4> userAttributeLevels;
			/// Open groups, innermost last: new items go to the last.
			ContextStackOf<GroupPtr, 4> groupStack;

			enum BlockKind
			{
				TransformBlock,
				AttributeBlock
			};
			/// The kind of every block opened in this context, so that an end that matches no
			/// begin is refused instead of popping another block's entries.
			ContextStackOf<BlockKind, 4> blocks;
			/// How many of `blocks` were open when the innermost inline expansion began: its
			/// procedural may end only the blocks it opened, so that should it throw, the level it
			/// began at comes back as it was.
			size_t blockFloor;

			/// localTransform * transformStack's last.
			Imath::M44f objectToWorld() const;
			/// Opens an attribute level over `state`.
			void pushState( StatePtr state, bool userAttributes );
			void popState();
		};

		typedef boost::intrusive_ptr<RenderContext> RenderContextPtr;

		class ProceduralTask;
		class ScopedRenderContext;

	private :

		/// The calling thread's context: the default one while no expansion runs, otherwise the
		/// context of the task the thread is running. Throws for a thread that runs no task
		/// during an expansion.
		RenderContext *currentContext() const;

		/// Plain pointers: each entry lives within the scope of the task that holds its context.
		struct ContextEntry
		{
			RenderContext *context;
			ProceduralTask *task;
		};
		typedef std::vector<ContextEntry> ContextStack;

		void pushContext( RenderContext *context, ProceduralTask *task );
		/// Throws "Corrupted thread context stack!" when this thread's stack is empty.
		RenderContext *popContext();
		ContextStack &threadContextStack() const;

		bool cameraVisible() const;
		void addToCurrentGroup( RenderContext *context, GroupPtr group );
		// Adds the renderable under a group of its own that holds the current transform and a
		// copy of the current state, unless the current state hides it from the camera.
		void addLeaf( RenderablePtr renderable );
		void endBlock( RenderContext *context );
		/// On the GL thread: what would be drawn under a shader whose set-up cannot be made is taken
		/// out of the group's subtree, and groups emptied by that go too. True when anything was
		/// taken out. A null `inherited` is the default state's shader. Groups that set no shader
		/// below them are never changed inside, only kept or taken out whole, so instance groups
		/// that several leaves share stay as they are.
		bool removeUndrawable( Group *group, const ShaderStateComponent *inherited );
		/// Notes the shader of a state that a new group of this mode takes. Safe from any thread.
		void noteTreeShader( const State *state );
		/// Tries the shaders of the groups this mode made, in the order noted, up to the first one
		/// that cannot be drawn. True when all can be: the walk of `removeUndrawable` would then
		/// take nothing out and report nothing.
		bool treeShadersDrawable();
		void expandInline( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer );

		ScenePtr m_scene;
		RenderContextPtr m_defaultContext;
		// Held here so that reading a default component does not count references to the shared
		// state from every thread at once.
		ConstStatePtr m_defaultState;
		mutable tbb::enumerable_thread_specific<ContextStack> m_threadContextStacks;
		/// Non-zero for the length of a top-level task expansion, while every call selects its
		/// context from the calling thread's stack: a number no other expansion of any mode has
		/// had, under which each thread keeps where its stack is.
		std::atomic<uint64_t> m_expansion;
		/// Child tasks handed to the scheduler and not yet started, on a cache line of its own:
		/// every thread reads it at every procedural whose children it queues.
		struct alignas( 64 ) QueuedTasks
		{
			std::atomic<int> count{ 0 };
		};
		QueuedTasks m_queuedTasks;
		/// How many queued tasks keep every thread of the expansion busy; set at each top-level
		/// expansion.
		int m_spawnSlack;
		/// Inline expansions under way, on any thread.
		std::atomic<int> m_inlineExpansions;
		DrawableShaders m_drawableShaders;
		/// Distinct for every mode the process makes, so that a thread's note of the last shader
		/// it noted cannot be taken for another mode's.
		const uint64_t m_identity;
		/// The shaders of the groups made so far, each once, in the order first noted: on one thread
		/// that is the order of a walk of the tree, the order the walk would try them in.
		std::mutex m_treeShadersMutex;
		std::vector<ConstStateComponentPtr> m_treeShaders;
		/// Set once an instance is added: its groups were made elsewhere, with shaders not noted.
		std::atomic<bool> m_instancesAdded;
		/// Set once the scene has been handed out: whoever holds it may have added groups to it, or
		/// taken some out, so that the shaders noted are no longer those of the tree.
		std::atomic<bool> m_sceneHandedOut;

};

VORCEL_DECLAREPTR( DeferredRendererImplementation )

} // namespace VorcelGL

#endif // VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H
