#include "VorcelImage/ImageReader.h"

#include "ImageFormats.h"

#include "VorcelImage/Detail/ExrHeader.h"
#include "VorcelImage/Detail/ScanlineReads.h"
#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

#include "OpenImageIO/imageio.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <vector>

using namespace Vorcel;
using namespace VorcelImage;
using namespace VorcelImage::Detail;

VORCEL_DEFINE_RUNTIMETYPED( ImageReader )

namespace
{

// OpenImageIO's read_image reads a scanline file in runs of rows, through a buffer of a whole run
// of the image's width however few rows the image has: for a wide OpenEXR file of a few rows,
// gigabytes beyond its pixels. OpenEXR's reader adds nothing to the rows it reads, and every type
// it stores is read as stored, so its runs are read here in the same calls straight into the
// channel: the values and any error are the ones read_image gives. Other formats, tiles, a
// conversion and a changed "read_chunk" keep read_image.
int rowsPerRun( const OIIO::ImageSpec &spec )
{
	const size_t rows = VorcelImage::Detail::scanlineRunRows( spec.scanline_bytes( /* native = */ true ), spec.get_int_attribute( "tiff:RowsPerStrip", 64 ) );
	return int( std::min<size_t>( rows, size_t( std::numeric_limits<int>::max() ) ) );
}

bool readsInRuns( const OIIO::ImageInput &input, int channel, OIIO::TypeDesc type )
{
	const OIIO::ImageSpec &spec = input.spec();
	int readChunk = 256;
	OIIO::getattribute( "read_chunk", readChunk );
	return !spec.tile_width && readChunk == 256 && spec.channelformat( channel ) == type &&
		std::strcmp( input.format_name(), "openexr" ) == 0;
}

// OpenImageIO's TIFF reader reads a run of strips through a buffer it sizes from the strip's claim,
// not the image: a strip claiming more rows than the image has asks for rows that are not there,
// and a claim past 2^31 values a strip (width x channels x rows, multiplied as an int) wraps to a
// request for petabytes. Both are legal claims of a few bytes; such files are read a row at a time,
// which decodes only the rows there are, into the same values.
bool readsRowByRow( const OIIO::ImageInput &input )
{
	const OIIO::ImageSpec &spec = input.spec();
	if( spec.tile_width || std::strcmp( input.format_name(), "tiff" ) != 0 )
	{
		return false;
	}
	const VorcelImage::Detail::TiffStrips strips( spec );
	return strips.rows > spec.height || strips.overflowAnInt();
}

template<class T>
bool readRowByRow( OIIO::ImageInput &input, int channel, OIIO::TypeDesc type, T *values )
{
	const OIIO::ImageSpec &spec = input.spec();
	std::vector<T> row( size_t( spec.width ) * size_t( spec.nchannels ) );
	for( int y = 0; y < spec.height; ++y )
	{
		if( !input.read_scanline( spec.y + y, spec.z, type, row.data() ) )
		{
			return false;
		}
		for( int x = 0; x < spec.width; ++x )
		{
			*values++ = row[size_t( x ) * size_t( spec.nchannels ) + size_t( channel )];
		}
	}
	return true;
}

template<class T>
DataPtr readChannel( OIIO::ImageInput &input, int channel, OIIO::TypeDesc type, size_t size )
{
	boost::intrusive_ptr<TypedData<std::vector<T>>> data = new TypedData<std::vector<T>>;
	std::vector<T> &values = data->writable();
	values.resize( size );
	if( readsRowByRow( input ) )
	{
		return readRowByRow( input, channel, type, values.data() ) ? data : nullptr;
	}
	if( !readsInRuns( input, channel, type ) )
	{
		return input.read_image( 0, 0, channel, channel + 1, type, values.data() ) ? data : nullptr;
	}

	const OIIO::ImageSpec &spec = input.spec();
	const int rowsPerRead = rowsPerRun( spec );
	for( int y = 0; y < spec.height; y += rowsPerRead )
	{
		const int rows = std::min( rowsPerRead, spec.height - y );
		T *destination = values.data() + size_t( y ) * size_t( spec.width );
		if( !input.read_native_scanlines( 0, 0, spec.y + y, spec.y + y + rows, 0, channel, channel + 1, destination ) )
		{
			return nullptr;
		}
	}
	return data;
}

// Half channels stay half; every other type is read as 4-byte values.
bool readAsHalf( OIIO::TypeDesc type )
{
	return type == OIIO::TypeDesc::HALF;
}

// The bytes of the channels as read, saturated: a header's sizes multiply past 64 bits.
size_t channelBytes( size_t pixelBytes, size_t width, size_t height )
{
	size_t result = pixelBytes;
	for( size_t factor : { width, height } )
	{
		if( __builtin_mul_overflow( result, factor, &result ) )
		{
			return std::numeric_limits<size_t>::max();
		}
	}
	return result;
}

size_t channelBytes( const OIIO::ImageSpec &spec )
{
	size_t pixelBytes = 0;
	for( int c = 0; c < spec.nchannels; ++c )
	{
		pixelBytes += readAsHalf( spec.channelformat( c ) ) ? 2 : 4;
	}
	return channelBytes( pixelBytes, size_t( spec.width ), size_t( spec.height ) );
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
	:	Reader( "Reads images through OpenImageIO." ),
		m_maximumMegabytesParameter(
			new IntParameter(
				"maximumMegabytes",
				"The most memory, in megabytes, that the channels of an image may take once read. "
				"Files claiming more are refused before anything is allocated.",
				8192, 0, std::numeric_limits<int>::max()
			)
		)
{
	parameters()->addParameter( m_maximumMegabytesParameter );
}

ImageReader::~ImageReader()
{
}

IntParameter *ImageReader::maximumMegabytesParameter()
{
	return m_maximumMegabytesParameter.get();
}

const IntParameter *ImageReader::maximumMegabytesParameter() const
{
	return m_maximumMegabytesParameter.get();
}

ObjectPtr ImageReader::doRead( const CompoundObject *operands )
{
	const std::string &fileName = operands->member<StringData>( "fileName", true )->readable();
	const auto fail = [&fileName]( const std::string &reason ) {
		throw IOException( boost::str( boost::format( "Unable to read \"%s\" : %s" ) % fileName % reason ) );
	};

	const size_t megabyte = size_t( 1 ) << 20;
	const size_t limit = size_t( operands->member<IntData>( "maximumMegabytes", true )->readable() ) * megabyte;
	const auto checkSize = [&]( int width, int height, size_t bytes ) {
		if( bytes > limit )
		{
			fail( boost::str(
				boost::format( "its channels of %d x %d pixels would take %d MB, more than the %d MB of \"maximumMegabytes\"." ) %
					width % height % ( bytes / megabyte + ( bytes % megabyte ? 1 : 0 ) ) % ( limit / megabyte )
			) );
		}
	};

	// Opening an OpenEXR file, OpenEXR sizes and fills buffers by the width its header claims before
	// we see the image's description, so a claim past the limit is refused from the header itself. What OpenImageIO
	// would open as a flat image of these sizes is refused here exactly as below; anything else is
	// left to it.
	if( const std::optional<ExrHeader> header = readExrHeader( fileName ) )
	{
		const int64_t width = header->width();
		const int64_t height = header->height();
		const int64_t intMax = std::numeric_limits<int>::max();
		if( !header->deep && width > 0 && height > 0 && width <= intMax && height <= intMax )
		{
			checkSize( int( width ), int( height ), channelBytes( header->pixelBytes(), size_t( width ), size_t( height ) ) );
		}
	}

	std::unique_ptr<OIIO::ImageInput> input = OIIO::ImageInput::open( fileName );
	if( !input )
	{
		fail( OIIO::geterror() );
	}
	const OIIO::ImageSpec spec = input->spec();
	if( spec.deep || spec.depth > 1 || spec.width <= 0 || spec.height <= 0 )
	{
		fail( "only flat 2-D images are supported." );
	}

	// Every channel below is sized by the header's claim alone.
	checkSize( spec.width, spec.height, channelBytes( spec ) );

	const Imath::Box2i dataWindow( Imath::V2i( spec.x, spec.y ), Imath::V2i( spec.x + spec.width - 1, spec.y + spec.height - 1 ) );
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
		const OIIO::TypeDesc type = spec.channelformat( c );
		DataPtr data;
		try
		{
			if( readAsHalf( type ) )
			{
				data = readChannel<Imath::half>( *input, c, type, size );
			}
			else if( type == OIIO::TypeDesc::UINT )
			{
				data = readChannel<unsigned int>( *input, c, type, size );
			}
			else
			{
				data = readChannel<float>( *input, c, OIIO::TypeDesc::FLOAT, size );
			}
		}
		catch( const std::bad_alloc & )
		{
			// The channel itself is within the limit, but a damaged file can make OpenImageIO's
			// TIFF reader ask for a buffer of petabytes: a read that fails, like any other.
			fail( "the pixels could not be read into memory." );
		}
		if( !data )
		{
			fail( input->geterror() );
		}
		result->channels[spec.channel_name( c )] = data;
	}
	return result;
}
