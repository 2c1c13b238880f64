#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "HostileImageFiles.h"
#include "TemporaryDirectory.h"
#include "TextureTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/TextureLoader.h"

#include "OpenImageIO/imageio.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <thread>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// No image is wider than this, so the full-size level fits.
const int g_noLimit = std::numeric_limits<int>::max();

/// The value written to channel `c` of pixel (x, y), y counted from the top.
float pixelValue( int x, int y, int c )
{
	// Pixel (1, 2) of channel 0 is 0.26 and pixel (2, 1) is 0.17, so swapped axes show. In the
	// default 4 x 3 size with four channels the largest value is 0.88, which stays below the clamp
	// at 1.
	return 0.05f + 0.01f * x + 0.1f * y + 0.2f * c;
}

struct ImageFile
{
	std::vector<std::string> channels;
	int width = 4;
	int height = 3;
	OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT;
	int displayX = 0;
	std::function<float ( int x, int y, int c )> value = pixelValue;
	/// The values are stored as given, as a host writes straight (unpremultiplied) colour with
	/// alpha; otherwise the writer takes them as premultiplied and divides them by alpha.
	bool unassociatedAlpha = false;
};

void write( const std::filesystem::path &file, const ImageFile &image )
{
	OIIO::ImageSpec spec( image.width, image.height, int( image.channels.size() ), image.type );
	spec.channelnames = image.channels;
	const auto alpha = std::find( image.channels.begin(), image.channels.end(), "A" );
	spec.alpha_channel = alpha == image.channels.end() ? -1 : int( alpha - image.channels.begin() );
	spec.x = spec.full_x = image.displayX;
	if( image.unassociatedAlpha )
	{
		spec.attribute( "oiio:UnassociatedAlpha", 1 );
	}

	std::vector<float> pixels;
	for( int y = 0; y < image.height; ++y )
	{
		for( int x = 0; x < image.width; ++x )
		{
			for( size_t c = 0; c < image.channels.size(); ++c )
			{
				pixels.push_back( image.value( x, y, int( c ) ) );
			}
		}
	}

	auto output = OIIO::ImageOutput::create( file.string() );
	ASSERT_TRUE( output ) << file;
	ASSERT_TRUE( output->open( file.string(), spec ) ) << output->geterror();
	ASSERT_TRUE( output->write_image( OIIO::TypeDesc::FLOAT, pixels.data() ) ) << output->geterror();
	ASSERT_TRUE( output->close() );
}

void writeBytes( const std::filesystem::path &file, const std::string &bytes )
{
	std::ofstream( file.string(), std::ios::binary ) << bytes;
}

/// OpenImageIO's "limits:imagesize_MB" for the length of a scope.
class ScopedImageSizeLimit
{

	public :

		explicit ScopedImageSizeLimit( int megabytes )
		{
			OIIO::getattribute( "limits:imagesize_MB", m_previous );
			OIIO::attribute( "limits:imagesize_MB", megabytes );
		}

		~ScopedImageSizeLimit()
		{
			OIIO::attribute( "limits:imagesize_MB", m_previous );
		}

		ScopedImageSizeLimit( const ScopedImageSizeLimit & ) = delete;
		ScopedImageSizeLimit &operator=( const ScopedImageSizeLimit & ) = delete;

	private :

		int m_previous = 0;

};

GLint maxTextureSize()
{
	GLint result = 0;
	glGetIntegerv( GL_MAX_TEXTURE_SIZE, &result );
	return result;
}

} // namespace

class TextureLoaderTest : public GLTest
{

	protected :

		std::string path( const std::string &name ) const
		{
			return m_directory.fileName( name );
		}

		TextureLoaderPtr loader() const
		{
			// The first directory is meant not to exist, so a file is found only if the search
			// goes on to the second. Each call gives a new loader with nothing remembered.
			return new TextureLoader( Vorcel::SearchPath( "/nonexistent/textures:" + m_directory.path().string() ) );
		}

		/// The messages so far, each checked for the loader's level and context; then forgotten.
		std::vector<std::string> takeMessages()
		{
			std::vector<std::string> result;
			for( const auto &m : m_captured.messages() )
			{
				EXPECT_EQ( m.level, Vorcel::Msg::Error );
				EXPECT_EQ( m.context, "VorcelGL::TextureLoader::load" );
				result.push_back( m.message );
			}
			// Without this, a later check for silence would meet the old messages again.
			m_captured.handler->clear();
			return result;
		}

		TemporaryDirectory m_directory;
		CapturedMessages m_captured;

};

