#include "VorcelGL/Texture.h"

#include "VorcelGL/Exception.h"

#include "ExceptionDetail.h"
#include "TextureTransfer.h"

#include "Vorcel/TypedData.h"

#if defined( __linux__ )
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( Texture )

//////////////////////////////////////////////////////////////////////////
// ScopedPixelStore
//////////////////////////////////////////////////////////////////////////

namespace
{

struct PixelStoreParameter
{
	GLenum parameter[2]; // indexed by ScopedPixelStore::Direction
	GLint transferValue;
};

// The alignment comes first: it is the one entry a transfer may leave set.
const PixelStoreParameter g_pixelStoreParameters[] = {
	{ { GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT }, 1 },
	{ { GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH }, 0 },
	{ { GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS }, 0 },
	{ { GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS }, 0 },
	{ { GL_UNPACK_SWAP_BYTES, GL_PACK_SWAP_BYTES }, GL_FALSE },
};

// The pixel-transfer state of the compatibility profile, with the values that change nothing.
struct PixelTransferParameter
{
	GLenum parameter;
	GLfloat neutralValue;
};

const PixelTransferParameter g_pixelTransferParameters[] = {
	{ GL_MAP_COLOR, 0.0f }, { GL_MAP_STENCIL, 0.0f },
	{ GL_RED_SCALE, 1.0f }, { GL_GREEN_SCALE, 1.0f }, { GL_BLUE_SCALE, 1.0f }, { GL_ALPHA_SCALE, 1.0f }, { GL_DEPTH_SCALE, 1.0f },
	{ GL_RED_BIAS, 0.0f }, { GL_GREEN_BIAS, 0.0f }, { GL_BLUE_BIAS, 0.0f }, { GL_ALPHA_BIAS, 0.0f }, { GL_DEPTH_BIAS, 0.0f },
	{ GL_INDEX_SHIFT, 0.0f }, { GL_INDEX_OFFSET, 0.0f },
};

// The core profile has no pixel transfer, and refuses its queries.
bool hasPixelTransfer()
{
	if( GLEW_VERSION_3_2 )
	{
		GLint profile = 0;
		glGetIntegerv( GL_CONTEXT_PROFILE_MASK, &profile );
		return profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT;
	}
	return !GLEW_VERSION_3_1 || GLEW_ARB_compatibility;
}

// The size of the strips in which uploads are interleaved and read-backs split.
const size_t g_stripBytes = 1 << 20;
// Read-backs of 16-bit values split a strip just read by GL: small enough to stay in a core's own
// cache between the read and the split.
const size_t g_unorm16StripBytes = 1 << 18;

const GLenum g_pixelBufferTarget[2] = { GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER };
const GLenum g_pixelBufferBinding[2] = { GL_PIXEL_UNPACK_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER_BINDING };

} // namespace

ScopedPixelStore::ScopedPixelStore( Direction direction, bool leaveAlignmentAtOne )
	:	m_direction( direction ), m_leaveAlignmentAtOne( leaveAlignmentAtOne ), m_savedBuffer( 0 ),
		m_transferSaved( hasPixelTransfer() ), m_packInvertSaved( direction == Pack && GLEW_MESA_pack_invert ), m_savedPackInvert( 0 )
{
	static_assert( sizeof( g_pixelStoreParameters ) / sizeof( g_pixelStoreParameters[0] ) == g_numParameters, "one saved value per parameter" );
	static_assert( sizeof( g_pixelTransferParameters ) / sizeof( g_pixelTransferParameters[0] ) == g_numTransferParameters, "one saved value per transfer parameter" );
	if( m_transferSaved )
	{
		for( unsigned i = 0; i < g_numTransferParameters; ++i )
		{
			const PixelTransferParameter &p = g_pixelTransferParameters[i];
			glGetFloatv( p.parameter, &m_savedTransfer[i] );
			if( m_savedTransfer[i] != p.neutralValue )
			{
				glPixelTransferf( p.parameter, p.neutralValue );
			}
		}
	}
	if( m_packInvertSaved )
	{
		glGetIntegerv( GL_PACK_INVERT_MESA, &m_savedPackInvert );
		glPixelStorei( GL_PACK_INVERT_MESA, GL_FALSE );
	}
	for( unsigned i = 0; i < g_numParameters; ++i )
	{
		const PixelStoreParameter &p = g_pixelStoreParameters[i];
		glGetIntegerv( p.parameter[m_direction], &m_saved[i] );
		glPixelStorei( p.parameter[m_direction], p.transferValue );
	}
	glGetIntegerv( g_pixelBufferBinding[m_direction], &m_savedBuffer );
	if( m_savedBuffer )
	{
		glBindBuffer( g_pixelBufferTarget[m_direction], 0 );
	}
}

