#ifndef VORCELGL_DEPTHTEXTURE_H
#define VORCELGL_DEPTHTEXTURE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/Data.h"

namespace VorcelGL
{

/// A 24-bit depth render target.
class VORCELGL_API DepthTexture : public Texture
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( DepthTexture, DepthTextureTypeId, "VorcelGL::DepthTexture", Texture )

		/// Construction from depth data is not supported: with data given a warning is reported and
		/// the texture has no image.
		DepthTexture( unsigned int width, unsigned int height, const Vorcel::Data *depthData );
		~DepthTexture() override;

		/// Float channel "Z", one depth (0 to 1) per pixel.
		VorcelImage::ImagePrimitivePtr imagePrimitive() const override;

};

VORCEL_DECLAREPTR( DepthTexture )

} // namespace VorcelGL

#endif // VORCELGL_DEPTHTEXTURE_H
