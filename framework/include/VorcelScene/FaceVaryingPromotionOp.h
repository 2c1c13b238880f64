#ifndef VORCELSCENE_FACEVARYINGPROMOTIONOP_H
#define VORCELSCENE_FACEVARYINGPROMOTIONOP_H

#include "VorcelScene/Export.h"

#include "Vorcel/ModifyOp.h"
#include "Vorcel/TypeIds.h"

namespace VorcelScene
{

/// Makes every Uniform, Vertex and Varying variable of a MeshPrimitive FaceVarying:
/// one value per face corner, face after face, so that a triangle mesh holds three
/// consecutive values per triangle. Indexed variables keep their data and get
/// indices in corner order. Constant and FaceVarying variables, and variables without
/// data or interpolation, are left alone. A mesh whose topology or variables do not
/// hold throws Vorcel::Exception.
class VORCELSCENE_API FaceVaryingPromotionOp : public Vorcel::ModifyOp
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( FaceVaryingPromotionOp, Vorcel::FaceVaryingPromotionOpTypeId, "FaceVaryingPromotionOp", Vorcel::ModifyOp )

		FaceVaryingPromotionOp();
		~FaceVaryingPromotionOp() override;

	protected :

		void modify( Vorcel::Object *object, const Vorcel::CompoundObject *operands ) override;

};

VORCEL_DECLAREPTR( FaceVaryingPromotionOp )

} // namespace VorcelScene

#endif // VORCELSCENE_FACEVARYINGPROMOTIONOP_H
