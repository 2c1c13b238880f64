#ifndef VORCELGL_LUMINANCETEXTURE_H
#define VORCELGL_LUMINANCETEXTURE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/Data.h"

namespace VorcelGL
{

/// A texture of luminance, or of luminance and alpha.
class VORCELGL_API LuminanceTexture : public Texture
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( LuminanceTexture, LuminanceTextureTypeId, "VorcelGL::LuminanceTexture", Texture )

		/// From numeric vectors of one class holding width x height values each, top row first;
		/// alpha may be null.
		LuminanceTexture( unsigned int width, unsigned int height, const Vorcel::Data *luminance, const Vorcel::Data *alpha, bool mipMap );
		/// From the image's valid "Y" channel and its "A" channel when that is valid too, sized by
		/// the data window.
		LuminanceTexture( const VorcelImage::ImagePrimitive *image, bool mipMap );
		~LuminanceTexture() override;

		/// Float channel "Y" and, when the texture has alpha, "A".
		VorcelImage::ImagePrimitivePtr imagePrimitive() const override;

	private :

		struct Constructor;

		void construct( unsigned int width, unsigned int height, const Vorcel::Data *luminance, const Vorcel::Data *alpha, bool mipMap );

};

VORCEL_DECLAREPTR( LuminanceTexture )

} // namespace VorcelGL

#endif // VORCELGL_LUMINANCETEXTURE_H
