#include "VorcelGL/Texture.h"

#include "VorcelGL/Exception.h"

#include "ExceptionDetail.h"
#include "TextureTransfer.h"
#include "Unorm16Kernels.h"

#include "Vorcel/TypedData.h"

#include "boost/noncopyable.hpp"

#if defined( __linux__ )
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <type_traits>

using namespace VorcelGL;
using namespace VorcelGL::Detail;

VORCEL_DEFINE_RUNTIMETYPED( Texture )

//////////////////////////////////////////////////////////////////////////
// Format tables and strip sizes
//////////////////////////////////////////////////////////////////////////

namespace
{

enum class Sampling
{
	/// Wrap S and T GL_REPEAT, both filters GL_NEAREST.
	Nearest,
	/// GL's defaults, except that a texture without mipmap levels gets GL_LINEAR minification:
	/// the default GL_NEAREST_MIPMAP_LINEAR would leave it incomplete.
	Default
};

enum class Alignment
{
	Restored,
	/// Left at 1 after the upload, as callers of the pixel kinds expect.
	LeftAtOne
};

enum class GLErrors
{
	/// Left for the caller's next check.
	LeftPending,
	/// Thrown at the end of the transfer, with the texture still bound.
	Thrown
};

/// How a read-back would rather reach the pixels. Strips go through a frame buffer, so that no
/// temporary holds the whole level: only for colour-renderable kinds. Textures a frame buffer
/// refuses, and reads under a pixel transfer that could not be made neutral, are read whole.
enum class ReadRoute
{
	WholeLevel,
	Strips,
	/// Strips read as GL_RGBA unsigned shorts and converted on our side: only for 16-bit normalised
	/// internal formats, whose values GL would convert the same way, and four float components.
	Unorm16Strips
};

struct UploadFormat
{
	Upload upload;
	GLint internalFormat;
	GLenum format;
	/// The pixel type named when there are no pixels (render targets); otherwise the channels' type.
	GLenum targetType;
	Sampling sampling;
	Alignment unpackAlignment;
	GLErrors errors;
};

struct ReadBackFormat
{
	ReadBack readBack;
	GLenum format;
	/// GL_FLOAT or GL_UNSIGNED_INT: the element type of the image's channels.
	GLenum type;
	/// Elements per pixel that GL writes; the channels take the first ones in order.
	unsigned components;
	const char *channels[4];
	GLErrors errors;
	ReadRoute route;

