#ifndef VORCELGL_IMMEDIATERENDERERIMPLEMENTATION_H
#define VORCELGL_IMMEDIATERENDERERIMPLEMENTATION_H

#include "DrawableShaders.h"
#include "RendererImplementation.h"

#include "../shading/WorldUniforms.h"

#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/State.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace VorcelGL
{

/// Draws every primitive as it arrives, on the calling GL thread, into an off-screen frame buffer
/// sized by the camera, and writes the displays from it at world end. Between worldBegin and
/// worldEnd the host's GL state is saved; worldEnd, and the destructor of a mode whose world is
/// still open, give it back, also when a display's writer throws.
class ImmediateRendererImplementation : public RendererImplementation
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ImmediateRendererImplementation, ImmediateRendererImplementationTypeId, "ImmediateRendererImplementation", RendererImplementation )

		ImmediateRendererImplementation();
		~ImmediateRendererImplementation() override;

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
		void addProcedural( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer ) override;
		void addInstance( GroupPtr group ) override;

		bool expansionRunning() const override;
		bool onHostThread() const override;
		void reportShaderAs( const ShaderStateComponent *component, const char *context ) override;

	private :

		bool cameraVisible() const;
		/// Camera-visible, under a shader that can be drawn with.
		bool drawsNow();
		/// Makes the state shader's program the one current between the world's calls, so that a
		/// draw under it, which gives back the program it finds, has no program to switch to and back.
		void useStateProgram();
		/// Gives back what worldBegin took from the host: open blocks' matrices, the attribute stack,
		/// the frame-buffer binding, the program and the matrices. Does nothing when no world is open.
		void restoreHostState();
		/// The attribute push of worldBegin, and the blocks still open inside it.
		void popWorldAttributes();

		CameraPtr m_camera;
		FrameBufferPtr m_frameBuffer;
		std::unique_ptr<FrameBuffer::ScopedBinding> m_frameBufferBinding;
		std::vector<ConstDisplayPtr> m_displays;
		std::deque<StatePtr> m_stateStack;

		// Every open block, so that an end that matches no begin is refused instead of popping
		// another block's entries. Each keeps the model-view matrix it began with, here rather than
		// on GL's matrix stack, whose few levels a host's nesting would overflow.
		enum BlockKind
		{
			TransformBlock,
			AttributeBlock
		};
		struct Block
		{
			BlockKind kind;
			Imath::M44f modelView;
		};
		std::vector<Block> m_blocks;

		struct HostState;
		std::unique_ptr<HostState> m_hostState;

		int m_expansions;
		// Blocks opened before the innermost expansion began, which its procedural may not end: a
		// procedural that throws gets the level it began at back as it was.
		size_t m_blockFloor;

		DrawableShaders m_drawableShaders;
		// The program made current for the world's draws, 0 while it is still the host's. The host's
		// comes back with the host state.
		GLuint m_worldProgram;
		// What the world's calls give back to that program's uniforms, until a draw reads it.
		Detail::WorldUniforms m_worldUniforms;

};

VORCEL_DECLAREPTR( ImmediateRendererImplementation )

} // namespace VorcelGL

#endif // VORCELGL_IMMEDIATERENDERERIMPLEMENTATION_H
