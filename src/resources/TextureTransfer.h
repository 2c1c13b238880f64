#ifndef VORCELGL_TEXTURETRANSFER_H
#define VORCELGL_TEXTURETRANSFER_H

// Shared by the texture kinds: what differs between them is a row of the format tables; the upload,
// the read-back and the row reversal are written once.

#include "VorcelGL/GL.h"
#include "VorcelGL/NumericTraits.h"
#include "VorcelGL/Texture.h"

#include "Unorm16Kernels.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "VorcelImage/ImagePrimitive.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// The uploads of the texture kinds: each names a row of the upload table beside the transfers,
/// which holds its formats, its sampling and what it leaves to the caller.
enum class Upload
{
	ColorTarget,
	RGB16,
	RGBA16,
	Alpha,
	Luminance,
	LuminanceAlpha,
	DepthTarget,
	UIntTarget,
	Count
};

/// The read-backs of the texture kinds, likewise each a row of the read-back table.
enum class ReadBack
{
	RGB,
	RGBA,
	RGB16,
	RGBA16,
	Alpha,
	Luminance,
	LuminanceAlpha,
	Depth,
	UInt,
	Count
};

/// The pixels of an upload: up to four channels of one element type, each width x height values
/// top row first, interleaved pixel by pixel in the order given.
struct ChannelSource
{
	const void *channels[4];
	unsigned numChannels;
	size_t elementSize;
	/// The GL type of the elements (0 for element types GL has none for).
	GLenum type;
	/// Writes texture rows [firstRow, firstRow + numRows), counted bottom row first, interleaved into `out`.
	void (*interleave)( const ChannelSource &source, size_t width, size_t height, size_t firstRow, size_t numRows, void *out );
};

struct Unconverted
{
	template<typename T>
	T operator()( T value ) const
	{
		return value;
	}
};

struct ToUnorm16
{
	uint16_t operator()( float value ) const
	{
		return unorm16( value );
	}
};

template<typename T, unsigned NumChannels, typename Out = T, typename Convert = Unconverted>
void interleaveRows( const std::vector<T> *const *channels, size_t width, size_t height, size_t firstRow, size_t numRows, Out *out, Convert convert = Convert() )
{
	for( size_t y = firstRow; y < firstRow + numRows; ++y )
	{
		// Texture row y holds the source's row height - 1 - y.
		const size_t sourceRow = ( height - 1 - y ) * width;
		if constexpr( NumChannels == 1 )
		{
			const T *in = channels[0]->data() + sourceRow;
			out = std::transform( in, in + width, out, convert );
			continue;
		}
		const T *in[NumChannels];
		for( unsigned k = 0; k < NumChannels; ++k )
		{
			in[k] = channels[k]->data() + sourceRow;
		}
		for( size_t x = 0; x < width; ++x )
		{
			for( unsigned k = 0; k < NumChannels; ++k )
			{
				*out++ = convert( in[k][x] );
			}
		}
	}
}

template<typename T>
void interleaveSource( const ChannelSource &source, size_t width, size_t height, size_t firstRow, size_t numRows, void *out )
{
	const std::vector<T> *channels[4];
	for( unsigned k = 0; k < 4; ++k )
	{
		channels[k] = static_cast<const std::vector<T> *>( source.channels[k] );
	}
	T *typedOut = static_cast<T *>( out );
	switch( source.numChannels )
	{
		case 1 : interleaveRows<T, 1>( channels, width, height, firstRow, numRows, typedOut ); break;
		case 2 : interleaveRows<T, 2>( channels, width, height, firstRow, numRows, typedOut ); break;
		case 3 : interleaveRows<T, 3>( channels, width, height, firstRow, numRows, typedOut ); break;
		default : interleaveRows<T, 4>( channels, width, height, firstRow, numRows, typedOut ); break;
	}
}

// Float channels for a 16-bit normalised format, converted on the way as GL would convert them:
// GL then copies the values instead of converting them itself, which is faster.
inline void interleaveFloatAsUnorm16( const ChannelSource &source, size_t width, size_t height, size_t firstRow, size_t numRows, void *out )
{
	const std::vector<float> *channels[4];
	for( unsigned k = 0; k < 4; ++k )
	{
		channels[k] = static_cast<const std::vector<float> *>( source.channels[k] );
	}
	uint16_t *typedOut = static_cast<uint16_t *>( out );
	switch( source.numChannels )
	{
		case 1 : interleaveRows<float, 1>( channels, width, height, firstRow, numRows, typedOut, ToUnorm16() ); break;
		case 2 : interleaveRows<float, 2>( channels, width, height, firstRow, numRows, typedOut, ToUnorm16() ); break;
		case 3 : interleaveRows<float, 3>( channels, width, height, firstRow, numRows, typedOut, ToUnorm16() ); break;
		default :
			for( size_t y = firstRow; y < firstRow + numRows; ++y )
			{
				// Texture row y holds the source's row height - 1 - y.
				const size_t sourceRow = ( height - 1 - y ) * width;
				const float *in[4] = { channels[0]->data() + sourceRow, channels[1]->data() + sourceRow, channels[2]->data() + sourceRow, channels[3]->data() + sourceRow };
				interleaveRowAsUnorm16RGBA( in, width, typedOut );
				typedOut += 4 * width;
			}
			break;
	}
}

