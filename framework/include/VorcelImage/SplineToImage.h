#ifndef VORCELIMAGE_SPLINETOIMAGE_H
#define VORCELIMAGE_SPLINETOIMAGE_H

#include "VorcelImage/Export.h"
#include "VorcelImage/TypeIds.h"

#include "Vorcel/ObjectParameter.h"
#include "Vorcel/Op.h"
#include "Vorcel/TypedParameter.h"

namespace VorcelImage
{

/// Renders a spline into an image, for use as a lookup texture. The spline is
/// sampled down the image: the top row holds its value at the start of its range,
/// the bottom row at the end, rows evenly spaced between, each row one value across.
/// Float splines give channel "Y"; colour splines "R", "G", "B" and, for four
/// channels, "A". Data and display windows are (0, 0) to resolution - 1.
class VORCELIMAGE_API SplineToImage : public Vorcel::Op
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( SplineToImage, SplineToImageTypeId, "SplineToImage", Vorcel::Op )

		SplineToImage();
		~SplineToImage() override;

		/// "spline": SplineffData, SplinefColor3fData or SplinefColor4fData.
		Vorcel::ObjectParameter *splineParameter();
		const Vorcel::ObjectParameter *splineParameter() const;

		/// "resolution": width and height in pixels, each at least 1; (8, 512) by default.
		Vorcel::V2iParameter *resolutionParameter();
		const Vorcel::V2iParameter *resolutionParameter() const;

	protected :

		Vorcel::ObjectPtr doOperation( const Vorcel::CompoundObject *operands ) override;

	private :

		Vorcel::ObjectParameterPtr m_splineParameter;
		Vorcel::V2iParameterPtr m_resolutionParameter;

};

VORCEL_DECLAREPTR( SplineToImage )

} // namespace VorcelImage

#endif // VORCELIMAGE_SPLINETOIMAGE_H