	constexpr unsigned numChannels() const
	{
		unsigned n = 0;
		while( n < 4 && channels[n] )
		{
			++n;
		}
		return n;
	}
};

constexpr UploadFormat g_uploadFormats[] = {
	//                        internal format       format              type without pixels  sampling           unpack alignment      GL errors
	{ Upload::ColorTarget,    GL_RGBA,              GL_RGBA,            GL_FLOAT,            Sampling::Nearest, Alignment::Restored,  GLErrors::LeftPending }, // the immediate renderer's colour attachment
	{ Upload::RGB16,          GL_RGB16,             GL_RGB,             0,                   Sampling::Nearest, Alignment::LeftAtOne, GLErrors::Thrown },      // colour channel arrays without alpha
	{ Upload::RGBA16,         GL_RGBA16,            GL_RGBA,            0,                   Sampling::Nearest, Alignment::LeftAtOne, GLErrors::Thrown },      // colour channel arrays with alpha
	{ Upload::Alpha,          GL_ALPHA,             GL_ALPHA,           0,                   Sampling::Default, Alignment::LeftAtOne, GLErrors::Thrown },      // the fonts' glyph atlas
	{ Upload::Luminance,      GL_LUMINANCE,         GL_LUMINANCE,       0,                   Sampling::Default, Alignment::LeftAtOne, GLErrors::Thrown },      // one-channel images
	{ Upload::LuminanceAlpha, GL_LUMINANCE_ALPHA,   GL_LUMINANCE_ALPHA, 0,                   Sampling::Default, Alignment::LeftAtOne, GLErrors::Thrown },      // one channel and alpha
	{ Upload::DepthTarget,    GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_FLOAT,            Sampling::Nearest, Alignment::LeftAtOne, GLErrors::Thrown },      // depth attachments
	{ Upload::UIntTarget,     GL_R32UI,             GL_RED_INTEGER,     GL_UNSIGNED_INT,     Sampling::Nearest, Alignment::Restored,  GLErrors::LeftPending }, // the selector's ID attachment
};

constexpr ReadBackFormat g_readBackFormats[] = {
	//                          format              type             components  channels                GL errors              route
	{ ReadBack::RGB,            GL_RGBA,            GL_FLOAT,        4,          { "R", "G", "B" },      GLErrors::Thrown,      ReadRoute::Strips },        // colour without alpha: the fourth float is skipped
	{ ReadBack::RGBA,           GL_RGBA,            GL_FLOAT,        4,          { "R", "G", "B", "A" }, GLErrors::Thrown,      ReadRoute::Strips },        // the colour render target
	{ ReadBack::RGB16,          GL_RGBA,            GL_FLOAT,        4,          { "R", "G", "B" },      GLErrors::Thrown,      ReadRoute::Unorm16Strips }, // colour channel arrays without alpha
	{ ReadBack::RGBA16,         GL_RGBA,            GL_FLOAT,        4,          { "R", "G", "B", "A" }, GLErrors::Thrown,      ReadRoute::Unorm16Strips }, // colour channel arrays with alpha
	{ ReadBack::Alpha,          GL_ALPHA,           GL_FLOAT,        1,          { "A" },                GLErrors::LeftPending, ReadRoute::WholeLevel },    // the glyph atlas
	{ ReadBack::Luminance,      GL_LUMINANCE,       GL_FLOAT,        1,          { "Y" },                GLErrors::Thrown,      ReadRoute::WholeLevel },    // luminance without alpha
	{ ReadBack::LuminanceAlpha, GL_LUMINANCE_ALPHA, GL_FLOAT,        2,          { "Y", "A" },           GLErrors::Thrown,      ReadRoute::WholeLevel },    // luminance with alpha
	{ ReadBack::Depth,          GL_DEPTH_COMPONENT, GL_FLOAT,        1,          { "Z" },                GLErrors::LeftPending, ReadRoute::WholeLevel },    // depth attachments
	{ ReadBack::UInt,           GL_RED_INTEGER,     GL_UNSIGNED_INT, 1,          { "Y" },                GLErrors::Thrown,      ReadRoute::WholeLevel },    // the selector's IDs
};

/// True when `rows` holds one row per enumerator below `count`, each in its enumerator's place.
template<typename Row, size_t N, typename Enum>
constexpr bool oneRowPerEnumerator( const Row ( &rows )[N], Enum Row::*column, Enum count )
{
	if( N != size_t( count ) )
	{
		return false;
	}
	for( size_t i = 0; i < N; ++i )
	{
		if( rows[i].*column != Enum( i ) )
		{
			return false;
		}
	}
	return true;
}

static_assert( oneRowPerEnumerator( g_uploadFormats, &UploadFormat::upload, Upload::Count ), "one upload row per enumerator, in order" );
static_assert( oneRowPerEnumerator( g_readBackFormats, &ReadBackFormat::readBack, ReadBack::Count ), "one read-back row per enumerator, in order" );

/// The read-backs make float or unsigned-int channels of each pixel's first components, and the
/// 16-bit kernels split four floats.
constexpr bool readBackRowsAreSound()
{
	for( const ReadBackFormat &f : g_readBackFormats )
	{
		if( ( f.type != GL_FLOAT && f.type != GL_UNSIGNED_INT ) || f.numChannels() == 0 || f.numChannels() > f.components )
		{
			return false;
		}
		if( f.route == ReadRoute::Unorm16Strips && ( f.type != GL_FLOAT || f.components != 4 ) )
		{
			return false;
		}
	}
	return true;
}

static_assert( readBackRowsAreSound(), "every read-back row is one the read-back can make" );

// The size of the strips in which uploads are interleaved and read-backs split.
const size_t g_stripBytes = 1 << 20;
// Read-backs of 16-bit values split a strip just read by GL: small enough to stay in a core's own
// cache between the read and the split.
const size_t g_unorm16StripBytes = 1 << 18;

// At least one row, at most the whole height.
size_t rowsPerStrip( size_t height, size_t rowBytes, size_t stripBytes )
{
	return std::max<size_t>( 1, std::min<size_t>( height, stripBytes / rowBytes ) );
}

const UploadFormat &uploadFormat( Upload upload )
{
	return g_uploadFormats[size_t( upload )];
}

const ReadBackFormat &readBackFormat( ReadBack readBack )
{
	return g_readBackFormats[size_t( readBack )];
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// The GL state a transfer saves and restores
//////////////////////////////////////////////////////////////////////////

namespace
{

enum class Direction
{
	Unpack,
	Pack
};

struct PixelStoreParameter
{
	GLenum unpack;
	GLenum pack;
	/// The plain layout's value.
	GLint plainValue;

	GLenum parameter( Direction direction ) const
	{
		return direction == Direction::Pack ? pack : unpack;
	}
};

// The alignment comes first: it is the one entry a transfer may leave set.
const PixelStoreParameter g_pixelStoreParameters[] = {
	{ GL_UNPACK_ALIGNMENT,   GL_PACK_ALIGNMENT,   1 },
	{ GL_UNPACK_ROW_LENGTH,  GL_PACK_ROW_LENGTH,  0 },
	{ GL_UNPACK_SKIP_ROWS,   GL_PACK_SKIP_ROWS,   0 },
	{ GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS, 0 },
	{ GL_UNPACK_SWAP_BYTES,  GL_PACK_SWAP_BYTES,  GL_FALSE },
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

/// Saves the host's pixel-store settings of one direction of transfer and the pixel buffer bound
/// for it, sets the plain layout (alignment 1, no row length, no skips, no byte swapping, no pixel
/// buffer) and puts everything back at the end. A host's row length, skips or bound pixel buffer
/// would otherwise make GL read or write outside our buffers. Likewise the pixel-transfer state of
/// the compatibility profile (scales, biases, shifts, colour and stencil maps), which would scale
/// or map every value on its way, is made neutral, and for read-backs Mesa's pack inversion, which
/// would turn the rows upside down.
class ScopedPixelStore : boost::noncopyable
{

	public :

		ScopedPixelStore( Direction direction, Alignment alignment )
			:	m_direction( direction ), m_alignment( alignment ), m_buffer( 0 ),
				m_hasTransfer( hasPixelTransfer() ), m_hasPackInvert( direction == Direction::Pack && GLEW_MESA_pack_invert ), m_packInvert( 0 )
		{
			if( m_hasTransfer )
			{
				for( size_t i = 0; i < std::size( g_pixelTransferParameters ); ++i )
				{
					const PixelTransferParameter &p = g_pixelTransferParameters[i];
					glGetFloatv( p.parameter, &m_transfer[i] );
					if( m_transfer[i] != p.neutralValue )
					{
						glPixelTransferf( p.parameter, p.neutralValue );
					}
				}
			}
			if( m_hasPackInvert )
			{
				glGetIntegerv( GL_PACK_INVERT_MESA, &m_packInvert );
				glPixelStorei( GL_PACK_INVERT_MESA, GL_FALSE );
			}
			for( size_t i = 0; i < std::size( g_pixelStoreParameters ); ++i )
			{
				const GLenum parameter = g_pixelStoreParameters[i].parameter( m_direction );
				glGetIntegerv( parameter, &m_store[i] );
				glPixelStorei( parameter, g_pixelStoreParameters[i].plainValue );
			}
			glGetIntegerv( bufferBinding(), &m_buffer );
			if( m_buffer )
			{
				glBindBuffer( bufferTarget(), 0 );
			}
		}

		~ScopedPixelStore()
		{
			if( m_buffer )
			{
				glBindBuffer( bufferTarget(), m_buffer );
			}
			for( size_t i = m_alignment == Alignment::LeftAtOne ? 1 : 0; i < std::size( g_pixelStoreParameters ); ++i )
			{
				glPixelStorei( g_pixelStoreParameters[i].parameter( m_direction ), m_store[i] );
			}
			if( m_hasTransfer )
			{
				for( size_t i = 0; i < std::size( g_pixelTransferParameters ); ++i )
				{
					const PixelTransferParameter &p = g_pixelTransferParameters[i];
					if( m_transfer[i] != p.neutralValue )
					{
						glPixelTransferf( p.parameter, m_transfer[i] );
					}
				}
			}
			if( m_hasPackInvert )
			{
				glPixelStorei( GL_PACK_INVERT_MESA, m_packInvert );
			}
		}

	private :

		GLenum bufferTarget() const
		{
			return m_direction == Direction::Pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER;
		}

		GLenum bufferBinding() const
		{
			return m_direction == Direction::Pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING;
		}

		const Direction m_direction;
		const Alignment m_alignment;
		GLint m_store[std::size( g_pixelStoreParameters )];
		GLint m_buffer;
		const bool m_hasTransfer;
		GLfloat m_transfer[std::size( g_pixelTransferParameters )];
		const bool m_hasPackInvert;
		GLint m_packInvert;

};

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

} // namespace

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

GLint Texture::levelParameter( GLenum parameter ) const
{
	ScopedBinding binding( *this );
	GLint value = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, 0, parameter, &value );
	return value;
}

//////////////////////////////////////////////////////////////////////////
// Upload
//////////////////////////////////////////////////////////////////////////

void TextureTransfer::upload( Texture &texture, Upload upload, unsigned width, unsigned height, const ChannelSource *pixels, bool mipMap, bool defineImage )
{
	const UploadFormat &format = uploadFormat( upload );
	checkEntryPoints( glBindBuffer, glGenerateMipmap );
	glGenTextures( 1, &texture.m_texture );
	Texture::ScopedBinding binding( texture );
	ScopedPixelStore pixelStore( Direction::Unpack, format.unpackAlignment );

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
			const size_t stripRows = rowsPerStrip( height, rowBytes, g_stripBytes );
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

	if( format.errors == GLErrors::Thrown )
	{
		Exception::throwIfError();
	}
}

//////////////////////////////////////////////////////////////////////////
// Read-back
//////////////////////////////////////////////////////////////////////////

namespace
{

// glReadPixels applies the pixel-transfer scales, biases and colour map, which glGetTexImage does
// not: a read-back may only go through a frame buffer while they would change nothing. The pack
// store makes them neutral wherever the context reports the compatibility profile; this covers a
// context that has them without saying so.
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

template<typename T>
void reserveChannels( const ReadBackFormat &format, size_t count, std::vector<T> *const *channels )
{
	for( unsigned k = 0, n = format.numChannels(); k < n; ++k )
	{
		reserveChannel( *channels[k], count );
	}
}

template<unsigned Stride, typename T>
void copyStrided( const T *in, size_t count, T *out )
{
	for( size_t x = 0; x < count; ++x )
	{
		out[x] = in[x * Stride];
	}
}

// Appends texture rows [firstRow, firstRow + numRows), interleaved in `pixels`, to the channels top
// row first: callers go from the texture's top strip down, so each channel's memory is written just
// once, in order. Each row of a channel is gathered in `row` while it is in cache.
template<typename T>
void appendRowsReversed( const T *pixels, const ReadBackFormat &format, size_t width, size_t firstRow, size_t numRows, std::vector<T> *const *channels, std::vector<T> &row )
{
	const size_t stride = format.components;
	const unsigned numChannels = format.numChannels();
	row.resize( width );
	for( size_t y = firstRow + numRows; y-- > firstRow; )
	{
		const T *in = pixels + ( y - firstRow ) * width * stride;
		for( unsigned k = 0; k < numChannels; ++k )
		{
			// A stride known to the compiler lets it vectorise the gather.
			switch( stride )
			{
				case 2 : copyStrided<2>( in + k, width, row.data() ); break;
				case 4 : copyStrided<4>( in + k, width, row.data() ); break;
				default :
					for( size_t x = 0; x < width; ++x )
					{
						row[x] = in[x * stride + k];
					}
			}
			channels[k]->insert( channels[k]->end(), row.begin(), row.end() );
		}
	}
}

// Calls `f( top, numRows )` for strips of `stripRows` texture rows from the texture's top down, the
// last strip short, so that the channels fill top row first.
template<typename F>
void forStripsTopDown( size_t height, size_t stripRows, F &&f )
{
	for( size_t top = height; top > 0; )
	{
		const size_t numRows = std::min( stripRows, top );
		top -= numRows;
		f( top, numRows );
	}
}

/// The ways a level can reach the channels. Each gives the same values; they differ in the
/// temporaries they need and in how much GL converts.
enum class ReadBackStrategy
{
	/// One component per pixel: glGetTexImage straight into the channel, the rows swapped in place.
	WholeLevelInPlace,
	/// glGetTexImage into a temporary of the whole level, split into the channels.
	WholeLevelThenSplit,
	/// glReadPixels through a frame buffer a strip at a time, each strip split into the channels.
	Strips,
	/// As Strips, with half the bytes through GL: 16-bit values, converted as GL would in the split.
	Unorm16Strips
};

ReadBackStrategy readBackStrategy( const ReadBackFormat &format, bool throughFrameBuffer )
{
	if( throughFrameBuffer )
	{
		return format.route == ReadRoute::Unorm16Strips ? ReadBackStrategy::Unorm16Strips : ReadBackStrategy::Strips;
	}
	return format.components == 1 ? ReadBackStrategy::WholeLevelInPlace : ReadBackStrategy::WholeLevelThenSplit;
}

template<typename T>
void readWholeLevelInPlace( const ReadBackFormat &format, size_t w, size_t h, std::vector<T> &channel )
{
	reserveChannel( channel, w * h );
	channel.resize( w * h );
	glGetTexImage( GL_TEXTURE_2D, 0, format.format, format.type, channel.data() );
	for( size_t y = 0; y < h / 2; ++y )
	{
		std::swap_ranges( channel.begin() + y * w, channel.begin() + ( y + 1 ) * w, channel.begin() + ( h - 1 - y ) * w );
	}
}

template<typename T>
void readWholeLevelThenSplit( const ReadBackFormat &format, size_t w, size_t h, std::vector<T> *const *channels )
{
	reserveChannels( format, w * h, channels );
	std::vector<T> pixels( h * w * format.components );
	glGetTexImage( GL_TEXTURE_2D, 0, format.format, format.type, pixels.data() );
	std::vector<T> row;
	appendRowsReversed( pixels.data(), format, w, 0, h, channels, row );
}

// A failed read leaves a GL error, which the read-back throws at the end.
template<typename T>
void readStrips( const ReadBackFormat &format, size_t w, size_t h, std::vector<T> *const *channels )
{
	reserveChannels( format, w * h, channels );
	const size_t rowElements = w * format.components;
	const size_t stripRows = rowsPerStrip( h, rowElements * sizeof( T ), g_stripBytes );
	std::vector<T> strip( stripRows * rowElements );
	std::vector<T> row;
	forStripsTopDown( h, stripRows, [&]( size_t top, size_t numRows ) {
		glReadPixels( 0, GLint( top ), GLsizei( w ), GLsizei( numRows ), format.format, format.type, strip.data() );
		appendRowsReversed( strip.data(), format, w, top, numRows, channels, row );
	} );
}

void readUnorm16Strips( const ReadBackFormat &format, size_t w, size_t h, std::vector<float> *const *channels )
{
	reserveChannels( format, w * h, channels );
	const unsigned numChannels = format.numChannels();
	const size_t rowElements = w * format.components;
	const size_t stripRows = rowsPerStrip( h, rowElements * sizeof( uint16_t ), g_unorm16StripBytes );
	std::vector<uint16_t> strip( stripRows * rowElements );
	std::vector<float> rows( 4 * w );
	float *const rowChannels[4] = { rows.data(), rows.data() + w, rows.data() + 2 * w, rows.data() + 3 * w };
	forStripsTopDown( h, stripRows, [&]( size_t top, size_t numRows ) {
		glReadPixels( 0, GLint( top ), GLsizei( w ), GLsizei( numRows ), format.format, GL_UNSIGNED_SHORT, strip.data() );
		// Every channel's row at once, from the strip's top row down.
		for( size_t y = numRows; y-- > 0; )
		{
			splitRowFromUnorm16RGBA( strip.data() + y * rowElements, w, rowChannels );
			for( unsigned k = 0; k < numChannels; ++k )
			{
				channels[k]->insert( channels[k]->end(), rowChannels[k], rowChannels[k] + w );
			}
		}
	} );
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
	for( unsigned k = 0, n = format.numChannels(); k < n; ++k )
	{
		typename ChannelData::Ptr data = new ChannelData;
		channels[k] = &data->writable();
		image->channels[format.channels[k]] = data;
	}

	if( w && h )
	{
		ScopedPixelStore pixelStore( Direction::Pack, Alignment::Restored );
		std::optional<ScopedReadFrameBuffer> frameBuffer;
		if( format.route != ReadRoute::WholeLevel && pixelTransferIsNeutral() )
		{
			frameBuffer.emplace( texture );
			if( !frameBuffer->complete() )
			{
				frameBuffer.reset();
			}
		}

		switch( readBackStrategy( format, frameBuffer.has_value() ) )
		{
			case ReadBackStrategy::WholeLevelInPlace :
				readWholeLevelInPlace( format, w, h, *channels[0] );
				break;
			case ReadBackStrategy::WholeLevelThenSplit :
				readWholeLevelThenSplit( format, w, h, channels );
				break;
			case ReadBackStrategy::Strips :
				readStrips( format, w, h, channels );
				break;
			case ReadBackStrategy::Unorm16Strips :
				// Only float rows read 16-bit values, as the table's check makes sure.
				if constexpr( std::is_same_v<T, float> )
				{
					readUnorm16Strips( format, w, h, channels );
				}
				break;
		}
	}

	if( format.errors == GLErrors::Thrown )
	{
		Exception::throwIfError();
	}
	return image;
}

} // namespace

VorcelImage::ImagePrimitivePtr TextureTransfer::readBack( const Texture &texture, ReadBack readBack )
{
	const ReadBackFormat &format = readBackFormat( readBack );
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