/// The source of `numChannels` (1 to 4) float arrays, whose sizes the caller has checked, uploaded
/// as GL_UNSIGNED_SHORT: only for 16-bit normalised internal formats.
inline ChannelSource unorm16ChannelSource( const std::vector<float> *const *channels, unsigned numChannels )
{
	ChannelSource result = { { nullptr, nullptr, nullptr, nullptr }, numChannels, sizeof( uint16_t ), GL_UNSIGNED_SHORT, &interleaveFloatAsUnorm16 };
	for( unsigned k = 0; k < numChannels; ++k )
	{
		result.channels[k] = channels[k];
	}
	return result;
}

/// The source of `numChannels` (1 to 4) arrays of T, whose sizes the caller has checked.
template<typename T>
ChannelSource channelSource( const std::vector<T> *const *channels, unsigned numChannels )
{
	ChannelSource result = { { nullptr, nullptr, nullptr, nullptr }, numChannels, sizeof( T ), NumericTraits<T>::glType(), &interleaveSource<T> };
	for( unsigned k = 0; k < numChannels; ++k )
	{
		result.channels[k] = channels[k];
	}
	return result;
}

/// Throws Vorcel::Exception with `error` unless every non-null channel holds exactly `count` elements.
template<typename T>
void checkChannelSizes( const std::vector<T> *const *channels, unsigned numChannels, size_t count, const char *error )
{
	for( unsigned k = 0; k < numChannels; ++k )
	{
		if( channels[k] && channels[k]->size() != count )
		{
			throw Vorcel::Exception( error );
		}
	}
}

/// Calls `f( T() )` for the first element type T of the list whose vector data has type id `id`;
/// false when none has.
template<typename... T>
struct ElementTypes
{
	template<typename F>
	static bool forTypeId( Vorcel::TypeId id, F &&f )
	{
		return ( ( id == Vorcel::TypedData<std::vector<T>>::staticTypeId() && ( f( T() ), true ) ) || ... );
	}
};

/// Throws Vorcel::InvalidArgumentException "<what> is null." for a missing channel or image where
/// one is required: the type tests and the typed-data dispatch would otherwise dereference it.
inline void checkGiven( const void *object, const char *what )
{
	if( !object )
	{
		throw Vorcel::InvalidArgumentException( boost::str( boost::format( "%s is null." ) % what ) );
	}
}

/// The upload and the read-back every texture kind shares, parameterised by the format tables.
struct TextureTransfer
{

	/// Generates the texture's GL name and fills it as the format says: its sampler settings, then
	/// level 0 from the channels (top row first, so reversed on the way; null leaves the store
	/// undefined, as render targets want), then the mipmap levels when asked. With `defineImage`
	/// false no storage is made at all. Runs under the plain pixel-store layout whatever the host has set.
	static void upload( Texture &texture, Upload upload, unsigned width, unsigned height, const ChannelSource *pixels, bool mipMap, bool defineImage = true );

	/// Level 0 read back as an image of the format's channels, rows top row first.
	static VorcelImage::ImagePrimitivePtr readBack( const Texture &texture, ReadBack readBack );

};

/// The size of a texture made from an image: its data window's size plus one in each direction,
/// an empty (inverted) window counting as size 0. Worked in 64 bits so that no window overflows.
inline void textureSize( const VorcelImage::ImagePrimitive *image, unsigned &width, unsigned &height )
{
	const Imath::Box2i &window = image->getDataWindow();
	const auto side = [&window]( int k ) -> unsigned {
		const int64_t size = window.isEmpty() ? 0 : int64_t( window.max[k] ) - int64_t( window.min[k] );
		return static_cast<unsigned>( std::min<int64_t>( size + 1, std::numeric_limits<unsigned>::max() ) );
	};
	width = side( 0 );
	height = side( 1 );
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_TEXTURETRANSFER_H
