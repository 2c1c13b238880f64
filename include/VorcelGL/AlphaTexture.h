#ifndef VORCELGL_ALPHATEXTURE_H
#define VORCELGL_ALPHATEXTURE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/Data.h"

namespace VorcelGL
{

/// A texture of one alpha channel (the glyph atlas of fonts).
class VORCELGL_API AlphaTexture : public Texture
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( AlphaTexture, AlphaTextureTypeId, "VorcelGL::AlphaTexture", Texture )

		/// From a numeric vector (float, double, int, unsigned int, char, unsigned char, half, short,
		/// unsigned short or 64-bit integers) of width x height values, top row first.
		AlphaTexture( unsigned int width, unsigned int height, const Vorcel::Data *data, bool mipMap );
		/// From the image's "A" channel, sized by its data window.
		AlphaTexture( const VorcelImage::ImagePrimitive *image, bool mipMap );
		~AlphaTexture() override;

		/// Float channel "A".
		VorcelImage::ImagePrimitivePtr imagePrimitive() const override;

	private :

		struct Constructor;

		void construct( unsigned int width, unsigned int height, const Vorcel::Data *data, bool mipMap );

};

VORCEL_DECLAREPTR( AlphaTexture )

} // namespace VorcelGL

#endif // VORCELGL_ALPHATEXTURE_H
