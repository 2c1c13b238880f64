#include "VorcelGL/TextureLoader.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/LuminanceTexture.h"

#include "VorcelImage/Detail/ExrHeader.h"
#include "VorcelImage/Detail/ScanlineReads.h"
#include "VorcelImage/OpenImageIOAlgo.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "OpenImageIO/imagebuf.h"
#include "OpenImageIO/imagebufalgo.h"
#include "OpenImageIO/imagecache.h"
#include "OpenImageIO/imageio.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

using namespace VorcelGL;
OIIO_NAMESPACE_USING

namespace
{

const char *g_context = "VorcelGL::TextureLoader::load";

void reportError( const boost::format &message )
{
	Vorcel::msg( Vorcel::Msg::Error, g_context, message );
}

// An image cache of our own for one load, torn down however the load ends, so that no
// OpenImageIO state outlives the call or is shared with other loaders.
class ScopedImageCache : boost::noncopyable
{

	public :

		ScopedImageCache()
			:	m_cache( ImageCache::create( /* shared = */ false ) )
		{
			// Files without stored MIP levels get generated ones.
			m_cache->attribute( "automip", 1 );
			// Readers associate colour with alpha in the file's own type, which for 8 bits merges
			// levels: colour stored straight is asked for as it is, and associated in floats.
			m_cache->attribute( "unassociatedalpha", 1 );
		}

		~ScopedImageCache()
		{
			ImageCache::destroy( m_cache, /* teardown = */ true );
		}

		ImageCache *get() const
		{
			return m_cache;
		}

	private :

		ImageCache *m_cache;

};

int largerSide( const ImageSpec &spec )
{
	return std::max( spec.full_width, spec.full_height );
}

// Level 0 unless it is larger than the limit; then the first level whose larger side fits, or the
// last level there is when none fits.
int chooseMipLevel( ImageCache *cache, ustring path, const ImageSpec &levelZero, int maximumResolution )
{
	if( maximumResolution == std::numeric_limits<int>::max() || maximumResolution >= largerSide( levelZero ) )
	{
		return 0;
	}
	int chosen = 0;
	ImageSpec spec;
	// get_imagespec() fails past the last level, which ends the loop with `chosen` at the last one
	// seen. For larger sides of 4096, 2048, 1024 and 512 and a limit of 1000, levels 1 and 2 are
	// still too big and level 3 is returned.
	for( int level = 1; cache->get_imagespec( path, spec, 0, level ); ++level )
	{
		chosen = level;
		if( largerSide( spec ) <= maximumResolution )
		{
			break;
		}
	}
	return chosen;
}

bool isTextureChannel( const std::string &name )
{
	return name == "Y" || name == "R" || name == "G" || name == "B" || name == "A";
}

size_t megabytes( size_t bytes )
{
	return bytes / ( size_t( 1 ) << 20 ) + ( bytes % ( size_t( 1 ) << 20 ) ? 1 : 0 );
}

// Pixels that a load holds as floats at once.
struct Claim
{
	int width;
	int height;
	int depth;
	int channels;

	// What is held, when the pixels are not held as floats: a run of rows in the file's own types.
	size_t heldBytes = 0;

	// Saturated, since claimed sizes multiply past 64 bits.
	size_t floatBytes() const
	{
		size_t result = sizeof( float );
		for( int factor : { width, height, std::max( depth, 1 ), channels } )
		{
			if( __builtin_mul_overflow( result, size_t( std::max( factor, 0 ) ), &result ) )
			{
				return std::numeric_limits<size_t>::max();
			}
		}
		return result;
	}

	size_t bytes() const
	{
		return heldBytes ? heldBytes : floatBytes();
	}
};

GLint maxTextureSize()
{
	GLint result = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &result );
	return result;
}

void throwTooLargeForGL( const std::string &path, int width, int height, GLint maxSize )
{
	throw Exception( boost::str(
		boost::format( "Couldn't load \"%s\" : its %d x %d pixels exceed GL_MAX_TEXTURE_SIZE (%d)." ) %
			path % width % height % maxSize
	) );
}

