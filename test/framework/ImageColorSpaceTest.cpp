/*
 * Checks the colour space name that OpenImageIOAlgo::colorSpace() gives for a file format and an
 * image spec, where an empty format stands for the working space. In the cases here 8 and 16 bit
 * integers in PNG, JPEG, TIFF and Targa give sRGB, and float data gives linear. The names must
 * also exist in OpenImageIO's colour configuration, since a conversion looks them up there.
 */
#include "VorcelImage/OpenImageIOAlgo.h"

#include "OpenImageIO/color.h"
#include "OpenImageIO/imagebuf.h"
#include "OpenImageIO/imagebufalgo.h"
#include "OpenImageIO/imageio.h"

#include "gtest/gtest.h"

#include <algorithm>

using namespace VorcelImage;

TEST( ImageColorSpaceTest, FormatsMapToColorSpacesOpenImageIOKnows )
{
	struct Case
	{
		const char *format;
		OIIO::TypeDesc type;
		const char *colorSpace;
	};
	const Case cases[] = {
		// The working space.
		{ "", OIIO::TypeDesc::UINT8, "linear" },
		{ "", OIIO::TypeDesc::FLOAT, "linear" },
		{ "openexr", OIIO::TypeDesc::HALF, "linear" },
		{ "openexr", OIIO::TypeDesc::UINT, "linear" },
		{ "hdr", OIIO::TypeDesc::FLOAT, "linear" },
		{ "png", OIIO::TypeDesc::UINT8, "sRGB" },
		{ "png", OIIO::TypeDesc::UINT16, "sRGB" },
		{ "jpeg", OIIO::TypeDesc::UINT8, "sRGB" },
		{ "tiff", OIIO::TypeDesc::UINT8, "sRGB" },
		{ "tiff", OIIO::TypeDesc::UINT16, "sRGB" },
		{ "tiff", OIIO::TypeDesc::FLOAT, "linear" },
		{ "tiff", OIIO::TypeDesc::HALF, "linear" },
		{ "targa", OIIO::TypeDesc::UINT8, "sRGB" },
	};

	const OIIO::ColorConfig config;
	const std::vector<std::string> known = config.getColorSpaceNames();
	for( const auto &c : cases )
	{
		const OIIO::ImageSpec spec( 2, 2, 3, c.type );
		const std::string colorSpace = OpenImageIOAlgo::colorSpace( c.format, spec );
		EXPECT_EQ( colorSpace, c.colorSpace ) << c.format << " " << c.type;
		// A name can match the table and still be useless to colorconvert() if the configuration
		// does not know it.
		EXPECT_NE( std::find( known.begin(), known.end(), colorSpace ), known.end() ) << colorSpace;
	}
}

TEST( ImageColorSpaceTest, AFloatChannelAmongIntegerOnesMakesTheImageLinear )
{
	OIIO::ImageSpec spec( 2, 2, 2, OIIO::TypeDesc::UINT8 );
	// The formats per channel must count over the spec's single UINT8 format, which alone would
	// give "sRGB" for a TIFF.
	spec.channelformats = { OIIO::TypeDesc::UINT8, OIIO::TypeDesc::HALF };
	EXPECT_EQ( OpenImageIOAlgo::colorSpace( "tiff", spec ), "linear" );
}

TEST( ImageColorSpaceTest, ConvertingAPNGsValueToTheWorkingSpaceFollowsTheSRGBCurve )
{
	// What a texture loader does with the names: 188 of 255 in sRGB is about 0.503 linear.
	OIIO::ImageBuf buffer( OIIO::ImageSpec( 1, 1, 3, OIIO::TypeDesc::FLOAT ) );
	const float value[3] = { 188.0f / 255.0f, 188.0f / 255.0f, 188.0f / 255.0f };
	buffer.setpixel( 0, 0, value );
	const OIIO::ImageSpec pngSpec( 1, 1, 3, OIIO::TypeDesc::UINT8 );
	// Source and destination are the same buffer, so the conversion is in place. 188 / 255 is
	// about 0.737, and ( ( 0.737 + 0.055 ) / 1.055 ) ^ 2.4 is about 0.503.
	ASSERT_TRUE( OIIO::ImageBufAlgo::colorconvert(
		buffer, buffer, OpenImageIOAlgo::colorSpace( "png", pngSpec ), OpenImageIOAlgo::colorSpace( "", pngSpec )
	) ) << buffer.geterror();
	float converted[3];
	buffer.getpixel( 0, 0, converted );
	EXPECT_NEAR( converted[0], 0.503f, 0.002f );
}
