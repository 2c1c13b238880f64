#ifndef VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H
#define VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H

#include "DrawableShaders.h"
#include "RendererImplementation.h"

#include "VorcelGL/Scene.h"
#include "VorcelGL/State.h"

#include "tbb/enumerable_thread_specific.h"

#include <atomic>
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

		/// One build position.
		struct RenderContext : public Vorcel::RefCounted
		{
			/// The identity local transform and empty stacks.
			RenderContext();

			/// Accumulated since the innermost open block began.
			Imath::M44f localTransform;
			/// Of the enclosing blocks, outermost first. Vectors rather than deques: a context is made
			/// for every task, and an empty deque already allocates.
			std::vector<Imath::M44f> transformStack;
			/// One partial state per open attribute level, innermost last.
			std::vector<StatePtr> stateStack;
			/// Open groups, innermost last: new items go to the last.
			std::vector<GroupPtr> groupStack;

			enum BlockKind
			{
				TransformBlock,
				AttributeBlock
			};
			/// The kind of every block opened in this context, so that an end that matches no
			/// begin is refused instead of popping another block's entries.
			std::vector<BlockKind> blocks;
			/// How many of `blocks` were open when the innermost inline expansion began: its
			/// procedural may end only the blocks it opened, so that should it throw, the level it
			/// began at comes back as it was.
			size_t blockFloor;

			/// localTransform * transformStack's last.
			Imath::M44f objectToWorld() const;
		};

		typedef boost::intrusive_ptr<RenderContext> RenderContextPtr;

		class ProceduralTask;
		class ScopedRenderContext;

	private :

		/// The calling thread's context: the default one while no expansion runs, otherwise the
		/// context of the task the thread is running. Throws for a thread that runs no task
		/// during an expansion.
		RenderContext *currentContext() const;

		struct ContextEntry
		{
			RenderContextPtr context;
			ProceduralTask *task;
		};
		typedef std::vector<ContextEntry> ContextStack;

		void pushContext( RenderContextPtr context, ProceduralTask *task );
		/// Throws "Corrupted thread context stack!" when this thread's stack is empty.
		RenderContextPtr popContext();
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
		void expandInline( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer );

		ScenePtr m_scene;
		RenderContextPtr m_defaultContext;
		// Held here so that reading a default component does not count references to the shared
		// state from every thread at once.
		ConstStatePtr m_defaultState;
		mutable tbb::enumerable_thread_specific<ContextStack> m_threadContextStacks;
		/// Set for the length of a top-level task expansion; while it is, every call selects its
		/// context from the calling thread's stack.
		std::atomic<bool> m_expandingTasks;
		/// Inline expansions under way, on any thread.
		std::atomic<int> m_inlineExpansions;
		DrawableShaders m_drawableShaders;

};

VORCEL_DECLAREPTR( DeferredRendererImplementation )

} // namespace VorcelGL

#endif // VORCELGL_DEFERREDRENDERERIMPLEMENTATION_H