TEST_F( TextureLoaderTest, TheMipLevelIsTheFirstThatFitsTheLimit )
{
	// No levels are stored in the file: the loader's cache generates halving ones.
	ImageFile file;
	file.channels = { "R", "G", "B" };
	file.width = 64;
	file.height = 32;
	write( m_directory.path() / "ramp.exr", file );

	struct Case
	{
		int limit;
		int width;
		int height;
	};
	// The longer side decides here. The levels run 64 x 32, 32 x 16, 16 x 8 and so on down to 1 x
	// 1: a limit of 63 skips the first, and 20 skips the second as well, while an exact match such
	// as 16 is accepted.
	const Case cases[] = {
		{ g_noLimit, 64, 32 },
		{ 64, 64, 32 },
		{ 1000, 64, 32 },
		{ 63, 32, 16 },
		{ 20, 16, 8 },
		{ 16, 16, 8 },
		// No level fits: the smallest there is.
		{ 0, 1, 1 },
	};
	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.limit );
		TexturePtr texture = l->load( "ramp.exr", c.limit );
		ASSERT_TRUE( Vorcel::runTimeCast<ColorTexture>( texture ) );
		EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_WIDTH ), c.width );
		EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_HEIGHT ), c.height );
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, TheChannelSetChoosesTheKindOfTexture )
{
	struct Case
	{
		const char *name;
		std::vector<std::string> channels;
		/// The read-back's channels; none for a file that cannot make a texture.
		std::set<std::string> texture;
		bool luminance;
	};
	const Case cases[] = {
		{ "y.exr", { "Y" }, { "Y" }, true },
		{ "ya.exr", { "Y", "A" }, { "Y", "A" }, true },
		{ "rgba.exr", { "R", "G", "B", "A" }, { "R", "G", "B", "A" }, false },
		{ "rgbz.exr", { "R", "G", "B", "Z" }, { "R", "G", "B" }, false },
		// Grey with alpha is converted as RGBA made of it; the file's other channels play no part.
		{ "yazw.exr", { "Y", "A", "Z", "W" }, { "Y", "A" }, true },
		{ "rg.exr", { "R", "G" }, {}, false },
		{ "yrgb.exr", { "Y", "R", "G", "B" }, {}, false },
		{ "lowercase.exr", { "r", "g", "b" }, {}, false },
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		ImageFile file;
		file.channels = c.channels;
		write( m_directory.path() / c.name, file );

		TexturePtr texture = l->load( c.name, g_noLimit );
		if( c.texture.empty() )
		{
			EXPECT_FALSE( texture );
			EXPECT_EQ(
				takeMessages(),
				std::vector<std::string>( {
					"Texture conversion failed for \"" + path( c.name ) + "\" ( Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]. )."
				} )
			);
			// Remembered: asked again, the failure is silent.
			EXPECT_FALSE( l->load( c.name, g_noLimit ) );
			EXPECT_TRUE( takeMessages().empty() );
			continue;
		}

		ASSERT_TRUE( texture );
		EXPECT_EQ( bool( Vorcel::runTimeCast<LuminanceTexture>( texture ) ), c.luminance );
		EXPECT_EQ( bool( Vorcel::runTimeCast<ColorTexture>( texture ) ), !c.luminance );
		EXPECT_TRUE( takeMessages().empty() );

		// The file's rows arrive top row first, each channel under its own name.
		VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
		EXPECT_EQ( channelNames( *image ), c.texture );
		for( const std::string &name : c.texture )
		{
			const int channel = int( std::find( c.channels.begin(), c.channels.end(), name ) - c.channels.begin() );
			const std::vector<double> actual = values( image->channels[name].get() );
			ASSERT_EQ( actual.size(), 12u ) << name;
			for( int y = 0; y < 3; ++y )
			{
				for( int x = 0; x < 4; ++x )
				{
					EXPECT_NEAR( actual[y * 4 + x], pixelValue( x, y, channel ), 0.003 ) << name << " " << x << ", " << y;
				}
			}
		}
	}
}