// What a load may hold as floats at once: the floats of the largest RGBA texture GL takes, or
// OpenImageIO's "limits:imagesize_MB" (the largest image it believes) when that is lower.
size_t budget( GLint maxSize )
{
	size_t result = Claim{ maxSize, maxSize, 1, 4 }.floatBytes();
	int limitMegabytes = 0;
	if( OIIO::getattribute( "limits:imagesize_MB", limitMegabytes ) && limitMegabytes > 0 )
	{
		result = std::min( result, size_t( limitMegabytes ) << 20 );
	}
	return result;
}

// The first of the claims past the budget, if any.
const Claim *firstPastBudget( const std::vector<Claim> &claims, size_t budget )
{
	for( const Claim &claim : claims )
	{
		if( claim.bytes() > budget )
		{
			return &claim;
		}
	}
	return nullptr;
}

void throwPastBudget( const std::string &path, const Claim &claim, size_t budget )
{
	throw Exception( boost::str(
		boost::format( "Couldn't load \"%s\" : its %d x %d pixels of %d channels need %d MB as floats, more than the loader's budget of %d MB." ) %
			path % claim.width % claim.height % claim.channels % megabytes( std::max( claim.floatBytes(), claim.bytes() ) ) % megabytes( budget )
	) );
}

bool operator==( const Claim &a, const Claim &b )
{
	return a.width == b.width && a.height == b.height && a.depth == b.depth && a.channels == b.channels && a.heldBytes == b.heldBytes;
}

// Reading a file of scanlines whole into the cache, OpenImageIO converts it through a buffer of a
// whole run of rows, so a wide image of a few rows takes many times its pixels at once. None for a
// tiled file, whose tiles are read as they are.
Claim scanlineRun( int width, int channels, size_t rowBytes, int rowsPerStrip )
{
	rowBytes = std::max<size_t>( rowBytes, 1 );
	const size_t rows = VorcelImage::Detail::scanlineRunRows( rowBytes, rowsPerStrip );
	Claim result{ width, int( std::min<size_t>( rows, size_t( std::numeric_limits<int>::max() ) ) ), 1, channels };
	if( __builtin_mul_overflow( rows, rowBytes, &result.heldBytes ) )
	{
		result.heldBytes = std::numeric_limits<size_t>::max();
	}
	return result;
}

std::optional<Claim> scanlineRun( const ImageSpec &native )
{
	if( native.tile_width > 0 || native.width <= 0 )
	{
		return std::nullopt;
	}
	return scanlineRun( native.width, native.nchannels, native.scanline_bytes( /* native = */ true ), native.get_int_attribute( "tiff:RowsPerStrip", 64 ) );
}

