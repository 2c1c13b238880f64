#ifndef VORCELSCENE_MESHNORMALSOP_H
#define VORCELSCENE_MESHNORMALSOP_H

#include "VorcelScene/Export.h"

#include "Vorcel/ModifyOp.h"
#include "Vorcel/TypeIds.h"
#include "Vorcel/TypedParameter.h"

namespace VorcelScene
{

/// Adds normals "N" (V3f data, interpreted as normals) to a MeshPrimitive, computed
/// from its Vertex "P", replacing any "N" it had. With "interpolation" Uniform (2)
/// each face gets the unit normal of its Newell plane; with Vertex (3), the default,
/// each vertex gets the sum of the normals of the faces around it, each weighted by
/// the face's angle at that vertex, normalised. Winding is counter-clockwise about
/// the normal. A mesh without suitable "P", or whose topology or variables do not
/// hold, throws Vorcel::Exception.
class VORCELSCENE_API MeshNormalsOp : public Vorcel::ModifyOp
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( MeshNormalsOp, Vorcel::MeshNormalsOpTypeId, "MeshNormalsOp", Vorcel::ModifyOp )

		MeshNormalsOp();
		~MeshNormalsOp() override;

		/// "interpolation": Uniform (2) or Vertex (3), the only values accepted.
		Vorcel::IntParameter *interpolationParameter();
		const Vorcel::IntParameter *interpolationParameter() const;

	protected :

		void modify( Vorcel::Object *object, const Vorcel::CompoundObject *operands ) override;

	private :

		Vorcel::IntParameterPtr m_interpolationParameter;

};

VORCEL_DECLAREPTR( MeshNormalsOp )

} // namespace VorcelScene

#endif // VORCELSCENE_MESHNORMALSOP_H
