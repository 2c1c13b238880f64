#include "VorcelGL/ColorTexture.h"

#include "TextureTransfer.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <type_traits>

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( ColorTexture )

namespace
{

// Each role's names are tried in order; the first present one wins.
const char *const g_channelNames[4][3] = {
	{ "r", "R", "red" },
	{ "g", "G", "green" },
	{ "b", "B", "blue" },
	{ "a", "A", "alpha" },
};

const Vorcel::Data *findChannel( const VorcelImage::ImagePrimitive *image, const char *const names[3] )
{
	for( unsigned i = 0; i < 3; ++i )
	{
		const auto it = image->channels.find( names[i] );
		if( it != image->channels.end() )
		{
			return it->second.get();
		}
	}
	return nullptr;
}

// The element types accepted for channel arrays, in the order they are tested.
typedef ElementTypes<unsigned char, char, unsigned int, int, half, float, double> ColorElementTypes;

// Internal formats that are read back with an "A" channel.
const GLint g_alphaFormats[] = { GL_RGBA, GL_RGBA32F, GL_RGBA8, GL_RGBA16 };

} // namespace

ColorTexture::ColorTexture( unsigned int width, unsigned int height )
{
	TextureTransfer::upload( *this, g_colorTargetUpload, width, height, nullptr, false );
}

ColorTexture::ColorTexture( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha )
{
	construct( width, height, red, green, blue, alpha, true );
}

ColorTexture::ColorTexture( const VorcelImage::ImagePrimitive *image )
{
	construct( image, true );
}

ColorTexture::ColorTexture( const VorcelImage::ImagePrimitive *image, bool mipMap )
{
	construct( image, mipMap );
}

ColorTexture::~ColorTexture()
{
}

void ColorTexture::construct( const VorcelImage::ImagePrimitive *image, bool mipMap )
{
	checkGiven( image, "Image" );

	const Vorcel::Data *channels[4];
	for( unsigned k = 0; k < 4; ++k )
	{
		channels[k] = findChannel( image, g_channelNames[k] );
	}
	if( !channels[0] || !channels[1] || !channels[2] )
	{
		throw Vorcel::Exception( "Unsupported color format." );
	}

	unsigned width, height;
	textureSize( image, width, height );
	construct( width, height, channels[0], channels[1], channels[2], channels[3], mipMap );
}

void ColorTexture::construct( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha, bool mipMap )
{
	checkGiven( red, "Red channel" );
	checkGiven( green, "Green channel" );
	checkGiven( blue, "Blue channel" );

	const Vorcel::TypeId type = red->typeId();
	if( green->typeId() != type || blue->typeId() != type || ( alpha && alpha->typeId() != type ) )
	{
		throw Vorcel::Exception( "Channel types do not match." );
	}

	const bool handled = ColorElementTypes::forTypeId(
		type,
		[&]( auto element ) {
			templateConstruct<decltype( element )>( width, height, red, green, blue, alpha, mipMap );
		}
	);
	if( !handled )
	{
		throw Vorcel::Exception( boost::str( boost::format( "Unsupported channel type \"%s\"." ) % red->typeName() ) );
	}
}

template<typename T>
void ColorTexture::templateConstruct( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha, bool mipMap )
{
	typedef Vorcel::TypedData<std::vector<T>> ChannelData;
	const std::vector<T> *channels[4] = {
		&static_cast<const ChannelData *>( red )->readable(),
		&static_cast<const ChannelData *>( green )->readable(),
		&static_cast<const ChannelData *>( blue )->readable(),
		alpha ? &static_cast<const ChannelData *>( alpha )->readable() : nullptr
	};
	const unsigned numChannels = alpha ? 4 : 3;

	checkChannelSizes( channels, numChannels, size_t( width ) * height, "Image data has wrong size." );
	// Both formats are 16-bit normalised, which floats are converted into on our side.
	ChannelSource pixels;
	if constexpr( std::is_same_v<T, float> )
	{
		pixels = unorm16ChannelSource( channels, numChannels );
	}
	else
	{
		pixels = channelSource( channels, numChannels );
	}
	TextureTransfer::upload( *this, alpha ? g_rgbaUpload : g_rgbUpload, width, height, &pixels, mipMap );
}

VorcelImage::ImagePrimitivePtr ColorTexture::imagePrimitive() const
{
	const GLint internalFormat = levelParameter( GL_TEXTURE_INTERNAL_FORMAT );
	const bool hasAlpha = std::find( std::begin( g_alphaFormats ), std::end( g_alphaFormats ), internalFormat ) != std::end( g_alphaFormats );
	// The channel arrays' textures hold 16-bit normalised values, which are read as such.
	if( internalFormat == GL_RGB16 || internalFormat == GL_RGBA16 )
	{
		return TextureTransfer::readBack( *this, hasAlpha ? g_rgba16ReadBack : g_rgb16ReadBack );
	}
	return TextureTransfer::readBack( *this, hasAlpha ? g_rgbaReadBack : g_rgbReadBack );
}
