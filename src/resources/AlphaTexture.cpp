/*
 * Builds a single-channel alpha texture from an array of numbers or from an image's "A" channel,
 * and reads it back as an image. Both constructors end in one helper, which despatches on the
 * data's runtime type to a functor that checks the element count and uploads.
 */
#include "VorcelGL/AlphaTexture.h"

#include "TextureTransfer.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypeTraits.h"

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( AlphaTexture )

struct AlphaTexture::Constructor
{
	typedef void ReturnType;

	AlphaTexture *texture;
	unsigned int width;
	unsigned int height;
	bool mipMap;

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		typedef typename T::ValueType::value_type Element;
		const std::vector<Element> *channels[1] = { &data->readable() };
		// Widening before multiplying keeps the count exact: 65536 x 65536 would wrap to 0 in
		// 32-bit unsigned arithmetic.
		checkChannelSizes( channels, 1, size_t( width ) * height, "Channel data has wrong size." );
		const ChannelSource pixels = channelSource( channels, 1 );
		TextureTransfer::upload( *texture, Upload::Alpha, width, height, &pixels, mipMap );
	}
};

AlphaTexture::AlphaTexture( unsigned int width, unsigned int height, const Vorcel::Data *data, bool mipMap )
{
	construct( width, height, data, mipMap );
}

AlphaTexture::AlphaTexture( const VorcelImage::ImagePrimitive *image, bool mipMap )
{
	checkGiven( image, "Image" );
	const auto it = image->channels.find( "A" );
	// The end test also protects the later use of the iterator, which is dereferenced to get the
	// channel's data.
	if( !image->channelValid( "A" ) || it == image->channels.end() )
	{
		throw Vorcel::Exception( "Image must have at least an \"A\" channel." );
	}
	unsigned width, height;
	textureSize( image, width, height );
	construct( width, height, it->second.get(), mipMap );
}

AlphaTexture::~AlphaTexture()
{
}

void AlphaTexture::construct( unsigned int width, unsigned int height, const Vorcel::Data *data, bool mipMap )
{
	checkGiven( data, "Alpha channel" );
	Constructor constructor = { this, width, height, mipMap };
	Vorcel::Detail::DespatchTypedDataExceptionError handler;
	// The cast is only for the despatcher's parameter: the functor reads the data through
	// readable() and never writes to it.
	Vorcel::despatchTypedData<Constructor, Vorcel::TypeTraits::IsNumericVectorTypedData>(
		const_cast<Vorcel::Data *>( data ), constructor, handler
	);
}

VorcelImage::ImagePrimitivePtr AlphaTexture::imagePrimitive() const
{
	return TextureTransfer::readBack( *this, ReadBack::Alpha );
}
