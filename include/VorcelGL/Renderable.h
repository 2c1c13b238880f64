#ifndef VORCELGL_RENDERABLE_H
#define VORCELGL_RENDERABLE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/RunTimeTyped.h"

#include "Imath/ImathBox.h"

namespace VorcelGL
{

class State;

/// Anything that can be drawn under a render state and has a bound: primitives, groups, scenes
/// and cameras.
class VORCELGL_API Renderable : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Renderable, RenderableTypeId, "VorcelGL::Renderable", Vorcel::RunTimeTyped )

		Renderable();
		~Renderable() override;

		/// Draws under the current state, which must be complete. Whatever GL state a renderable
		/// changes it puts back before returning, also when it throws.
		virtual void render( State *currentState ) const = 0;
		/// In the renderable's own object space.
		virtual Imath::Box3f bound() const = 0;

};

VORCEL_DECLAREPTR( Renderable )

} // namespace VorcelGL

#endif // VORCELGL_RENDERABLE_H