ScopedPixelStore::~ScopedPixelStore()
{
	if( m_savedBuffer )
	{
		glBindBuffer( g_pixelBufferTarget[m_direction], m_savedBuffer );
	}
	for( unsigned i = m_leaveAlignmentAtOne ? 1 : 0; i < g_numParameters; ++i )
	{
		glPixelStorei( g_pixelStoreParameters[i].parameter[m_direction], m_saved[i] );
	}
	if( m_transferSaved )
	{
		for( unsigned i = 0; i < g_numTransferParameters; ++i )
		{
			const PixelTransferParameter &p = g_pixelTransferParameters[i];
			if( m_savedTransfer[i] != p.neutralValue )
			{
				glPixelTransferf( p.parameter, m_savedTransfer[i] );
			}
		}
	}
	if( m_packInvertSaved )
	{
		glPixelStorei( GL_PACK_INVERT_MESA, m_savedPackInvert );
	}
}

//////////////////////////////////////////////////////////////////////////
// Texture
//////////////////////////////////////////////////////////////////////////

Texture::Texture()
	:	m_texture( 0 )
{
}

Texture::Texture( GLuint texture )
	:	m_texture( texture )
{
}

Texture::~Texture()
{
	glDeleteTextures( 1, &m_texture );
}

void Texture::bind() const
{
	glBindTexture( GL_TEXTURE_2D, m_texture );
}

VorcelImage::ImagePrimitivePtr Texture::imagePrimitive() const
{
	return nullptr;
}

void TextureTransfer::upload( Texture &texture, const UploadFormat &format, unsigned width, unsigned height, const ChannelSource *pixels, bool mipMap, bool defineImage )
{
	checkEntryPoints( glBindBuffer, glGenerateMipmap );
	glGenTextures( 1, &texture.m_texture );
	Texture::ScopedBinding binding( texture );
	ScopedPixelStore pixelStore( ScopedPixelStore::Unpack, format.leavesUnpackAlignmentAtOne );

	switch( format.sampling )
	{
		case Sampling::Nearest :
			glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT );
			glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT );
			glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST );
			glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST );
			break;
		case Sampling::Default :
			if( !mipMap )
			{
				glTexParameteri( GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR );
			}
			break;
	}

	if( defineImage )
	{
		const GLenum type = pixels ? pixels->type : format.targetType;
		glTexImage2D( GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, format.format, type, nullptr );

		// A refused level 0 (a size past GL's limit, a type GL has none for) has its error pending
		// already; the strips and the levels would only add more.
		GLint definedWidth = 0;
		glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &definedWidth );
		const bool defined = definedWidth == GLint( width );

		if( pixels && width && height && defined )
		{
			// Interleaved and reversed a strip of rows at a time, so the temporary stays small and in
			// cache however large the texture is.
			const size_t rowBytes = size_t( width ) * pixels->numChannels * pixels->elementSize;
			const size_t stripRows = std::max<size_t>( 1, std::min<size_t>( height, g_stripBytes / rowBytes ) );
			std::vector<unsigned char> strip( stripRows * rowBytes );
			for( size_t y = 0; y < height; y += stripRows )
			{
				const size_t numRows = std::min<size_t>( stripRows, height - y );
				pixels->interleave( *pixels, width, height, y, numRows, strip.data() );
				glTexSubImage2D( GL_TEXTURE_2D, 0, 0, GLint( y ), width, GLsizei( numRows ), format.format, type, strip.data() );
			}
		}

		// The levels are made from level 0 by GL. GLU's builder would silently refuse half, double
		// and char data and rescale sizes that are not powers of two.
		if( mipMap && defined )
		{
			glGenerateMipmap( GL_TEXTURE_2D );
		}
	}

	if( format.checksErrors )
	{
		Exception::throwIfError();
	}
}