TEST_F( TextureLoaderTest, ColoursAreConvertedIntoTheLinearWorkingSpace )
{
	struct Case
	{
		const char *name;
		OIIO::TypeDesc type;
		float stored;
		float expected;
	};
	// For the 8-bit rows, 188/255 = 0.7373, and ((0.7373 + 0.055) / 1.055) to the power 2.4 gives
	// 0.5029. The float row must come back unchanged, which shows that the file's type takes part
	// in the choice.
	const Case cases[] = {
		// 8-bit 188 on the sRGB transfer curve.
		{ "srgb.png", OIIO::TypeDesc::UINT8, 188.0f / 255.0f, 0.5029f },
		{ "srgb.tif", OIIO::TypeDesc::UINT8, 188.0f / 255.0f, 0.5029f },
		// Floating-point pixels are linear already.
		{ "linear.exr", OIIO::TypeDesc::FLOAT, 0.25f, 0.25f },
	};
	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		ImageFile file;
		file.channels = { "R", "G", "B" };
		file.type = c.type;
		// Captures the case by reference, which holds because the function is used only by write()
		// within the same turn.
		file.value = [&c]( int, int, int ) { return c.stored; };
		write( m_directory.path() / c.name, file );

		TexturePtr texture = l->load( c.name, g_noLimit );
		ASSERT_TRUE( texture );
		// The image is one flat colour, so each pixel of the channel has to match.
		for( double v : values( texture->imagePrimitive()->channels["G"].get() ) )
		{
			EXPECT_NEAR( v, c.expected, 0.001 );
		}
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, OnlyColourIsConvertedAndAlphaStaysLinear )
{
	// Files of straight colour 188 and alpha 128 (8 bits), 4 x 3 pixels: 188 on the sRGB curve is
	// 0.5029, alpha stays 0.502 whatever the colour space, and the colour comes back premultiplied
	// by it, grey or not. Besides the files written here, two grey ones written by another writer,
	// as hosts have them: a PNG of colour type 4 and a TIFF with an unassociated extra sample.
	struct Case
	{
		const char *name;
		std::vector<std::string> channels;
		const char *colour;
		const char *dataFile;
	};
	const Case cases[] = {
		{ "greyAlpha.png", { "Y", "A" }, "Y", nullptr },
		{ "greyAlpha.tif", { "Y", "A" }, "Y", nullptr },
		{ "colourAlpha.png", { "R", "G", "B", "A" }, "G", nullptr },
		{ "colourAlpha.tif", { "R", "G", "B", "A" }, "G", nullptr },
		{ "greyAlpha8.png", { "Y", "A" }, "Y", "greyAlpha8.png" },
		{ "greyAlpha8.tif", { "Y", "A" }, "Y", "greyAlpha8.tif" },
	};
	const float storedColour = 188.0f / 255.0f;
	const float storedAlpha = 128.0f / 255.0f;
	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		if( c.dataFile )
		{
			std::filesystem::copy_file( std::filesystem::path( VORCELGL_TEST_DATA_DIR ) / c.dataFile, m_directory.path() / c.name );
		}
		else
		{
			ImageFile file;
			file.channels = c.channels;
			file.type = OIIO::TypeDesc::UINT8;
			file.value = [&]( int, int, int channel ) { return c.channels[channel] == "A" ? storedAlpha : storedColour; };
			file.unassociatedAlpha = true;
			write( m_directory.path() / c.name, file );
		}

		TexturePtr texture = l->load( c.name, g_noLimit );
		ASSERT_TRUE( texture );
		VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
		const std::vector<double> alpha = values( image->channels["A"].get() );
		const std::vector<double> colour = values( image->channels[c.colour].get() );
		ASSERT_EQ( alpha.size(), 12u );
		ASSERT_EQ( colour.size(), 12u );
		for( size_t i = 0; i < alpha.size(); ++i )
		{
			EXPECT_NEAR( alpha[i], storedAlpha, 0.002 ) << "pixel " << i;
			EXPECT_NEAR( colour[i], 0.5029 * storedAlpha, 0.002 ) << "pixel " << i;
		}
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, FailuresAreReportedOnceAndRemembered )
{
	struct Case
	{
		const char *name;
		std::function<void ( const std::filesystem::path & )> make;
		std::string message;
	};
	// A null make leaves no file on disk. The message for a missing file can quote only the name,
	// since no path was found; the other two quote the full path.
	const Case cases[] = {
		{ "missing.exr", nullptr, "Couldn't find \"missing.exr\"." },
		{
			"notAnImage.exr",
			[]( const std::filesystem::path &p ) { std::ofstream( p.string() ) << "not an image"; },
			"Couldn't load \"" + path( "notAnImage.exr" ) + "\"."
		},
		{
			"offset.exr",
			[]( const std::filesystem::path &p ) {
				ImageFile file;
				file.channels = { "R", "G", "B" };
				file.displayX = 2;
				write( p, file );
			},
			"Texture display window must start at origin for \"" + path( "offset.exr" ) + "\"."
		},
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		if( c.make )
		{
			c.make( m_directory.path() / c.name );
		}
		EXPECT_FALSE( l->load( c.name, g_noLimit ) );
		EXPECT_EQ( takeMessages(), std::vector<std::string>( { c.message } ) );

		// Even once the file is a good one, the failure stands until the loader is cleared.
		ImageFile good;
		good.channels = { "R", "G", "B" };
		// Overwrites the bad file, or creates the missing one. A loader that looked at the disk
		// again would now succeed, so null here proves that the failure was remembered.
		write( m_directory.path() / c.name, good );
		EXPECT_FALSE( l->load( c.name, g_noLimit ) );
		EXPECT_TRUE( takeMessages().empty() );
	}

	// Drops the remembered failures; all three names now lead to the good files written in the
	// loop.
	l->clear();
	for( const Case &c : cases )
	{
		EXPECT_TRUE( l->load( c.name, g_noLimit ) ) << c.name;
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, EightBitColourFilesKeepEveryLevelOfTheirSixteenBitCopies )
{
	// A ramp through the 256 levels of 8 bits (and back down in green), in 8 bits and in a 16-bit
	// copy, where k / 255 is exact. Linear, the darker levels lie closer together than 8 bits tell
	// apart, and colour associated with an alpha of one half closer still.
	struct Case
	{
		const char *extension;
		std::vector<std::string> channels;
	};
	const Case cases[] = {
		{ "png", { "R", "G", "B" } },
		{ "png", { "R", "G", "B", "A" } },
		{ "tif", { "R", "G", "B" } },
		{ "tif", { "R", "G", "B", "A" } },
	};
	const auto ramp = []( int x, int y, int c ) {
		const int level = y * 16 + x;
		return c == 3 ? 128.0f / 255.0f : float( c == 1 ? 255 - level : level ) / 255.0f;
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		const std::string name = std::string( "ramp" ) + std::to_string( c.channels.size() ) + "." + c.extension;
		SCOPED_TRACE( name );
		std::map<int, VorcelImage::ImagePrimitivePtr> images;
		for( const auto &depth : { std::make_pair( 8, OIIO::TypeDesc::UINT8 ), std::make_pair( 16, OIIO::TypeDesc::UINT16 ) } )
		{
			ImageFile file;
			file.channels = c.channels;
			file.width = 16;
			file.height = 16;
			file.type = depth.second;
			file.value = ramp;
			file.unassociatedAlpha = true;
			const std::string fileName = std::to_string( depth.first ) + name;
			write( m_directory.path() / fileName, file );
			TexturePtr texture = l->load( fileName, g_noLimit );
			ASSERT_TRUE( texture );
			images[depth.first] = texture->imagePrimitive();
		}

		for( const std::string &channel : c.channels )
		{
			const std::vector<double> eight = values( images[8]->channels[channel].get() );
			const std::vector<double> sixteen = values( images[16]->channels[channel].get() );
			ASSERT_EQ( eight.size(), 256u ) << channel;
			ASSERT_EQ( sixteen.size(), 256u ) << channel;
			for( size_t i = 0; i < eight.size(); ++i )
			{
				EXPECT_NEAR( eight[i], sixteen[i], 1.01 / 65535.0 ) << channel << " pixel " << i;
			}
			if( channel != "A" )
			{
				EXPECT_EQ( std::set<double>( eight.begin(), eight.end() ).size(), 256u ) << channel;
				EXPECT_EQ( std::set<double>( sixteen.begin(), sixteen.end() ).size(), 256u ) << channel;
			}
		}
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, LevelsLargerThanGLTakesAreRefusedBeforeAnythingIsReadAndNotRemembered )
{
	// One pixel wider or taller than GL takes, written whole, and headers of a few bytes claiming far
	// more: each refusal is an exception naming the file's size, every time it is asked for.
	const GLint maxSize = maxTextureSize();
	struct Case
	{
		const char *name;
		std::function<void ( const std::filesystem::path & )> make;
		int width;
		int height;
	};
	const std::string someRows = zlibStored( std::string( 16, '\0' ) );
	const Case cases[] = {
		{
			"wide.exr",
			[maxSize]( const std::filesystem::path &p ) {
				ImageFile file;
				file.channels = { "R", "G", "B" };
				file.width = maxSize + 1;
				file.height = 1;
				write( p, file );
			},
			maxSize + 1, 1
		},
		{ "tall.png", [&]( const std::filesystem::path &p ) { writeBytes( p, pngFile( 1, uint32_t( maxSize + 1 ), 0, someRows ) ); }, 1, maxSize + 1 },
		{ "rgb100000.png", [&]( const std::filesystem::path &p ) { writeBytes( p, pngFile( 100000, 100000, 2, someRows ) ); }, 100000, 100000 },
		{ "rgba30000.png", [&]( const std::filesystem::path &p ) { writeBytes( p, pngFile( 30000, 30000, 6, someRows ) ); }, 30000, 30000 },
		{ "rgb100000.tif", []( const std::filesystem::path &p ) { writeBytes( p, tiffFile( 100000, 100000, 8, 3, std::string( 16, '\0' ) ) ); }, 100000, 100000 },
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		c.make( m_directory.path() / c.name );
		const std::string expected =
			"Couldn't load \"" + path( c.name ) + "\" : its " + std::to_string( c.width ) + " x " + std::to_string( c.height ) +
			" pixels exceed GL_MAX_TEXTURE_SIZE (" + std::to_string( maxSize ) + ").";
		for( int i = 0; i < 2; ++i )
		{
			EXPECT_EQ( thrownText<VorcelGL::Exception>( [&] { l->load( c.name, g_noLimit ); } ), expected );
		}
	}
	EXPECT_TRUE( takeMessages().empty() );

	// Under a limit the file written whole loads at a level GL takes.
	TexturePtr limited = l->load( "wide.exr", maxSize );
	ASSERT_TRUE( limited );
	EXPECT_LE( levelParameter( *limited, GL_TEXTURE_WIDTH ), maxSize );
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, LoadsPastTheMemoryBudgetAreRefusedBeforeAnythingIsRead )
{
	// The budget is the floats of the largest RGBA texture GL takes, or OpenImageIO's limit of
	// believable images when that is lower. A level chosen under a limit is made from level 0 when
	// the file stores none, so a claim of level 0 counts too. Grey with alpha is converted in four
	// channels.
	const GLint maxSize = maxTextureSize();
	const size_t megabyte = size_t( 1 ) << 20;
	const int glBudget = int( size_t( maxSize ) * size_t( maxSize ) * 4 * sizeof( float ) / megabyte );
	struct Case
	{
		const char *name;
		std::function<void ( const std::filesystem::path & )> make;
		int imageSizeLimit; // megabytes, 0 for OpenImageIO's own
		int limit;
		// The refusal's size and needs, or none for a file that loads.
		int width;
		int height;
		int channels;
		int megabytes;
	};
	const std::string someRows = zlibStored( std::string( 16, '\0' ) );
	const auto png = [&]( uint32_t width, uint32_t height, uint8_t colourType ) {
		return [=]( const std::filesystem::path &p ) { writeBytes( p, pngFile( width, height, colourType, someRows ) ); };
	};
	const auto ramp = []( std::vector<std::string> channels, int width, int height ) {
		return [=]( const std::filesystem::path &p ) {
			ImageFile file;
			file.channels = channels;
			file.width = width;
			file.height = height;
			file.type = OIIO::TypeDesc::UINT8;
			write( p, file );
		};
	};
	const Case cases[] = {
		{ "rgba30000.png", png( 30000, 30000, 6 ), 0, 256, 30000, 30000, 4, 13733 },
		{ "rgb100000.png", png( 100000, 100000, 2 ), 0, 256, 100000, 100000, 3, 114441 },
		{ "rgb100000.tif", []( const std::filesystem::path &p ) { writeBytes( p, tiffFile( 100000, 100000, 8, 3, std::string( 16, '\0' ) ) ); }, 0, 256, 100000, 100000, 3, 114441 },
		// Four channels of 256 x 256 floats are 1 MB exactly.
		{ "rgba256.png", ramp( { "R", "G", "B", "A" }, 256, 256 ), 1, g_noLimit, 0, 0, 0, 0 },
		{ "rgba512.png", ramp( { "R", "G", "B", "A" }, 512, 512 ), 1, g_noLimit, 512, 512, 4, 4 },
		{ "rgba512Limited.png", ramp( { "R", "G", "B", "A" }, 512, 512 ), 1, 256, 512, 512, 4, 4 },
		{ "ya256.png", ramp( { "Y", "A" }, 256, 256 ), 1, g_noLimit, 0, 0, 0, 0 },
		{ "ya256x257.png", ramp( { "Y", "A" }, 256, 257 ), 1, g_noLimit, 256, 257, 4, 2 },
		// A level made from a file of scanlines reads level 0 through a run of at least 256 rows of
		// its width: here 192 MB of bytes at once, for a level 0 of 3 MB as floats.
		{ "rgb262144x1Limited.tif", []( const std::filesystem::path &p ) { writeBytes( p, tiffFile( 262144, 1, 8, 3, std::string( 16, '\0' ) ) ); }, 128, 1, 262144, 256, 3, 768 },
		// A strip may claim more rows than the image has, and the run is as long as the claim: here
		// 1,000,000 rows of 1 KB for 4 KB of pixels.
		{ "grey1024x4TallStrip.tif", []( const std::filesystem::path &p ) { writeBytes( p, tiffFile( 1024, 4, 8, 1, zlibStored( std::string( 4096, '\1' ) ), 8, 1000000 ) ); }, 128, g_noLimit, 1024, 1000000, 1, 3907 },
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		c.make( m_directory.path() / c.name );
		std::unique_ptr<ScopedImageSizeLimit> imageSizeLimit( c.imageSizeLimit ? new ScopedImageSizeLimit( c.imageSizeLimit ) : nullptr );
		if( !c.width )
		{
			EXPECT_TRUE( l->load( c.name, c.limit ) );
			continue;
		}
		const std::string expected =
			"Couldn't load \"" + path( c.name ) + "\" : its " + std::to_string( c.width ) + " x " + std::to_string( c.height ) +
			" pixels of " + std::to_string( c.channels ) + " channels need " + std::to_string( c.megabytes ) +
			" MB as floats, more than the loader's budget of " + std::to_string( c.imageSizeLimit ? c.imageSizeLimit : glBudget ) + " MB.";
		EXPECT_EQ( thrownText<VorcelGL::Exception>( [&] { l->load( c.name, c.limit ); } ), expected );
	}
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, StripsOfMoreValuesThanAnIntCountsAreRefusedBeforeTheCacheReadsThem )
{
	// OpenImageIO counts a strip's values in an int: a TIFF of 1024 x 4 pixels whose strip claims
	// 3,000,000 rows made it ask for petabytes, and its cache stopped the host's process.
	writeBytes( m_directory.path() / "tallStrip.tif", tiffFile( 1024, 4, 8, 1, zlibStored( std::string( 4096, '\1' ) ), 8, 3000000 ) );
	EXPECT_EQ(
		thrownText<VorcelGL::Exception>( [&] { loader()->load( "tallStrip.tif", g_noLimit ); } ),
		"Couldn't load \"" + path( "tallStrip.tif" ) + "\" : its strips of 3000000 rows of 1024 values are more than OpenImageIO can read."
	);
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, OpenEXRHeadersAreWeighedBeforeOpenEXRSeesThem )
{
	// Opening a file, OpenEXR makes buffers of the width its header claims, so the header is weighed
	// first, as the checks after opening would weigh it. A compression OpenEXR does not know makes it
	// refuse the file as it opens it, so a file that has one shows which came first.
	const GLint maxSize = maxTextureSize();
	const auto wide = []( uint8_t compression, int32_t displayX = 0 ) { return exrFile( 7602180, 5, { { "R", 2 } }, compression, displayX ); };
	const std::string tooWideForGL = " : its 7602180 x 5 pixels exceed GL_MAX_TEXTURE_SIZE (" + std::to_string( maxSize ) + ").";
	const std::string pastBudget = " : its 7602180 x 5 pixels of 1 channels need 146 MB as floats, more than the loader's budget of 128 MB.";
	struct Case
	{
		const char *name;
		std::string contents;
		int limit;
		int imageSizeLimit; // megabytes, 0 for OpenImageIO's own
		// A thrown text after the path, or the message reported (and remembered) for a null texture.
		std::string thrown;
		std::string reported;
	};
	const Case cases[] = {
		{ "wide.exr", wide( 3 ), g_noLimit, 0, tooWideForGL, "" },
		{ "wideUnopenable.exr", wide( 200 ), g_noLimit, 0, tooWideForGL, "" },
		// A level made from level 0 is made from its data window, read whole.
		{ "wideLimited.exr", wide( 3 ), 256, 128, pastBudget, "" },
		{ "wideLimitedUnopenable.exr", wide( 200 ), 256, 128, pastBudget, "" },
		{ "offsetUnopenable.exr", wide( 200, 1 ), g_noLimit, 0, "", "Texture display window must start at origin for \"" + path( "offsetUnopenable.exr" ) + "\"." },
		{ "offsetLimitedUnopenable.exr", wide( 200, 1 ), 256, 0, "", "Texture display window must start at origin for \"" + path( "offsetLimitedUnopenable.exr" ) + "\"." },
		// So is the run of at least 256 rows of its width that level 0 is read through.
		{ "wideLimitedRunUnopenable.exr", wide( 200 ), 256, 1024, " : its 7602180 x 256 pixels of 1 channels need 7425 MB as floats, more than the loader's budget of 1024 MB.", "" },
		{ "halfRowLimitedUnopenable.exr", exrFile( 262144, 1, { { "R", 1 } }, 200 ), 1, 1, " : its 262144 x 256 pixels of 1 channels need 256 MB as floats, more than the loader's budget of 1 MB.", "" },
		// Within every budget, the file is OpenImageIO's to judge.
		{ "withinUnopenable.exr", exrFile( 1000, 5, { { "R", 2 } }, 200 ), 256, 0, "", "Couldn't load \"" + path( "withinUnopenable.exr" ) + "\"." },
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		writeBytes( m_directory.path() / c.name, c.contents );
		std::unique_ptr<ScopedImageSizeLimit> imageSizeLimit( c.imageSizeLimit ? new ScopedImageSizeLimit( c.imageSizeLimit ) : nullptr );
		for( int i = 0; i < 2; ++i )
		{
			if( !c.thrown.empty() )
			{
				// Not remembered: asked again, it is weighed again.
				EXPECT_EQ( thrownText<VorcelGL::Exception>( [&] { l->load( c.name, c.limit ); } ), "Couldn't load \"" + path( c.name ) + "\"" + c.thrown );
				EXPECT_TRUE( takeMessages().empty() );
			}
			else
			{
				EXPECT_FALSE( l->load( c.name, c.limit ) );
				EXPECT_EQ( takeMessages(), i ? std::vector<std::string>() : std::vector<std::string>{ c.reported } );
			}
		}
	}
}

TEST_F( TextureLoaderTest, ALevelTheFileStoresIsWeighedAloneAndOneMadeFromLevelZeroWithIt )
{
	// Four float channels of 512 x 512 take 4 MB, of 256 x 256 1 MB: under a budget of 1 MB the
	// level 256 x 256 loads when the file stores it, and not when the cache makes it from level 0.
	const auto writeLevels = []( const std::filesystem::path &p, bool storesLevels ) {
		OIIO::ImageSpec spec( 512, 512, 4, OIIO::TypeDesc::FLOAT );
		spec.channelnames = { "R", "G", "B", "A" };
		spec.alpha_channel = 3;
		spec.tile_width = spec.tile_height = 64;
		if( storesLevels )
		{
			spec.attribute( "textureformat", "Plain Texture" );
			spec.attribute( "openexr:levelmode", 1 );
		}
		const std::vector<float> pixels( 512 * 512 * 4, 0.5f );
		auto output = OIIO::ImageOutput::create( p.string() );
		ASSERT_TRUE( output );
		ASSERT_TRUE( output->open( p.string(), spec ) ) << output->geterror();
		ASSERT_TRUE( output->write_image( OIIO::TypeDesc::FLOAT, pixels.data() ) ) << output->geterror();
		for( int size = 256; storesLevels && size >= 1; size /= 2 )
		{
			spec.width = spec.height = spec.full_width = spec.full_height = size;
			ASSERT_TRUE( output->open( p.string(), spec, OIIO::ImageOutput::AppendMIPLevel ) ) << output->geterror();
			ASSERT_TRUE( output->write_image( OIIO::TypeDesc::FLOAT, pixels.data() ) ) << output->geterror();
		}
		ASSERT_TRUE( output->close() );
	};
	writeLevels( m_directory.path() / "stored.exr", true );
	writeLevels( m_directory.path() / "made.exr", false );

	TextureLoaderPtr l = loader();
	ScopedImageSizeLimit imageSizeLimit( 1 );
	TexturePtr stored = l->load( "stored.exr", 256 );
	ASSERT_TRUE( stored );
	EXPECT_EQ( levelParameter( *stored, GL_TEXTURE_WIDTH ), 256 );
	EXPECT_EQ(
		thrownText<VorcelGL::Exception>( [&] { l->load( "made.exr", 256 ); } ),
		"Couldn't load \"" + path( "made.exr" ) + "\" : its 512 x 512 pixels of 4 channels need 4 MB as floats, more than the loader's budget of 1 MB."
	);
	// Level 0 is weighed whole either way.
	EXPECT_EQ(
		thrownText<VorcelGL::Exception>( [&] { l->load( "stored.exr", 512 ); } ),
		"Couldn't load \"" + path( "stored.exr" ) + "\" : its 512 x 512 pixels of 4 channels need 4 MB as floats, more than the loader's budget of 1 MB."
	);
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, PixelsThatFailToDecodeAreAFailure )
{
	// Headers that read, with a data chunk that does not decode or holds one row of 64: OpenImageIO
	// hands out zeros for what it could not decode, which must not become a texture.
	struct Case
	{
		const char *name;
		std::string contents;
	};
	const Case cases[] = {
		{ "corruptData.png", pngFile( 4, 4, 2, zlibCorrupt() ) },
		{ "tooLittleData.png", pngFile( 64, 64, 2, zlibStored( std::string( 1 + 64 * 3, '\0' ) ) ) },
	};

	TextureLoaderPtr l = loader();
	for( const Case &c : cases )
	{
		writeBytes( m_directory.path() / c.name, c.contents );
		// Level 0, and a level the cache makes from it.
		for( int limit : { g_noLimit, 1 } )
		{
			SCOPED_TRACE( std::string( c.name ) + " limit " + std::to_string( limit ) );
			EXPECT_FALSE( l->load( c.name, limit ) );
			const std::vector<std::string> messages = takeMessages();
			ASSERT_EQ( messages.size(), 1u );
			const std::string start = "Couldn't read the pixels of \"" + path( c.name ) + "\" : ";
			EXPECT_EQ( messages[0].compare( 0, start.size(), start ), 0 ) << messages[0];
			// OpenImageIO's reason follows, ending the sentence once.
			EXPECT_GT( messages[0].size(), start.size() + 1 ) << messages[0];
			EXPECT_NE( messages[0].substr( messages[0].size() - 2 ), ".." ) << messages[0];

			// Remembered, as every failure is.
			EXPECT_FALSE( l->load( c.name, limit ) );
			EXPECT_TRUE( takeMessages().empty() );
		}
	}
}

TEST_F( TextureLoaderTest, EachNameAndLimitIsReadOnce )
{
	ImageFile file;
	file.channels = { "Y" };
	file.width = 8;
	file.height = 8;
	write( m_directory.path() / "y.exr", file );

	TextureLoaderPtr l = loader();
	TexturePtr full = l->load( "y.exr", g_noLimit );
	ASSERT_TRUE( full );

	// A changed file is not read again for a name and limit already loaded, but is for a new limit.
	file.value = []( int, int, int ) { return 0.75f; };
	write( m_directory.path() / "y.exr", file );

	EXPECT_EQ( l->load( "y.exr", g_noLimit ), full );
	// At 8 x 8 the full level fits this limit too, so the limit itself, and not the level chosen,
	// makes this a separate entry.
	TexturePtr limited = l->load( "y.exr", 8 );
	ASSERT_TRUE( limited );
	EXPECT_NE( limited, full );
	EXPECT_NEAR( values( limited->imagePrimitive()->channels["Y"].get() )[0], 0.75, 0.003 );
	// The earlier texture keeps its old pixels; loading the same file again doesn't touch it.
	EXPECT_NEAR( values( full->imagePrimitive()->channels["Y"].get() )[0], pixelValue( 0, 0, 0 ), 0.003 );

	// Results are kept under the name as given, not the file found: another name for the same
	// file reads it again.
	TexturePtr otherName = l->load( "./y.exr", g_noLimit );
	ASSERT_TRUE( otherName );
	EXPECT_NE( otherName, full );
	EXPECT_NEAR( values( otherName->imagePrimitive()->channels["Y"].get() )[0], 0.75, 0.003 );
	EXPECT_TRUE( takeMessages().empty() );
}

TEST_F( TextureLoaderTest, TheDefaultLoaderIsMadeOnceFromTheEnvironmentWhateverThreadsAskFirst )
{
	// The default loader is made once per process, and every GL test makes it as it clears it
	// afterwards, so its first use is seen in a child process started afresh, which runs this test
	// again up to the child's statement.
	const std::string previousStyle = GTEST_FLAG_GET( death_test_style );
	GTEST_FLAG_SET( death_test_style, "threadsafe" );

	ImageFile file;
	file.channels = { "R", "G", "B" };
	write( m_directory.path() / "default.exr", file );

	auto child = [this] {
		setenv( "VORCELGL_TEXTURE_PATHS", m_directory.path().string().c_str(), 1 );
		std::vector<TextureLoaderPtr> loaders( 8 );
		std::vector<std::thread> threads;
		for( auto &result : loaders )
		{
			threads.emplace_back( [&result] { result = TextureLoader::defaultTextureLoader(); } );
		}
		for( auto &t : threads )
		{
			t.join();
		}
		// Read at first use only.
		unsetenv( "VORCELGL_TEXTURE_PATHS" );

		const bool one = loaders[0] &&
			std::all_of( loaders.begin(), loaders.end(), [&loaders]( const TextureLoaderPtr &l ) { return l == loaders[0]; } ) &&
			TextureLoader::defaultTextureLoader() == loaders[0];
		const bool found = one && loaders[0]->load( "default.exr", g_noLimit ) && m_captured.messages().empty();
		// Exiting here leaves the child's own copy of the fixture undestroyed.
		std::error_code ignored;
		std::filesystem::remove_all( m_directory.path(), ignored );
		std::fprintf( stderr, one ? ( found ? "ok\n" : "the file was not found on the variable's path\n" ) : "several loaders\n" );
		std::exit( one && found ? 0 : 1 );
	};
	EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );
	GTEST_FLAG_SET( death_test_style, previousStyle );
}
