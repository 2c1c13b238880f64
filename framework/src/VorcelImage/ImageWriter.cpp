/*
 * Writes an ImagePrimitive to disk through OpenImageIO. A static object registers a writer for
 * each entry of imageFormats(), and doWrite looks that entry up again by name. The entry decides
 * which channels are kept, how they are stored and whether the windows survive; the chosen
 * channels are then converted and interleaved into one byte buffer for a single write_image call.
 * The vectors names, channels, types, memoryTypes and offsets run in parallel, so an index means
 * the same channel in each. The image is checked before the file is opened, so a refused image
 * leaves an existing file as it was.
 */
#include "VorcelImage/ImageWriter.h"

#include "ImageFormats.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "OpenImageIO/imageio.h"

#include "boost/filesystem/operations.hpp"
#include "boost/format.hpp"

#include <algorithm>
#include <cstring>

using namespace Vorcel;
using namespace VorcelImage;
using namespace VorcelImage::Detail;

VORCEL_DEFINE_RUNTIMETYPED( ImageWriter )

namespace
{

// The channels every format takes, colour before alpha as PNG and TIFF expect.
const char *g_orderedChannels[] = { "R", "G", "B", "Y", "A", "Z" };

enum class ChannelType
{
	Half,
	Float,
	UInt
};

/// For data that the image's channelValid test accepted.
ChannelType channelType( const Data *data )
{
	if( runTimeCast<HalfVectorData>( data ) )
	{
		return ChannelType::Half;
	}
	if( runTimeCast<UIntVectorData>( data ) )
	{
		return ChannelType::UInt;
	}
	return ChannelType::Float;
}

OIIO::TypeDesc typeDesc( ChannelType type )
{
	switch( type )
	{
		case ChannelType::Half :
			return OIIO::TypeDesc::HALF;
		case ChannelType::UInt :
			return OIIO::TypeDesc::UINT;
		default :
			return OIIO::TypeDesc::FLOAT;
	}
}

/// Converts by value, so unsigned ints written as float keep their values
/// rather than being scaled as OpenImageIO scales integer pixels.
template<class Src, class Dst>
void copyValues( const std::vector<Src> &src, unsigned char *buffer, size_t pixelStride, size_t offset )
{
	// Pixel i starts at i * pixelStride and offset is the channel's place inside it. With a stride
	// of 10 and an offset of 6, the float of pixel 2 fills bytes 26 to 29.
	for( size_t i = 0; i < src.size(); ++i )
	{
		const Dst value = static_cast<Dst>( src[i] );
		// memcpy: with channels of mixed sizes a value need not be aligned.
		std::memcpy( buffer + i * pixelStride + offset, &value, sizeof( Dst ) );
	}
}

// Finds the source type at run time, while Dst is fixed by the caller. Together with the overload
// below, this covers each pairing of source and destination type.
template<class Dst>
void copyChannel( const Data *data, unsigned char *buffer, size_t pixelStride, size_t offset )
{
	if( auto h = runTimeCast<HalfVectorData>( data ) )
	{
		copyValues<Imath::half, Dst>( h->readable(), buffer, pixelStride, offset );
	}
	else if( auto u = runTimeCast<UIntVectorData>( data ) )
	{
		copyValues<unsigned int, Dst>( u->readable(), buffer, pixelStride, offset );
	}
	else if( auto f = runTimeCast<FloatVectorData>( data ) )
	{
		copyValues<float, Dst>( f->readable(), buffer, pixelStride, offset );
	}
}

void copyChannel( const Data *data, ChannelType type, unsigned char *buffer, size_t pixelStride, size_t offset )
{
	switch( type )
	{
		case ChannelType::Half :
			copyChannel<Imath::half>( data, buffer, pixelStride, offset );
			break;
		case ChannelType::UInt :
			copyChannel<unsigned int>( data, buffer, pixelStride, offset );
			break;
		case ChannelType::Float :
			copyChannel<float>( data, buffer, pixelStride, offset );
			break;
	}
}

void warnNotWritten( const std::string &channel, const std::string &fileName )
{
	msg( Msg::Warning, "ImageWriter::write", boost::format( "Channel \"%s\" is not written to \"%s\" : the format does not hold it." ) % channel % fileName );
}

// The -1 for a missing name is also OpenImageIO's mark for "no such channel", so the result can go
// straight into the spec.
int channelIndex( const std::vector<std::string> &names, const char *name )
{
	const auto it = std::find( names.begin(), names.end(), name );
	return it == names.end() ? -1 : int( it - names.begin() );
}

struct Registration
{
	Registration()
	{
		for( const auto &format : imageFormats() )
		{
			// Copied into the lambda by value, because the factory is called long after this loop
			// has ended. front() needs each format to list at least one extension.
			const std::string extension = format.extensions.front();
			Writer::registerWriter( format.extensions, [extension] { return WriterPtr( new ImageWriter( extension ) ); } );
		}
	}
};

const Registration g_registration;

} // namespace

