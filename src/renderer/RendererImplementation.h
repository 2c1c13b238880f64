#ifndef VORCELGL_RENDERERIMPLEMENTATION_H
#define VORCELGL_RENDERERIMPLEMENTATION_H

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/Renderer.h"

#include "Vorcel/Data.h"
#include "Vorcel/InternedString.h"

#include "Imath/ImathMatrix.h"

namespace VorcelGL
{

class Display;
VORCEL_DECLAREPTR( Display )
class ShaderStateComponent;

/// What the renderer hands everything it receives inside a world to: the immediate mode draws at
/// once, the deferred mode builds a scene. Internal to the library.
class RendererImplementation : public Vorcel::RunTimeTyped
{

	public :

		// Not entered in the type registry: the modes are private to the renderer, nobody looks
		// them up by name.
		VORCEL_DECLARE_RUNTIMETYPED( RendererImplementation, RendererImplementationTypeId, "RendererImplementation", Vorcel::RunTimeTyped )

		RendererImplementation();
		~RendererImplementation() override;

		virtual void addCamera( CameraPtr camera ) = 0;
		virtual void addDisplay( ConstDisplayPtr display ) = 0;

		virtual void worldBegin() = 0;
		virtual void worldEnd() = 0;

		virtual void transformBegin() = 0;
		/// An end that matches no open transform block warns "Bad nesting." and changes nothing.
		virtual void transformEnd() = 0;
		/// Object to world.
		virtual void setTransform( const Imath::M44f &m ) = 0;
		virtual Imath::M44f getTransform() const = 0;
		/// m applies first: the new transform is m * current.
		virtual void concatTransform( const Imath::M44f &m ) = 0;

		virtual void attributeBegin() = 0;
		/// An end that matches no open attribute block warns "Bad nesting." and changes nothing.
		virtual void attributeEnd() = 0;

		virtual void addState( StateComponentPtr component ) = 0;
		/// The component of that type in effect; never null for a registered type.
		virtual const StateComponent *getState( Vorcel::TypeId componentType ) const = 0;

		/// States key every component by its own type, so the one found is a T. Cast without
		/// asking it: a component that the whole world shares has its reference count changed by
		/// every thread that copies a state, and reading its type would wait for that cache line.
		template<typename T>
		const T *getState() const
		{
			return static_cast<const T *>( getState( T::staticTypeId() ) );
		}

		virtual void addUserAttribute( const Vorcel::InternedString &name, Vorcel::DataPtr value ) = 0;
		/// Null when absent.
		virtual const Vorcel::Data *getUserAttribute( const Vorcel::InternedString &name ) const = 0;

		virtual void addPrimitive( ConstPrimitivePtr primitive ) = 0;
		/// The renderer is the one the procedural describes its content through. It is a plain
		/// pointer: the renderer may live on the host's stack, and a counted pointer taken here
		/// would delete a renderer that nobody counts yet. The procedural may end only the blocks it
		/// opened; should it throw, those go, and the caller has the blocks, transform and
		/// attributes it had, whichever way the procedural was expanded.
		virtual void addProcedural( VorcelScene::Renderer::ProceduralPtr procedural, VorcelScene::Renderer *renderer ) = 0;
		virtual void addInstance( GroupPtr group ) = 0;

		/// True while a procedural is being expanded, on any thread. The renderer refuses its
		/// host-only calls then: they write unlocked data or would run GL on a worker thread.
		virtual bool expansionRunning() const = 0;
		/// True when the call comes from the host's thread, which is the GL thread: always in
		/// immediate mode, and in deferred mode unless procedural tasks are running, whose calls
		/// come from any thread.
		virtual bool onHostThread() const = 0;
		/// Names the call a shader component that cannot be drawn with is reported under, when that
		/// call could not try it itself (see onHostThread).
		virtual void reportShaderAs( const ShaderStateComponent *component, const char *context ) = 0;

};

VORCEL_DECLAREPTR( RendererImplementation )

} // namespace VorcelGL

#endif // VORCELGL_RENDERERIMPLEMENTATION_H