GLint Texture::levelParameter( GLenum parameter ) const
{
	ScopedBinding binding( *this );
	GLint value = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, parameter, &value );
	return value;
}

namespace
{

// Attaches level 0 of a texture to a frame buffer of its own bound for reading, for the length of
// a scope; the host's read frame buffer and colour clamping are back afterwards.
class ScopedReadFrameBuffer : boost::noncopyable
{

	public :

		explicit ScopedReadFrameBuffer( GLuint texture )
			:	m_frameBuffer( 0 ), m_previous( 0 ), m_previousClamp( GL_FIXED_ONLY )
		{
			glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &m_previous );
			glGetIntegerv( GL_CLAMP_READ_COLOR, &m_previousClamp );
			glGenFramebuffers( 1, &m_frameBuffer );
			glBindFramebuffer( GL_READ_FRAMEBUFFER, m_frameBuffer );
			glFramebufferTexture2D( GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0 );
			// The read buffer belongs to this frame buffer, so it needs no restoring.
			glReadBuffer( GL_COLOR_ATTACHMENT0 );
			// As glGetTexImage reads: no clamping of floating-point values.
			glClampColor( GL_CLAMP_READ_COLOR, GL_FIXED_ONLY );
		}

		~ScopedReadFrameBuffer()
		{
			glClampColor( GL_CLAMP_READ_COLOR, m_previousClamp );
			glBindFramebuffer( GL_READ_FRAMEBUFFER, m_previous );
			glDeleteFramebuffers( 1, &m_frameBuffer );
		}

		bool complete() const
		{
			return glCheckFramebufferStatus( GL_READ_FRAMEBUFFER ) == GL_FRAMEBUFFER_COMPLETE;
		}

	private :

		GLuint m_frameBuffer;
		GLint m_previous;
		GLint m_previousClamp;

};

// glReadPixels applies the host's pixel-transfer scales, biases and colour map, which glGetTexImage
// does not: a read-back may only go through a frame buffer while they would change nothing.
bool pixelTransferIsNeutral()
{
	GLboolean mapColor = GL_FALSE;
	glGetBooleanv( GL_MAP_COLOR, &mapColor );
	if( mapColor )
	{
		return false;
	}
	const GLenum scales[] = { GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE };
	const GLenum biases[] = { GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS };
	for( unsigned k = 0; k < 4; ++k )
	{
		GLfloat scale = 1.0f;
		GLfloat bias = 0.0f;
		glGetFloatv( scales[k], &scale );
		glGetFloatv( biases[k], &bias );
		if( scale != 1.0f || bias != 0.0f )
		{
			return false;
		}
	}
	return true;
}

