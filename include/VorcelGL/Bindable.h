#ifndef VORCELGL_BINDABLE_H
#define VORCELGL_BINDABLE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/RunTimeTyped.h"

namespace VorcelGL
{

/// Anything that can be applied to the current GL state with one call. There is no unbind:
/// restoring a state means binding what was there before.
class VORCELGL_API Bindable : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Bindable, BindableTypeId, "VorcelGL::Bindable", Vorcel::RunTimeTyped )

		Bindable();
		~Bindable() override;

		virtual void bind() const = 0;

};

VORCEL_DECLAREPTR( Bindable )

} // namespace VorcelGL

#endif // VORCELGL_BINDABLE_H
