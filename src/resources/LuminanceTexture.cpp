/*
 * Builds luminance textures, with or without alpha, from channel data or from an image's "Y" and
 * "A" channels, and reads them back as images. Both constructors end in construct, which checks
 * the channels and despatches on the luminance's type. Constructor then runs with that type and
 * passes the channels to TextureTransfer, which makes the GL texture.
 */
#include "VorcelGL/LuminanceTexture.h"

#include "TextureTransfer.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypeTraits.h"

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( LuminanceTexture )

struct LuminanceTexture::Constructor
{
	typedef void ReturnType;

	LuminanceTexture *texture;
	unsigned int width;
	unsigned int height;
	bool mipMap;
	/// Of the same class as the luminance, or null. Not counted: the caller holds it for the call,
	/// and a count taken here could delete an object nobody else counts.
	const Vorcel::Data *alpha;

	template<typename T>
	ReturnType operator()( typename T::Ptr luminance )
	{
		typedef typename T::ValueType::value_type Element;
		// The cast of alpha relies on construct having compared the two type ids before
		// despatching.
		const std::vector<Element> *channels[2] = {
			&luminance->readable(),
			alpha ? &static_cast<const T *>( alpha )->readable() : nullptr
		};
		const unsigned numChannels = alpha ? 2 : 1;
		// Widened before multiplying: 65536 by 65536 would wrap to 0 in 32-bit arithmetic and let
		// empty channels pass.
		checkChannelSizes( channels, numChannels, size_t( width ) * height, "Image data has wrong size." );
		const ChannelSource pixels = channelSource( channels, numChannels );
		TextureTransfer::upload( *texture, alpha ? Upload::LuminanceAlpha : Upload::Luminance, width, height, &pixels, mipMap );
	}
};

LuminanceTexture::LuminanceTexture( unsigned int width, unsigned int height, const Vorcel::Data *luminance, const Vorcel::Data *alpha, bool mipMap )
{
	construct( width, height, luminance, alpha, mipMap );
}

LuminanceTexture::LuminanceTexture( const VorcelImage::ImagePrimitive *image, bool mipMap )
{
	checkGiven( image, "Image" );
	// An invalid "A" is dropped silently; an invalid "Y" counts as none.
	const auto validChannel = [image]( const char *name ) -> const Vorcel::Data * {
		const auto it = image->channels.find( name );
		return it != image->channels.end() && image->channelValid( name ) ? it->second.get() : nullptr;
	};
	const Vorcel::Data *luminance = validChannel( "Y" );
	const Vorcel::Data *alpha = validChannel( "A" );
	if( !luminance )
	{
		throw Vorcel::Exception( "Image must have at least a \"Y\" channel." );
	}
	unsigned width, height;
	textureSize( image, width, height );
	construct( width, height, luminance, alpha, mipMap );
}

LuminanceTexture::~LuminanceTexture()
{
}

void LuminanceTexture::construct( unsigned int width, unsigned int height, const Vorcel::Data *luminance, const Vorcel::Data *alpha, bool mipMap )
{
	checkGiven( luminance, "Luminance channel" );
	// Constructor casts alpha to the luminance's class, so float luminance with half alpha has to
	// stop here.
	if( alpha && alpha->typeId() != luminance->typeId() )
	{
		throw Vorcel::Exception( "Channel types do not match." );
	}

	Constructor constructor = { this, width, height, mipMap, alpha };
	Vorcel::Detail::DespatchTypedDataExceptionError handler;
	// The functor only reads the data, through readable(), so casting const away does not let it
	// change the caller's channels.
	Vorcel::despatchTypedData<Constructor, Vorcel::TypeTraits::IsNumericVectorTypedData>(
		const_cast<Vorcel::Data *>( luminance ), constructor, handler
	);
}

VorcelImage::ImagePrimitivePtr LuminanceTexture::imagePrimitive() const
{
	// GL is asked whether level 0 has alpha bits, so no flag needs keeping: none gives "Y" alone,
	// otherwise "Y" and "A".
	return TextureTransfer::readBack( *this, levelParameter( GL_TEXTURE_ALPHA_SIZE ) ? ReadBack::LuminanceAlpha : ReadBack::Luminance );
}