// Opening an OpenEXR file, OpenEXR makes and fills buffers of the width its header claims before
// anything of ours sees the image's description, so the header is weighed first, as the checks after opening will
// weigh it: the display window's origin, a level 0 GL cannot take, and the data window of level 0,
// which the cache reads whole for any level when the file stores no others, through a run of rows
// when the file has no tiles. What depends on
// levels the file stores is left to those checks; false after reporting a failure.
bool checkClaimedSize( const std::string &path, const VorcelImage::Detail::ExrHeader &header, int maximumResolution )
{
	const GLint maxSize = maxTextureSize();
	const int64_t intMax = std::numeric_limits<int>::max();
	const Imath::Box2i &display = header.displayWindow;
	const int64_t displayWidth = int64_t( display.max.x ) - display.min.x + 1;
	const int64_t displayHeight = int64_t( display.max.y ) - display.min.y + 1;
	if(
		maxSize <= 0 || header.deep ||
		displayWidth <= 0 || displayHeight <= 0 || displayWidth > intMax || displayHeight > intMax ||
		header.width() <= 0 || header.height() <= 0 || header.width() > intMax || header.height() > intMax
	)
	{
		return true;
	}

	const bool levelZero = maximumResolution == std::numeric_limits<int>::max() || maximumResolution >= std::max( displayWidth, displayHeight );
	// A level made from level 0 keeps its origin and is no larger than the limit.
	if( !levelZero && ( header.levelMode != VorcelImage::Detail::ExrHeader::OneLevel || maximumResolution > maxSize ) )
	{
		return true;
	}
	if( display.min.x != 0 || display.min.y != 0 )
	{
		reportError( boost::format( "Texture display window must start at origin for \"%s\"." ) % path );
		return false;
	}
	if( levelZero && ( displayWidth > maxSize || displayHeight > maxSize ) )
	{
		throwTooLargeForGL( path, int( displayWidth ), int( displayHeight ), maxSize );
	}
	const Claim read{ int( header.width() ), int( header.height() ), 1, int( header.channels.size() ) };
	const size_t limit = budget( maxSize );
	if( read.floatBytes() > limit )
	{
		throwPastBudget( path, read, limit );
	}
	// OpenImageIO's reader of OpenEXR files names no rows per strip.
	if( !levelZero && !header.tiled && !header.multiPart )
	{
		const size_t rowBytes = size_t( header.width() ) * header.pixelBytes();
		const Claim run = scanlineRun( read.width, read.channels, rowBytes, 64 );
		if( run.bytes() > limit )
		{
			throwPastBudget( path, run, limit );
		}
	}
	return true;
}

// Whether the file stores the level chosen, so that the cache reads it from there rather than make
// it from level 0. The cache does not tell; an OpenEXR file's header does, and only another file
// (or one of RIP levels, whose levels OpenImageIO counts its own way) is opened again to ask it.
bool storesLevel( const std::string &path, const std::optional<VorcelImage::Detail::ExrHeader> &header, int mipLevel )
{
	if( header && header->levelMode != VorcelImage::Detail::ExrHeader::RipmapLevels )
	{
		return header->levelMode == VorcelImage::Detail::ExrHeader::MipmapLevels;
	}
	auto input = ImageInput::open( path );
	return input && input->seek_subimage( 0, mipLevel );
}

// A header of a few bytes can claim any size, and every buffer of a load is sized by the claim. A
// level GL cannot take is refused before anything is allocated, and so is a load that would hold
// more than the loader's budget.
void checkSize( ImageCache *cache, const std::string &path, const std::optional<VorcelImage::Detail::ExrHeader> &header, const ImageSpec &levelZero, const ImageSpec &chosen, int mipLevel, int numChannels )
{
	const GLint maxSize = maxTextureSize();
	if( maxSize <= 0 )
	{
		// No context: the texture's constructor says so.
		return;
	}
	if( chosen.full_width > maxSize || chosen.full_height > maxSize )
	{
		throwTooLargeForGL( path, chosen.full_width, chosen.full_height, maxSize );
	}

	const size_t limit = budget( maxSize );
	// A level read from a file without tiles comes in through a run of rows. Level 0's is weighed
	// when other levels are made from it, and a level's whenever its strips claim more rows than it
	// has, which makes the run larger than the level by as much as the claim says.
	const auto addRun = [&]( std::vector<Claim> &claims, int level, bool always ) {
		ImageSpec native;
		if( !cache->get_imagespec( ustring( path ), native, 0, level, /* native = */ true ) || native.tile_width > 0 )
		{
			return;
		}
		// The cache, failing to get what such strips make OpenImageIO ask for, stops the process.
		const VorcelImage::Detail::TiffStrips strips( native );
		if( strips.overflowAnInt() )
		{
			throw Exception( boost::str(
				boost::format( "Couldn't load \"%s\" : its strips of %d rows of %d values are more than OpenImageIO can read." ) %
					path % strips.rows % strips.valuesPerRow
			) );
		}
		if( always || strips.rows > native.height )
		{
			if( const std::optional<Claim> run = scanlineRun( native ) )
			{
				claims.push_back( *run );
			}
		}
	};
	// What the cache reads, and our copy of the chosen level's display window.
	const Claim display{ chosen.full_width, chosen.full_height, 1, numChannels };
	std::vector<Claim> stored = { Claim{ chosen.width, chosen.height, chosen.depth, chosen.nchannels }, display };
	std::vector<Claim> made = { Claim{ levelZero.width, levelZero.height, levelZero.depth, levelZero.nchannels }, display };
	addRun( made, 0, /* always = */ mipLevel > 0 );
	if( mipLevel > 0 )
	{
		// A level the file does not store is made from the one above it, and so on up to level 0:
		// the cache holds each level on the way whole, sized as its own header of the level says,
		// which a header claiming a display window far larger than its data makes enormous.
		addRun( stored, mipLevel, /* always = */ false );
		ImageSpec level;
		for( int l = 1; l <= mipLevel && cache->get_imagespec( ustring( path ), level, 0, l ); ++l )
		{
			made.push_back( Claim{ level.width, level.height, level.depth, level.nchannels } );
			made.push_back( Claim{ level.full_width, level.full_height, 1, level.nchannels } );
		}
	}

	// Level 0 is read as it is; another level's claims depend on where it comes from only when the
	// two ways weigh differently.
	const Claim *stopped = firstPastBudget( made, limit );
	if( mipLevel > 0 )
	{
		const Claim *storedStop = firstPastBudget( stored, limit );
		const bool same = ( !stopped && !storedStop ) || ( stopped && storedStop && *stopped == *storedStop );
		if( !same && storesLevel( path, header, mipLevel ) )
		{
			stopped = storedStop;
		}
	}
	if( stopped )
	{
		throwPastBudget( path, *stopped, limit );
	}
}

