#ifndef VORCELSCENE_POINTSPRIMITIVE_H
#define VORCELSCENE_POINTSPRIMITIVE_H

#include "VorcelScene/Export.h"
#include "VorcelScene/Primitive.h"

namespace VorcelScene
{

/// A cloud of points: every non-constant variable holds one value per point.
class VORCELSCENE_API PointsPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_OBJECT( PointsPrimitive, Vorcel::PointsPrimitiveTypeId, "PointsPrimitive", Primitive )

		explicit PointsPrimitive( size_t numPoints = 0 );
		/// As many points as "P" holds; "P" is added as a Vertex variable (shared,
		/// not copied). A null "P" gives no points.
		explicit PointsPrimitive( Vorcel::V3fVectorDataPtr points );
		~PointsPrimitive() override;

		size_t getNumPoints() const;
		void setNumPoints( size_t numPoints );

		/// Constant and Uniform 1; Vertex, Varying and FaceVarying one per point.
		size_t variableSize( PrimitiveVariable::Interpolation interpolation ) const override;

		void render( Renderer *renderer ) const override;

	private :

		size_t m_numPoints;

};

VORCEL_DECLAREPTR( PointsPrimitive )

} // namespace VorcelScene

#endif // VORCELSCENE_POINTSPRIMITIVE_H