// Reserves a channel's elements. A large read-back's channels are new memory that the kernel maps a
// page at a time as it is first written, and at 4 KB a page that costs several times the GL read
// itself; huge pages, where the kernel offers them on request, cut that by hundreds of faults a MB.
template<typename T>
void reserveChannel( std::vector<T> &channel, size_t count )
{
	channel.reserve( count );
#if defined( __linux__ ) && defined( MADV_HUGEPAGE )
	const uintptr_t hugePage = uintptr_t( 2 ) << 20;
	const uintptr_t begin = ( reinterpret_cast<uintptr_t>( channel.data() ) + hugePage - 1 ) & ~( hugePage - 1 );
	const uintptr_t end = ( reinterpret_cast<uintptr_t>( channel.data() ) + count * sizeof( T ) ) & ~( hugePage - 1 );
	if( end > begin )
	{
		// Only advice: without it, or where it is refused, the pages come as before.
		madvise( reinterpret_cast<void *>( begin ), end - begin, MADV_HUGEPAGE );
	}
#endif
}

template<unsigned Stride, typename In, typename Out, typename Convert>
void copyStrided( const In *in, size_t count, Out *out, Convert convert )
{
	for( size_t x = 0; x < count; ++x )
	{
		out[x] = convert( in[x * Stride] );
	}
}

// Appends texture rows [firstRow, firstRow + numRows), interleaved in `pixels`, to the channels top
// row first: callers go from the texture's top strip down, so each channel's memory is written just
// once, in order. Each row of a channel is gathered in `row` while it is in cache.
// The elements may be converted on the way, fused with the gather.
template<typename In, typename T, typename Convert = Unconverted>
void appendRowsReversed( const In *pixels, const ReadBackFormat &format, size_t width, size_t firstRow, size_t numRows, std::vector<T> *const *channels, std::vector<T> &row, Convert convert = Convert() )
{
	const size_t stride = format.components;
	row.resize( width );
	for( size_t y = firstRow + numRows; y-- > firstRow; )
	{
		const In *in = pixels + ( y - firstRow ) * width * stride;
		for( unsigned k = 0; k < format.numChannels; ++k )
		{
			// A stride known to the compiler lets it vectorise the gather.
			switch( stride )
			{
				case 2 : copyStrided<2>( in + k, width, row.data(), convert ); break;
				case 4 : copyStrided<4>( in + k, width, row.data(), convert ); break;
				default :
					for( size_t x = 0; x < width; ++x )
					{
						row[x] = convert( in[x * stride + k] );
					}
			}
			channels[k]->insert( channels[k]->end(), row.begin(), row.end() );
		}
	}
}

VorcelImage::ImagePrimitivePtr finishReadBack( VorcelImage::ImagePrimitivePtr image, const ReadBackFormat &format )
{
	if( format.checksErrors )
	{
		Exception::throwIfError();
	}
	return image;
}

