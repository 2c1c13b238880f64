/*
 * Reads flat images through OpenImageIO into an ImagePrimitive. A static object registers the
 * reader for the extensions in the format table, without a test, so the extension alone selects
 * it. doRead() opens the file, takes both windows from its header and reads the channels one by
 * one; a failure to open or read becomes an IOException that names the file.
 */
#include "VorcelImage/ImageReader.h"

#include "ImageFormats.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"

#include "OpenImageIO/imageio.h"

#include "boost/format.hpp"

using namespace Vorcel;
using namespace VorcelImage;
using namespace VorcelImage::Detail;

VORCEL_DEFINE_RUNTIMETYPED( ImageReader )

namespace
{

// T must have the layout that type describes, because OpenImageIO writes its values straight into
// the vector's memory.
template<class T>
DataPtr readChannel( OIIO::ImageInput &input, int channel, OIIO::TypeDesc type, size_t size )
{
	boost::intrusive_ptr<TypedData<std::vector<T>>> data = new TypedData<std::vector<T>>;
	data->writable().resize( size );
	// The first two arguments choose the first subimage at full resolution. The channel range
	// excludes its end, so this reads a single channel.
	if( !input.read_image( 0, 0, channel, channel + 1, type, data->writable().data() ) )
	{
		return nullptr;
	}
	return data;
}

struct Registration
{
	Registration()
	{
		for( const auto &format : imageFormats() )
		{
			Reader::registerReader( format.extensions, [] { return ReaderPtr( new ImageReader ); } );
		}
	}
};

const Registration g_registration;

} // namespace

ImageReader::ImageReader()
	:	Reader( "Reads images through OpenImageIO." )
{
}

ImageReader::~ImageReader()
{
}

ObjectPtr ImageReader::doRead( const CompoundObject *operands )
{
	const std::string &fileName = operands->member<StringData>( "fileName", true )->readable();
	const auto fail = [&fileName]( const std::string &reason ) {
		throw IOException( boost::str( boost::format( "Unable to read \"%s\" : %s" ) % fileName % reason ) );
	};

	std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open( fileName );
	if( !input )
	{
		// fail() always throws, so input is not null after this block.
		fail( OIIO::geterror() );
	}
	const OIIO::ImageSpec spec = input->spec();
	if( spec.deep || spec.depth > 1 || spec.width <= 0 || spec.height <= 0 )
	{
		fail( "only flat 2-D images are supported." );
	}

	// Turns sizes into inclusive corners: x = 10 with a width of 100 spans 10 to 109.
	const Imath::Box2i dataWindow( Imath::V2i( spec.x, spec.y ), Imath::V2i( spec.x + spec.width - 1, spec.y + spec.height - 1 ) );
	// Stays the same as the data window when the file gives no full size.
	Imath::Box2i displayWindow = dataWindow;
	if( spec.full_width > 0 && spec.full_height > 0 )
	{
		displayWindow = Imath::Box2i(
			Imath::V2i( spec.full_x, spec.full_y ),
			Imath::V2i( spec.full_x + spec.full_width - 1, spec.full_y + spec.full_height - 1 )
		);
	}

	ImagePrimitivePtr result = new ImagePrimitive( dataWindow, displayWindow );
	const size_t size = result->channelSize();
	for( int c = 0; c < spec.nchannels; ++c )
	{
		// The type is taken per channel, so half colours and unsigned int ids in one file each
		// keep their own.
		const OIIO::TypeDesc type = spec.channelformat( c );
		DataPtr data;
		if( type == OIIO::TypeDesc::HALF )
		{
			data = readChannel<Imath::half>( *input, c, type, size );
		}
		else if( type == OIIO::TypeDesc::UINT )
		{
			data = readChannel<unsigned int>( *input, c, type, size );
		}
		else
		{
			// Other types are converted to float by OpenImageIO, which maps 8-bit values of 0 to
			// 255 onto 0 to 1.
			data = readChannel<float>( *input, c, OIIO::TypeDesc::FLOAT, size );
		}
		if( !data )
		{
			fail( input->geterror() );
		}
		result->channels[spec.channel_name( c )] = data;
	}
	return result;
}