// The buffer that is converted: each of its channels taken from a channel of the file, the ones
// that go into the texture among them.
struct Layout
{
	/// The file's channels in their order.
	bool asStored;
	std::vector<int> fileChannels;
	std::vector<std::string> names;
	int alphaChannel;
	int zChannel;
	std::vector<std::pair<std::string, int>> textureChannels;
};

Layout layout( const ImageSpec &spec )
{
	const int y = spec.channelindex( "Y" );
	const int a = spec.channelindex( "A" );
	if( y >= 0 && a >= 0 && spec.channelindex( "R" ) < 0 && spec.channelindex( "G" ) < 0 && spec.channelindex( "B" ) < 0 )
	{
		// The conversion knows alpha only as the fourth channel of four, so a grey image with alpha
		// is converted as the RGBA image of its grey three times, and its grey and alpha taken back.
		return { false, { y, y, y, a }, { "R", "G", "B", "A" }, 3, -1, { { "Y", 0 }, { "A", 3 } } };
	}
	Layout result = { true, {}, spec.channelnames, spec.alpha_channel, spec.z_channel, {} };
	for( int c = 0; c < spec.nchannels; ++c )
	{
		result.fileChannels.push_back( c );
		if( isTextureChannel( spec.channelnames[c] ) )
		{
			result.textureChannels.emplace_back( spec.channelnames[c], c );
		}
	}
	return result;
}

// OpenImageIO's texts end in a full stop or a newline, some not.
std::string withoutEnd( std::string text )
{
	while( !text.empty() && ( text.back() == '.' || std::isspace( static_cast<unsigned char>( text.back() ) ) ) )
	{
		text.pop_back();
	}
	return text;
}

struct Level
{
	int width = 0;
	int height = 0;
	std::map<std::string, Vorcel::FloatVectorDataPtr> channels;

	const Vorcel::Data *channel( const char *name ) const
	{
		const auto it = channels.find( name );
		return it != channels.end() ? it->second.get() : nullptr;
	}
};