template<typename T>
VorcelImage::ImagePrimitivePtr readBackTyped( GLuint texture, const ReadBackFormat &format )
{
	typedef Vorcel::TypedData<std::vector<T>> ChannelData;

	GLint width = 0;
	GLint height = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width );
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height );
	const size_t w = std::max( width, 0 );
	const size_t h = std::max( height, 0 );

	// A texture without an image gives an image without pixels: an inverted window, empty channels.
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( int( w ) - 1, int( h ) - 1 ) );
	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( window, window );

	std::vector<T> *channels[4] = { nullptr, nullptr, nullptr, nullptr };
	for( unsigned k = 0; k < format.numChannels; ++k )
	{
		typename ChannelData::Ptr data = new ChannelData;
		channels[k] = &data->writable();
		image->channels[format.channels[k]] = data;
	}

	if( w && h )
	{
		ScopedPixelStore pixelStore( ScopedPixelStore::Pack, false );
		std::unique_ptr<ScopedReadFrameBuffer> frameBuffer( format.throughFrameBuffer && pixelTransferIsNeutral() ? new ScopedReadFrameBuffer( texture ) : nullptr );
		if( format.components == 1 && !frameBuffer )
		{
			// Straight into the zero-filled channel, then the rows swapped in place.
			std::vector<T> &data = *channels[0];
			reserveChannel( data, w * h );
			data.resize( w * h );
			glGetTexImage( GL_TEXTURE_2D, 0, format.format, format.type, data.data() );
			for( size_t y = 0; y < h / 2; ++y )
			{
				std::swap_ranges( data.begin() + y * w, data.begin() + ( y + 1 ) * w, data.begin() + ( h - 1 - y ) * w );
			}
			return finishReadBack( image, format );
		}

		for( unsigned k = 0; k < format.numChannels; ++k )
		{
			reserveChannel( *channels[k], w * h );
		}
		const size_t rowElements = w * format.components;
		std::vector<T> row;
		if( frameBuffer && frameBuffer->complete() )
		{
			// A strip at a time from the top down, so that no temporary holds the whole level. A
			// failed read leaves a GL error, which is thrown at the end.
			const size_t stripRows = std::max<size_t>( 1, std::min<size_t>( h, g_stripBytes / ( rowElements * sizeof( T ) ) ) );
			if constexpr( std::is_same_v<T, float> )
			{
				if( format.fromUnorm16 )
				{
					// Half the bytes through GL, and the conversion GL would make done in the split.
					const size_t unorm16StripRows = std::max<size_t>( 1, std::min<size_t>( h, g_unorm16StripBytes / ( rowElements * sizeof( uint16_t ) ) ) );
					std::vector<uint16_t> strip( unorm16StripRows * rowElements );
					std::vector<float> rows( 4 * w );
					float *const rowChannels[4] = { rows.data(), rows.data() + w, rows.data() + 2 * w, rows.data() + 3 * w };
					for( size_t top = h; top > 0; )
					{
						const size_t numRows = std::min( unorm16StripRows, top );
						top -= numRows;
						glReadPixels( 0, GLint( top ), GLsizei( w ), GLsizei( numRows ), format.format, GL_UNSIGNED_SHORT, strip.data() );
						// Every channel's row at once, from the strip's top row down.
						for( size_t y = numRows; y-- > 0; )
						{
							splitRowFromUnorm16RGBA( strip.data() + y * rowElements, w, rowChannels );
							for( unsigned k = 0; k < format.numChannels; ++k )
							{
								channels[k]->insert( channels[k]->end(), rowChannels[k], rowChannels[k] + w );
							}
						}
					}
					return finishReadBack( image, format );
				}
			}
			std::vector<T> strip( stripRows * rowElements );
			for( size_t top = h; top > 0; )
			{
				const size_t numRows = std::min( stripRows, top );
				top -= numRows;
				glReadPixels( 0, GLint( top ), GLsizei( w ), GLsizei( numRows ), format.format, format.type, strip.data() );
				appendRowsReversed( strip.data(), format, w, top, numRows, channels, row );
			}
		}
		else
		{
			std::vector<T> pixels( h * rowElements );
			glGetTexImage( GL_TEXTURE_2D, 0, format.format, format.type, pixels.data() );
			appendRowsReversed( pixels.data(), format, w, 0, h, channels, row );
		}
	}

	return finishReadBack( image, format );
}

} // namespace

VorcelImage::ImagePrimitivePtr TextureTransfer::readBack( const Texture &texture, const ReadBackFormat &format )
{
	checkEntryPoints( glBindBuffer, glGenFramebuffers, glBindFramebuffer, glFramebufferTexture2D, glCheckFramebufferStatus, glDeleteFramebuffers );
	Texture::ScopedBinding binding( texture );
	if( format.type == GL_UNSIGNED_INT )
	{
		return readBackTyped<unsigned int>( texture.m_texture, format );
	}
	return readBackTyped<float>( texture.m_texture, format );
}

//////////////////////////////////////////////////////////////////////////
// Texture::ScopedBinding
//////////////////////////////////////////////////////////////////////////

Texture::ScopedBinding::ScopedBinding( const Texture &texture )
	:	m_previous( 0 )
{
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &m_previous );
	glBindTexture( GL_TEXTURE_2D, texture.m_texture );
}

Texture::ScopedBinding::~ScopedBinding()
{
	glBindTexture( GL_TEXTURE_2D, m_previous );
}
