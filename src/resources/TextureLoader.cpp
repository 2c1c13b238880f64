#include "VorcelGL/TextureLoader.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/LuminanceTexture.h"

#include "VorcelImage/OpenImageIOAlgo.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "OpenImageIO/imagebuf.h"
#include "OpenImageIO/imagebufalgo.h"
#include "OpenImageIO/imagecache.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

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

// The conversion knows alpha only as the fourth channel of four, so a grey image with alpha is
// converted as the RGBA image of its grey three times, and its grey and alpha taken back.
bool convertGreyAlpha( const ImageBuf &buffer, const std::string &fromSpace, const std::string &toSpace, ImageBuf &result, std::string &error )
{
	const ImageSpec &spec = buffer.spec();
	const int y = spec.channelindex( "Y" );
	const int order[4] = { y, y, y, spec.channelindex( "A" ) };
	const std::string names[4] = { "R", "G", "B", "A" };
	ImageBuf rgba;
	if( !ImageBufAlgo::channels( rgba, buffer, 4, order, {}, names ) )
	{
		error = rgba.geterror();
		return false;
	}
	rgba.specmod().alpha_channel = 3;
	if( !ImageBufAlgo::colorconvert( rgba, rgba, fromSpace, toSpace, /* unpremult = */ true ) )
	{
		error = rgba.geterror();
		return false;
	}
	const int back[2] = { 0, 3 };
	const std::string backNames[2] = { "Y", "A" };
	if( !ImageBufAlgo::channels( result, rgba, 2, back, {}, backNames ) )
	{
		error = result.geterror();
		return false;
	}
	return true;
}

bool isTextureChannel( const std::string &name )
{
	return name == "Y" || name == "R" || name == "G" || name == "B" || name == "A";
}

} // namespace

struct TextureLoader::MemberData
{
	typedef std::map<std::pair<std::string, int>, TexturePtr> TextureMap;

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
	const ustring uPath( path );

	ScopedImageCache cache;

	ImageSpec levelZero;
	if( !cache.get()->get_imagespec( uPath, levelZero, 0, 0 ) )
	{
		reportError( boost::format( "Couldn't load \"%s\"." ) % path );
		return nullptr;
	}

	const int mipLevel = chooseMipLevel( cache.get(), uPath, levelZero, maximumResolution );

	// Declared after the cache, so destroyed before it.
	ImageBuf buffer( path, 0, mipLevel, cache.get() );
	const ImageSpec &spec = buffer.spec();

	if( spec.full_x != 0 || spec.full_y != 0 )
	{
		reportError( boost::format( "Texture display window must start at origin for \"%s\"." ) % path );
		return nullptr;
	}

	const std::string fileFormat( buffer.file_format_name() );
	const std::string fromSpace = fileFormat == "png" ? std::string( "sRGB" ) : VorcelImage::OpenImageIOAlgo::colorSpace( fileFormat, spec );
	const std::string toSpace = fileFormat == "png" ? std::string( "linear" ) : VorcelImage::OpenImageIOAlgo::colorSpace( "", spec );
	// Only colour goes through the conversion, unpremultiplied on the way and premultiplied again;
	// alpha stays linear.
	ImageBuf greyAlpha;
	const bool isGreyAlpha =
		spec.channelindex( "Y" ) >= 0 && spec.channelindex( "A" ) >= 0 &&
		spec.channelindex( "R" ) < 0 && spec.channelindex( "G" ) < 0 && spec.channelindex( "B" ) < 0;
	bool converted = false;
	if( isGreyAlpha )
	{
		std::string error;
		converted = convertGreyAlpha( buffer, fromSpace, toSpace, greyAlpha, error );
		if( !converted )
		{
			reportError( boost::format( "Error reading \"%s\" : %s." ) % path % error );
		}
	}
	else if( !ImageBufAlgo::colorconvert( buffer, buffer, fromSpace, toSpace, /* unpremult = */ true ) )
	{
		reportError( boost::format( "Error reading \"%s\" : %s." ) % path % buffer.geterror() );
	}
	ImageBuf &pixels = isGreyAlpha && converted ? greyAlpha : buffer;
	const ImageSpec &pixelSpec = pixels.spec();

	const int width = spec.full_width;
	const int height = spec.full_height;
	const size_t numPixels = size_t( std::max( width, 0 ) ) * size_t( std::max( height, 0 ) );

	std::map<std::string, Vorcel::FloatVectorDataPtr> channels;
	for( int c = 0; c < pixelSpec.nchannels; ++c )
	{
		const std::string &channelName = pixelSpec.channelnames[c];
		if( !isTextureChannel( channelName ) )
		{
			continue;
		}
		Vorcel::FloatVectorDataPtr data = new Vorcel::FloatVectorData( std::vector<float>( numPixels, 0.0f ) );
		const ROI roi( spec.full_x, spec.full_x + width, spec.full_y, spec.full_y + height, 0, 1, c, c + 1 );
		if( !pixels.get_pixels( roi, TypeDesc::FLOAT, data->writable().data() ) )
		{
			const std::string error = pixels.has_error() ? " " + pixels.geterror() : std::string();
			reportError( boost::format( "Failed to read channel \"%s\" for \"%s\".%s" ) % channelName % path % error );
		}
		channels[channelName] = data;
	}

	const auto channel = [&channels]( const char *name ) -> const Vorcel::Data * {
		const auto it = channels.find( name );
		return it != channels.end() ? it->second.get() : nullptr;
	};

	const Vorcel::Data *y = channel( "Y" );
	const Vorcel::Data *r = channel( "R" );
	const Vorcel::Data *g = channel( "G" );
	const Vorcel::Data *b = channel( "B" );
	const Vorcel::Data *a = channel( "A" );

	if( y && !r && !g && !b )
	{
		return new LuminanceTexture( width, height, y, a, true );
	}
	if( !y && r && g && b )
	{
		return new ColorTexture( width, height, r, g, b, a );
	}

	reportError( boost::format( "Texture conversion failed for \"%s\" ( Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]. )." ) % path );
	return nullptr;
}

void TextureLoader::clear()
{
	m_data->loadedTextures.clear();
}

TextureLoaderPtr TextureLoader::defaultTextureLoader()
{
	// A function-local static is made exactly once even when several threads reach it first at once.
	static const TextureLoaderPtr g_loader = [] {
		const char *paths = std::getenv( "VORCELGL_TEXTURE_PATHS" );
		return TextureLoaderPtr( new TextureLoader( Vorcel::SearchPath( paths ? paths : "" ) ) );
	}();
	return g_loader;
}