// Reads the chosen level's colour-converted channels; false after reporting a failure. The cache
// and the pixels live only as long as this call, so that they are gone before the upload.
bool readLevel( const std::string &path, int maximumResolution, Level &result )
{
	const ustring uPath( path );

	const std::optional<VorcelImage::Detail::ExrHeader> header = VorcelImage::Detail::readExrHeader( path );
	if( header && !checkClaimedSize( path, *header, maximumResolution ) )
	{
		return false;
	}

	ScopedImageCache cache;

	ImageSpec levelZero;
	if( !cache.get()->get_imagespec( uPath, levelZero, 0, 0 ) )
	{
		reportError( boost::format( "Couldn't load \"%s\"." ) % path );
		return false;
	}

	const int mipLevel = chooseMipLevel( cache.get(), uPath, levelZero, maximumResolution );

	// Declared after the cache, so destroyed before it.
	ImageBuf buffer( path, 0, mipLevel, cache.get() );
	const ImageSpec &spec = buffer.spec();

	if( spec.full_x != 0 || spec.full_y != 0 )
	{
		reportError( boost::format( "Texture display window must start at origin for \"%s\"." ) % path );
		return false;
	}

	const Layout pixelLayout = layout( spec );
	const int numChannels = int( pixelLayout.fileChannels.size() );
	checkSize( cache.get(), path, header, levelZero, spec, mipLevel, numChannels );

	const int width = spec.full_width;
	const int height = spec.full_height;
	const size_t numPixels = size_t( std::max( width, 0 ) ) * size_t( std::max( height, 0 ) );

	// The display window's pixels as floats, in memory of our own: the colour conversion writes its
	// results in the type of its buffer, where 8 bits would merge the darker levels of an 8-bit file
	// once linear, and an allocation that fails here is a std::bad_alloc, where OpenImageIO's own
	// buffers would be left unmade for its next operation to crash in. They are read from the cache
	// on this thread only: the threads of OpenImageIO's pool would keep references into the cache
	// past its destruction. Every value is written, zero outside the data window; what does not
	// decode is an error of the cache.
	std::unique_ptr<float[]> values( new float[numPixels * size_t( numChannels )] );
	// The file's channels in their order are read in one go, others one at a time.
	const stride_t xStride = stride_t( numChannels * sizeof( float ) );
	const int channelsPerRead = pixelLayout.asStored ? numChannels : 1;
	bool read = true;
	for( int c = 0; c < numChannels && read; c += channelsPerRead )
	{
		const int first = pixelLayout.fileChannels[c];
		read = cache.get()->get_pixels(
			uPath, 0, mipLevel, 0, width, 0, height, 0, 1, first, first + channelsPerRead, TypeDesc::FLOAT,
			values.get() + c, xStride, xStride * width
		);
	}
	if( !read )
	{
		reportError( boost::format( "Couldn't read the pixels of \"%s\" : %s." ) % path % withoutEnd( cache.get()->geterror() ) );
		return false;
	}

	ImageSpec pixelSpec( width, height, numChannels, TypeDesc::FLOAT );
	pixelSpec.channelnames = pixelLayout.names;
	pixelSpec.alpha_channel = pixelLayout.alphaChannel;
	pixelSpec.z_channel = pixelLayout.zChannel;
	ImageBuf pixels( pixelSpec, values.get() );

	// Colour the file stores straight is associated with alpha here, as the readers would have done
	// in the file's own type.
	if( spec.get_int_attribute( "oiio:UnassociatedAlpha" ) )
	{
		ImageBufAlgo::premult( pixels, pixels );
	}

	// Only colour goes through the conversion, unpremultiplied on the way and premultiplied again;
	// alpha stays linear.
	const std::string fileFormat( buffer.file_format_name() );
	const std::string fromSpace = fileFormat == "png" ? std::string( "sRGB" ) : VorcelImage::OpenImageIOAlgo::colorSpace( fileFormat, spec );
	const std::string toSpace = fileFormat == "png" ? std::string( "linear" ) : VorcelImage::OpenImageIOAlgo::colorSpace( "", spec );
	if( !ImageBufAlgo::colorconvert( pixels, pixels, fromSpace, toSpace, /* unpremult = */ true ) )
	{
		reportError( boost::format( "Error reading \"%s\" : %s." ) % path % pixels.geterror() );
	}

	result.width = width;
	result.height = height;
	for( const auto &channel : pixelLayout.textureChannels )
	{
		Vorcel::FloatVectorDataPtr data = new Vorcel::FloatVectorData;
		data->writable().resize( numPixels );
		const ROI roi( 0, width, 0, height, 0, 1, channel.second, channel.second + 1 );
		if( !pixels.get_pixels( roi, TypeDesc::FLOAT, data->writable().data() ) )
		{
			const std::string error = pixels.has_error() ? " " + pixels.geterror() : std::string();
			reportError( boost::format( "Failed to read channel \"%s\" for \"%s\".%s" ) % channel.first % path % error );
		}
		result.channels[channel.first] = data;
	}
	return true;
}

