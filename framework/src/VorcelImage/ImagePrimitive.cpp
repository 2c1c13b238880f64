/*
 * Stores an image as a data window, a display window and a map of named channels, each an array
 * with one element per pixel of the data window. Callers may edit the map directly, and
 * setDataWindow() does not resize the arrays, so channelValid() is there to compare an array's
 * type and length with what channelSize() expects. Copying, comparing, hashing and memory counting
 * all walk the same map and allow for null entries.
 */
#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

#include <limits>

using namespace Vorcel;
using namespace VorcelImage;

VORCEL_DEFINE_RUNTIMETYPED( ImagePrimitive )

namespace
{

size_t elementCount( const Data *data )
{
	if( auto f = runTimeCast<FloatVectorData>( data ) )
	{
		return f->readable().size();
	}
	if( auto h = runTimeCast<HalfVectorData>( data ) )
	{
		return h->readable().size();
	}
	if( auto u = runTimeCast<UIntVectorData>( data ) )
	{
		return u->readable().size();
	}
	// Marks data of another type. channelSize() returns the same value for a window too large to
	// hold, so channelValid() must call isSupported() before it compares sizes.
	return std::numeric_limits<size_t>::max();
}

bool isSupported( const Data *data )
{
	return runTimeCast<FloatVectorData>( data ) || runTimeCast<HalfVectorData>( data ) || runTimeCast<UIntVectorData>( data );
}

bool dataEqual( const Data *a, const Data *b )
{
	if( !a || !b )
	{
		// Two null entries are equal; null and real data are not.
		return a == b;
	}
	return a->isEqualTo( b );
}

} // namespace

ImagePrimitive::ImagePrimitive( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow )
	:	m_dataWindow( dataWindow ), m_displayWindow( displayWindow )
{
}

ImagePrimitive::~ImagePrimitive()
{
}

const Imath::Box2i &ImagePrimitive::getDataWindow() const
{
	return m_dataWindow;
}

void ImagePrimitive::setDataWindow( const Imath::Box2i &dataWindow )
{
	m_dataWindow = dataWindow;
}

const Imath::Box2i &ImagePrimitive::getDisplayWindow() const
{
	return m_displayWindow;
}

void ImagePrimitive::setDisplayWindow( const Imath::Box2i &displayWindow )
{
	m_displayWindow = displayWindow;
}

size_t ImagePrimitive::channelSize() const
{
	// Must come before the arithmetic: an empty box has its maximum below its minimum, and a
	// negative width would turn into a huge unsigned one.
	if( m_dataWindow.isEmpty() )
	{
		return 0;
	}
	// In 64 bits: a window spanning most of the int range is wider than an int holds.
	const unsigned long long width = (long long)m_dataWindow.max.x - m_dataWindow.min.x + 1;
	// Windows include both ends, hence the added 1: rows 0 to 479 make a height of 480.
	const unsigned long long height = (long long)m_dataWindow.max.y - m_dataWindow.min.y + 1;
	unsigned long long size = 0;
	// A window over the full int range is 2^32 pixels each way, and the product, 2^64, is one more
	// than 64 bits hold. The second test matters where size_t is narrower than that.
	if( __builtin_mul_overflow( width, height, &size ) || size > std::numeric_limits<size_t>::max() )
	{
		// No allocation can hold it, so no channel can match and creating one fails cleanly.
		return std::numeric_limits<size_t>::max();
	}
	return size;
}

bool ImagePrimitive::channelValid( const std::string &name, std::string *reason ) const
{
	const auto it = channels.find( name );
	if( it == channels.end() )
	{
		if( reason )
		{
			*reason = boost::str( boost::format( "Channel \"%s\" does not exist." ) % name );
		}
		return false;
	}

	std::string dataReason;
	// Asks for the inner reason only if the caller wants one, so no text is formatted for a plain
	// yes or no.
	if( !channelValid( it->second.get(), reason ? &dataReason : nullptr ) )
	{
		if( reason )
		{
			*reason = boost::str( boost::format( "Channel \"%s\" : %s" ) % name % dataReason );
		}
		return false;
	}
	return true;
}

bool ImagePrimitive::channelValid( const Data *data, std::string *reason ) const
{
	if( !data )
	{
		if( reason )
		{
			*reason = "No data.";
		}
		return false;
	}

	if( !isSupported( data ) )
	{
		if( reason )
		{
			*reason = boost::str( boost::format( "Unsupported data type \"%s\"." ) % data->typeName() );
		}
		return false;
	}

	const size_t size = elementCount( data );
	const size_t expected = channelSize();
	if( size != expected )
	{
		if( reason )
		{
			*reason = boost::str( boost::format( "Holds %d elements where the data window has %d pixels." ) % size % expected );
		}
		return false;
	}
	return true;
}

ObjectPtr ImagePrimitive::copy() const
{
	ImagePrimitivePtr result = new ImagePrimitive( m_dataWindow, m_displayWindow );
	for( const auto &channel : channels )
	{
		// Each channel goes through its own copy() instead of sharing the pointer, and a null
		// entry stays null under its name.
		DataPtr data = channel.second ? runTimeCast<Data>( channel.second->copy() ) : nullptr;
		result->channels[channel.first] = data;
	}
	return result;
}

bool ImagePrimitive::isEqualTo( const Object *other ) const
{
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	// The static cast depends on Object::isEqualTo() above having refused null and objects of
	// other types.
	const ImagePrimitive *image = static_cast<const ImagePrimitive *>( other );
	if( m_dataWindow != image->m_dataWindow || m_displayWindow != image->m_displayWindow || channels.size() != image->channels.size() )
	{
		return false;
	}
	// The channel counts are equal by now, so testing a against its end keeps b in range too.
	for( auto a = channels.begin(), b = image->channels.begin(); a != channels.end(); ++a, ++b )
	{
		if( a->first != b->first || !dataEqual( a->second.get(), b->second.get() ) )
		{
			return false;
		}
	}
	return true;
}

// Covers what isEqualTo() compares: windows, channel names and data. A field added to one belongs
// in the other, or equal images could hash differently.
void ImagePrimitive::hash( MurmurHash &h ) const
{
	Object::hash( h );
	h.append( m_dataWindow );
	h.append( m_displayWindow );
	h.append( (unsigned long long)channels.size() );
	for( const auto &channel : channels )
	{
		h.append( channel.first );
		// A null entry must not hash like the next channel's content.
		h.append( bool( channel.second ) );
		if( channel.second )
		{
			channel.second->hash( h );
		}
	}
}

size_t ImagePrimitive::memoryUsage() const
{
	// The base figure stands for the Object part, so sizeof( Object ) is taken off to avoid
	// counting it twice.
	size_t result = Object::memoryUsage() + sizeof( ImagePrimitive ) - sizeof( Object );
	for( const auto &channel : channels )
	{
		result += sizeof( ChannelMap::value_type ) + channel.first.capacity();
		if( channel.second )
		{
			result += channel.second->memoryUsage();
		}
	}
	return result;
}
