#ifndef VORCELGL_UINTTEXTURE_H
#define VORCELGL_UINTTEXTURE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

namespace VorcelGL
{

/// A single-channel 32-bit unsigned-integer render target. GL errors of making it are left
/// pending for the caller's next check.
class VORCELGL_API UIntTexture : public Texture
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( UIntTexture, UIntTextureTypeId, "VorcelGL::UIntTexture", Texture )

		UIntTexture( unsigned int width, unsigned int height );
		~UIntTexture() override;

		/// Unsigned-int channel "Y".
		VorcelImage::ImagePrimitivePtr imagePrimitive() const override;

};

VORCEL_DECLAREPTR( UIntTexture )

} // namespace VorcelGL

#endif // VORCELGL_UINTTEXTURE_H
