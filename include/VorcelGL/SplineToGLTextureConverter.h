#ifndef VORCELGL_SPLINETOGLTEXTURECONVERTER_H
#define VORCELGL_SPLINETOGLTEXTURECONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/TypedParameter.h"

namespace VorcelGL
{

/// Renders a spline of float, RGB or RGBA values into an 8 x 512 image and makes a luminance or
/// colour texture of it. Makes GL calls: GL thread only.
class VORCELGL_API SplineToGLTextureConverter : public ToGLConverter
{

	public :

		typedef Vorcel::Object InputType;
		typedef Texture ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( SplineToGLTextureConverter, SplineToGLTextureConverterTypeId, "VorcelGL::SplineToGLTextureConverter", ToGLConverter )

		explicit SplineToGLTextureConverter( Vorcel::ConstObjectPtr toConvert );
		~SplineToGLTextureConverter() override;

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		// Not among the public parameters: every conversion renders at its default.
		Vorcel::V2iParameterPtr m_resolutionParameter;

		static ConverterDescription<SplineToGLTextureConverter> g_descriptionff;
		static ConverterDescription<SplineToGLTextureConverter> g_descriptionfColor3f;
		static ConverterDescription<SplineToGLTextureConverter> g_descriptionfColor4f;

};

VORCEL_DECLAREPTR( SplineToGLTextureConverter )

} // namespace VorcelGL

#endif // VORCELGL_SPLINETOGLTEXTURECONVERTER_H
