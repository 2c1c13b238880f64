#ifndef VORCELGL_COLORTEXTURE_H
#define VORCELGL_COLORTEXTURE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/Data.h"

namespace VorcelGL
{

/// An RGB or RGBA texture. Channel arrays are stored as 16-bit normalised values, so values
/// outside 0 to 1 come back clamped.
class VORCELGL_API ColorTexture : public Texture
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ColorTexture, ColorTextureTypeId, "VorcelGL::ColorTexture", Texture )

		/// An empty RGBA render target of the given size, stored as 8-bit normalised values.
		ColorTexture( unsigned int width, unsigned int height );
		/// A mipmapped texture from channel arrays of one class (vectors of unsigned char, char,
		/// unsigned int, int, half, float or double) holding width x height values each, top row
		/// first. Alpha may be null.
		ColorTexture( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha );
		/// The "r"/"R"/"red", "g"/"G"/"green", "b"/"B"/"blue" and optional "a"/"A"/"alpha" channels of
		/// an image, sized by its data window, mipmapped.
		explicit ColorTexture( const VorcelImage::ImagePrimitive *image );
		ColorTexture( const VorcelImage::ImagePrimitive *image, bool mipMap );
		~ColorTexture() override;

		/// Float channels "R", "G", "B" and, when the texture has alpha, "A".
		VorcelImage::ImagePrimitivePtr imagePrimitive() const override;

	private :

		void construct( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha, bool mipMap );
		void construct( const VorcelImage::ImagePrimitive *image, bool mipMap );

		template<typename T>
		void templateConstruct( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha, bool mipMap );

};

VORCEL_DECLAREPTR( ColorTexture )

} // namespace VorcelGL

#endif // VORCELGL_COLORTEXTURE_H
