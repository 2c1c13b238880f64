/*
 * Creates unsigned integer textures and reads them back, leaving formats to the shared transfer's
 * tables.
 */
#include "VorcelGL/UIntTexture.h"

#include "TextureTransfer.h"

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( UIntTexture )

UIntTexture::UIntTexture( unsigned int width, unsigned int height )
{
	// Without pixels, level 0 is allocated but undefined until something writes it.
	TextureTransfer::upload( *this, Upload::UIntTarget, width, height, nullptr, false );
}

UIntTexture::~UIntTexture()
{
}

VorcelImage::ImagePrimitivePtr UIntTexture::imagePrimitive() const
{
	return TextureTransfer::readBack( *this, ReadBack::UInt );
}
