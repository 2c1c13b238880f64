/*
 * Makes depth textures for use as attachments and reads them back as images with a "Z" channel,
 * through TextureTransfer.
 */
#include "VorcelGL/DepthTexture.h"

#include "TextureTransfer.h"

#include "Vorcel/MessageHandler.h"

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( DepthTexture )

DepthTexture::DepthTexture( unsigned int width, unsigned int height, const Vorcel::Data *depthData )
{
	if( depthData )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "DepthTexture::DepthTexture", "Construction from z data not yet implemented." );
	}
	TextureTransfer::upload( *this, Upload::DepthTarget, width, height, nullptr, false, /* defineImage = */ !depthData );
}

DepthTexture::~DepthTexture()
{
}

VorcelImage::ImagePrimitivePtr DepthTexture::imagePrimitive() const
{
	// GL errors of this read stay pending for the caller's next check, whereas the constructor's
	// upload throws them.
	return TextureTransfer::readBack( *this, ReadBack::Depth );
}