TexturePtr loadFile( const std::string &path, int maximumResolution )
{
	Level level;
	if( !readLevel( path, maximumResolution, level ) )
	{
		return nullptr;
	}

	const Vorcel::Data *y = level.channel( "Y" );
	const Vorcel::Data *r = level.channel( "R" );
	const Vorcel::Data *g = level.channel( "G" );
	const Vorcel::Data *b = level.channel( "B" );
	const Vorcel::Data *a = level.channel( "A" );

	if( y && !r && !g && !b )
	{
		return new LuminanceTexture( level.width, level.height, y, a, true );
	}
	if( !y && r && g && b )
	{
		return new ColorTexture( level.width, level.height, r, g, b, a );
	}

	reportError( boost::format( "Texture conversion failed for \"%s\" ( Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]. )." ) % path );
	return nullptr;
}

} // namespace

struct TextureLoader::MemberData
{
	typedef std::map<std::pair<std::string, int>, TexturePtr> TextureMap;

	// Keyed by the requested name and limit, not by the resolved path and level, so one file asked
	// for with two limits has two entries even when both choose the same level.
	TextureMap loadedTextures;
	Vorcel::SearchPath searchPath;

	TexturePtr loadUncached( const std::string &name, int maximumResolution ) const;
};

TextureLoader::TextureLoader( const Vorcel::SearchPath &searchPaths )
	:	m_data( new MemberData )
{
	m_data->searchPath.paths = searchPaths.paths;
}

TextureLoader::~TextureLoader()
{
}

TexturePtr TextureLoader::load( const std::string &name, int maximumResolution )
{
	const MemberData::TextureMap::key_type key( name, maximumResolution );
	const auto it = m_data->loadedTextures.find( key );
	if( it != m_data->loadedTextures.end() )
	{
		return it->second;
	}

	// An exception leaves nothing recorded, so the next request tries again.
	TexturePtr result = m_data->loadUncached( name, maximumResolution );
	m_data->loadedTextures[key] = result;
	return result;
}

TexturePtr TextureLoader::MemberData::loadUncached( const std::string &name, int maximumResolution ) const
{
	const boost::filesystem::path found = searchPath.find( name );
	if( found.empty() )
	{
		reportError( boost::format( "Couldn't find \"%s\"." ) % name );
		return nullptr;
	}
	const std::string path = found.string();

	// The buffers are gone by the time the failure is reported, so the report itself has memory.
	try
	{
		return loadFile( path, maximumResolution );
	}
	catch( const std::bad_alloc & )
	{
		reportError( boost::format( "Not enough memory to load \"%s\"." ) % path );
		return nullptr;
	}
}

void TextureLoader::clear()
{
	// Drops only the loader's own references: textures still held elsewhere live on, and names
	// that failed before are tried again.
	m_data->loadedTextures.clear();
}

TextureLoaderPtr TextureLoader::defaultTextureLoader()
{
	// A function-local static is made exactly once even when several threads reach it first at once.
	static const TextureLoaderPtr g_loader = [] {
		// Read once, on the first call, so later changes to the variable have no effect on the
		// shared loader. getenv() gives null when it is unset, hence the fallback.
		const char *paths = std::getenv( "VORCELGL_TEXTURE_PATHS" );
		return TextureLoaderPtr( new TextureLoader( Vorcel::SearchPath( paths ? paths : "" ) ) );
	}();
	return g_loader;
}
