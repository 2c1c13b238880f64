#include "VorcelGL/ColorTexture.h"

#include "TextureTransfer.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <algorithm>
#include <iterator>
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

// Returns null when none of the names is present; the image goes on owning the data.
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

// The read-back of each internal format that has one of its own; any other reads as RGB, without
// an "A" channel.
struct InternalFormatReadBack
{
	GLint internalFormat;
	ReadBack readBack;
};

const InternalFormatReadBack g_readBacks[] = {
	{ GL_RGBA,    ReadBack::RGBA },   // the render target, its format reported as it was asked for
	{ GL_RGBA8,   ReadBack::RGBA },   // or as the sized format the driver chose
	{ GL_RGBA32F, ReadBack::RGBA },   // floating-point colour
	{ GL_RGBA16,  ReadBack::RGBA16 }, // channel arrays with alpha: 16-bit normalised values, read as such
	{ GL_RGB16,   ReadBack::RGB16 },  // channel arrays without alpha
};

} // namespace

ColorTexture::ColorTexture( unsigned int width, unsigned int height )
{
	TextureTransfer::upload( *this, Upload::ColorTarget, width, height, nullptr, false );
}

ColorTexture::ColorTexture( unsigned int width, unsigned int height, const Vorcel::Data *red, const Vorcel::Data *green, const Vorcel::Data *blue, const Vorcel::Data *alpha )
{
	construct( width, height, red, green, blue, alpha, true );
}

ColorTexture::ColorTexture( const VorcelImage::ImagePrimitive *image )
{
	// Mipmaps are on unless the caller chooses through the other image constructor.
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
	// Alpha may be missing: channels[3] is then null and an RGB texture results.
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
	// The static_casts in templateConstruct() rely on this check, because only red's type is
	// looked up afterwards.
	if( green->typeId() != type || blue->typeId() != type || ( alpha && alpha->typeId() != type ) )
	{
		throw Vorcel::Exception( "Channel types do not match." );
	}

	const bool handled = ColorElementTypes::forTypeId(
		type,
		[&]( auto element ) {
			// The argument only carries the element type, so float channels lead to
			// templateConstruct<float>().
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
	TextureTransfer::upload( *this, alpha ? Upload::RGBA16 : Upload::RGB16, width, height, &pixels, mipMap );
}

VorcelImage::ImagePrimitivePtr ColorTexture::imagePrimitive() const
{
	const GLint internalFormat = levelParameter( GL_TEXTURE_INTERNAL_FORMAT );
	const auto it = std::find_if(
		std::begin( g_readBacks ), std::end( g_readBacks ),
		[internalFormat]( const InternalFormatReadBack &r ) { return r.internalFormat == internalFormat; }
	);
	return TextureTransfer::readBack( *this, it != std::end( g_readBacks ) ? it->readBack : ReadBack::RGB );
}