ImageWriter::ImageWriter( const std::string &extension )
	:	Writer( "Writes images through OpenImageIO.", ImagePrimitiveTypeId )
{
	const ImageFormat *format = imageFormatForExtension( extension );
	if( !format )
	{
		throw InvalidArgumentException( boost::str( boost::format( "ImageWriter : unsupported extension \"%s\"." ) % extension ) );
	}
	m_formatName = format->name;
}

ImageWriter::~ImageWriter()
{
}

const std::string &ImageWriter::formatName() const
{
	return m_formatName;
}

void ImageWriter::doWrite( const CompoundObject *operands )
{
	const ImagePrimitive *image = operands->member<ImagePrimitive>( "object", true );
	const std::string &fileName = operands->member<StringData>( "fileName", true )->readable();
	// Dereferenced without a test: the constructor took m_formatName from a format entry and
	// throws when there is none.
	const ImageFormat &format = *imageFormatForName( m_formatName );

	// Never returns. The code after each call relies on that, for instance on the data window not
	// being empty.
	const auto fail = [&fileName]( const std::string &reason ) {
		throw IOException( boost::str( boost::format( "Unable to write \"%s\" : %s" ) % fileName % reason ) );
	};

	const Imath::Box2i &dataWindow = image->getDataWindow();
	if( dataWindow.isEmpty() )
	{
		fail( "the data window is empty." );
	}

	// Choose the channels. An invalid channel fails the write: writing it would mean
	// inventing or dropping pixels.
	std::vector<std::string> names;
	const auto addChannel = [&]( const std::string &name ) {
		std::string reason;
		if( !image->channelValid( name, &reason ) )
		{
			fail( reason );
		}
		names.push_back( name );
	};
	// Walking the fixed list rather than the image's channels makes the file order independent of
	// how the image stores them. It also puts A and Z late, where the trimming below reaches them
	// first.
	for( const char *name : g_orderedChannels )
	{
		if( image->channels.count( name ) )
		{
			addChannel( name );
		}
	}
	for( const auto &channel : image->channels )
	{
		if( std::find_if( std::begin( g_orderedChannels ), std::end( g_orderedChannels ), [&channel]( const char *n ) { return channel.first == n; } ) != std::end( g_orderedChannels ) )
		{
			continue;
		}
		if( format.keepsWindowsAndNames )
		{
			addChannel( channel.first );
		}
		else
		{
			warnNotWritten( channel.first, fileName );
		}
	}
	if( !format.channelCounts.empty() )
	{
		// Drops channels from the end until the format accepts the count. If 1 and 3 are allowed,
		// R, G, B, A loses A and stops at three; if no count fits, names ends up empty and the
		// write fails below.
		while( !names.empty() && std::find( format.channelCounts.begin(), format.channelCounts.end(), names.size() ) == format.channelCounts.end() )
		{
			warnNotWritten( names.back(), fileName );
			names.pop_back();
		}
	}
	// Later code calls front() on types and memoryTypes, which needs at least one channel.
	if( names.empty() )
	{
		fail( "the image has no channel to write." );
	}

	// The type of each channel in memory, and the file's.
	std::vector<const Data *> channels;
	std::vector<ChannelType> types;
	for( const auto &name : names )
	{
		channels.push_back( image->channels.find( name )->second.get() );
		types.push_back( channelType( channels.back() ) );
	}
	const bool sharedType = std::all_of( types.begin(), types.end(), [&types]( ChannelType t ) { return t == types.front(); } );

	// Box corners are inclusive, so the size is one more than their difference: a window from (10,
	// 20) to (19, 24) is 10 x 5 pixels.
	const Imath::V2i size = dataWindow.size() + Imath::V2i( 1 );
	OIIO::ImageSpec spec( size.x, size.y, int( names.size() ), OIIO::TypeDesc::FLOAT );
	std::vector<ChannelType> memoryTypes;
	OIIO::TypeDesc memoryFormat;
	switch( format.storage )
	{
		case StorageType::Native :
			memoryTypes = types;
			spec.set_format( typeDesc( types.front() ) );
			// OpenImageIO takes an empty channelformats to mean that every channel has
			// spec.format, so the list is filled only when the types differ.
			if( !sharedType )
			{
				for( ChannelType t : types )
				{
					spec.channelformats.push_back( typeDesc( t ) );
				}
			}
			// Unknown: the buffer holds every channel in its own type.
			memoryFormat = OIIO::TypeDesc::UNKNOWN;
			break;
		case StorageType::Common :
			// One type must serve all channels here. Three half channels stay half, but adding a
			// float or unsigned int channel turns all four into float.
			memoryTypes.assign( types.size(), sharedType ? types.front() : ChannelType::Float );
			memoryFormat = typeDesc( memoryTypes.front() );
			spec.set_format( memoryFormat );
			break;
		case StorageType::UInt8 :
			// The buffer holds floats and OpenImageIO does the quantising, mapping 0 to 1 onto 0
			// to 255. An unsigned int 1 is therefore copied as 1.0 and stored as 255.
			memoryTypes.assign( types.size(), ChannelType::Float );
			memoryFormat = OIIO::TypeDesc::FLOAT;
			spec.set_format( OIIO::TypeDesc::UINT8 );
			break;
	}

	spec.channelnames = names;
	spec.alpha_channel = channelIndex( names, "A" );
	spec.z_channel = channelIndex( names, "Z" );
	if( format.keepsWindowsAndNames )
	{
		Imath::Box2i displayWindow = image->getDisplayWindow();
		// size() + 1 on an empty box would not give a usable width, so the data window stands in
		// for a missing display window.
		if( displayWindow.isEmpty() )
		{
			displayWindow = dataWindow;
		}
		spec.x = dataWindow.min.x;
		spec.y = dataWindow.min.y;
		spec.full_x = displayWindow.min.x;
		spec.full_y = displayWindow.min.y;
		spec.full_width = displayWindow.size().x + 1;
		spec.full_height = displayWindow.size().y + 1;
	}
	else
	{
		// Without window support the pixels are placed at the origin, and the data window's
		// position is lost.
		spec.x = spec.y = 0;
		spec.full_x = spec.full_y = 0;
		spec.full_width = size.x;
		spec.full_height = size.y;
	}

	// Interleave.
	std::vector<size_t> offsets;
	size_t pixelStride = 0;
	// Offsets come from the types in memory, not those in the file. Half R, G, B with a float Z
	// gives offsets 0, 2, 4, 6 and a stride of 10; the same channels all held as float give 0, 4,
	// 8, 12 and 16.
	for( ChannelType t : memoryTypes )
	{
		offsets.push_back( pixelStride );
		pixelStride += typeDesc( t ).size();
	}
	// copyValues runs to the length of its source, so the buffer is large enough only because
	// addChannel has put every channel through channelValid.
	std::vector<unsigned char> buffer( image->channelSize() * pixelStride );
	for( size_t c = 0; c < channels.size(); ++c )
	{
		copyChannel( channels[c], memoryTypes[c], buffer.data(), pixelStride, offsets[c] );
	}

	std::unique_ptr<OIIO::ImageOutput> output = OIIO::ImageOutput::create( format.name );
	if( !output )
	{
		fail( OIIO::geterror() );
	}
	if( !output->open( fileName, spec ) )
	{
		fail( output->geterror() );
	}
	// A file left half written would pass for an image, so it goes.
	const auto failWritten = [&]( const std::string &error ) {
		// The output goes first, since some platforms will not delete a file that is still open.
		// The message must already be a string of its own, as output can't be asked for it
		// afterwards.
		output.reset();
		// Taking an error code keeps a failed removal from throwing in place of the write error.
		boost::system::error_code ignored;
		boost::filesystem::remove( fileName, ignored );
		fail( error );
	};
	if( !output->write_image( memoryFormat, buffer.data(), pixelStride ) )
	{
		const std::string error = output->geterror();
		output->close();
		failWritten( error );
	}
	// Data may reach the disk only on closing, so a failure here counts as a failed write.
	if( !output->close() )
	{
		failWritten( output->geterror() );
	}
}
