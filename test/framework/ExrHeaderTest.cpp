/*
 * Checks that an EXR header is either read exactly or refused as a whole, from bytes in memory
 * through `parseExrHeader` and from files through `readExrHeader`. Small builders assemble
 * attributes into header bytes, `parse` hands them over, and an empty optional stands for a
 * refusal. The tests start from a good header and go through extreme windows and flags to cut and
 * malformed bytes, then to odd values that OpenEXR accepts. The last ones read files on disk, one
 * of them written by OpenImageIO, whose own reading serves as an independent measure.
 */
#include "HostileImageFiles.h"
#include "TemporaryDirectory.h"

#include "VorcelImage/Detail/ExrHeader.h"

#include "OpenImageIO/imageio.h"

#include "gtest/gtest.h"

#include <fstream>
#include <functional>

using namespace VorcelImage::Detail;
using namespace VorcelGLTest;

namespace
{

std::optional<ExrHeader> parse( const std::string &bytes )
{
	// The length goes along with the pointer because a header is full of zero bytes, which end its
	// names and fill its small integers: nothing may stop at the first one.
	return parseExrHeader( bytes.data(), bytes.size() );
}

std::string channelsAttribute()
{
	// The numbers are the file's codes for pixel types: 0 is UInt, 1 is Half and 2 is Float. With
	// one channel of each, a pixel takes 2 + 4 + 4 = 10 bytes, and a mix-up of codes shows.
	return exrAttribute( "channels", "chlist", exrChannels( { { "A", 1 }, { "B", 2 }, { "G", 0 } } ) );
}

std::string windowAttribute( const char *name )
{
	// The corners are min x, min y, max x, max y, and both belong to the window: 7602177 - (-2) +
	// 1 = 7602180 wide and 7 - 3 + 1 = 5 high. The negative corner shows that coordinates are read
	// as signed.
	return exrAttribute( name, "box2i", exrBox( -2, 3, 7602177, 7 ) );
}

// What the readers need of a header, with an attribute of another kind among them.
std::vector<std::string> validAttributes()
{
	// The display window differs from the data window, so a reader that takes one for the other
	// fails the first test.
	return {
		exrAttribute( "capDate", "string", "2027:01:01 00:00:00" ),
		channelsAttribute(),
		exrAttribute( "compression", "compression", std::string( 1, '\3' ) ),
		windowAttribute( "dataWindow" ),
		exrAttribute( "displayWindow", "box2i", exrBox( 0, 0, 99, 49 ) ),
	};
}

} // namespace

TEST( ExrHeaderTest, AHeaderGivesItsWindowsChannelsAndCompression )
{
	const std::optional<ExrHeader> header = parse( exrHeader( validAttributes() ) );
	ASSERT_TRUE( header );
	EXPECT_EQ( header->dataWindow, Imath::Box2i( Imath::V2i( -2, 3 ), Imath::V2i( 7602177, 7 ) ) );
	EXPECT_EQ( header->displayWindow, Imath::Box2i( Imath::V2i( 0, 0 ), Imath::V2i( 99, 49 ) ) );
	EXPECT_EQ( header->width(), 7602180 );
	EXPECT_EQ( header->height(), 5 );
	ASSERT_EQ( header->channels.size(), 3u );
	EXPECT_EQ( header->channels[0].name, "A" );
	EXPECT_EQ( header->channels[0].pixelType, ExrHeader::Half );
	EXPECT_EQ( header->channels[1].pixelType, ExrHeader::Float );
	EXPECT_EQ( header->channels[2].name, "G" );
	EXPECT_EQ( header->channels[2].pixelType, ExrHeader::UInt );
	EXPECT_EQ( header->pixelBytes(), 10u );
	EXPECT_EQ( header->compression, 3 );
	EXPECT_FALSE( header->tiled );
	EXPECT_FALSE( header->deep );
	EXPECT_FALSE( header->multiPart );
	EXPECT_EQ( header->levelMode, ExrHeader::OneLevel );
}

TEST( ExrHeaderTest, WindowsSpanningAllOfIntAndInvertedOnesHaveExactSizes )
{
	struct Case
	{
		std::string window;
		int64_t width;
		int64_t height;
	};
	// Sizes are max - min + 1 in 64 bits, and 0 for an inverted axis. The first window is
	// 2147483647 + 2147483648 + 1 = 2^32 wide, which 32 bits can't hold. The second runs from x 5
	// to 4, so it is 0 wide, yet still 9 - 5 + 1 = 5 high. In the third, y runs backwards over the
	// whole of int, and its height must come out as 0 rather than wrap round to a positive number.
	const Case cases[] = {
		{ exrBox( -2147483647 - 1, 0, 2147483647, 0 ), int64_t( 1 ) << 32, 1 },
		{ exrBox( 5, 5, 4, 9 ), 0, 5 },
		{ exrBox( 0, 2147483647, 0, -2147483647 - 1 ), 1, 0 },
	};
	for( const Case &c : cases )
	{
		// Compression is left out here, and the header still has to parse: the attribute isn't
		// required.
		const std::optional<ExrHeader> header = parse( exrHeader( { channelsAttribute(), exrAttribute( "dataWindow", "box2i", c.window ), windowAttribute( "displayWindow" ) } ) );
		ASSERT_TRUE( header );
		EXPECT_EQ( header->width(), c.width );
		EXPECT_EQ( header->height(), c.height );
	}
}

TEST( ExrHeaderTest, FlagsAndTileDescriptionsSayWhatTheFileHolds )
{
	const auto tiles = []( char mode ) {
		// A tile description is two 4 byte sizes, here 64 by 64, and a mode byte. The explicit
		// length of 8 keeps the zeros, at the first of which a plain literal would end.
		return exrAttribute( "tiles", "tiledesc", std::string( "\x40\0\0\0\x40\0\0\0", 8 ) + std::string( 1, mode ) );
	};
	struct Case
	{
		const char *name;
		uint32_t flags;
		std::vector<std::string> more;
		bool tiled;
		bool deep;
		bool multiPart;
		ExrHeader::LevelMode levelMode;
	};
	// Only the low four bits of the mode choose the levels: 0x11 is level mode 1 with rounding 1,
	// so it gives the same levels as mode 1. Deep data is known in two ways, by flag 0x800 or by a
	// part's type, and the "scanlineimage" case shows that a type alone doesn't make a part deep.
	const Case cases[] = {
		{ "one level", 0x200, { tiles( 0 ) }, true, false, false, ExrHeader::OneLevel },
		{ "MIP levels", 0x200, { tiles( 1 ) }, true, false, false, ExrHeader::MipmapLevels },
		// The high bits of the mode say how sizes round.
		{ "MIP levels rounding up", 0x200, { tiles( 0x11 ) }, true, false, false, ExrHeader::MipmapLevels },
		{ "RIP levels", 0x200, { tiles( 2 ) }, true, false, false, ExrHeader::RipmapLevels },
		{ "deep by its flag", 0x800, {}, false, true, false, ExrHeader::OneLevel },
		{ "deep by its part's type", 0x1000, { exrAttribute( "type", "string", "deepscanline" ) }, false, true, true, ExrHeader::OneLevel },
		{ "an image part", 0x1000, { exrAttribute( "type", "string", "scanlineimage" ) }, false, false, true, ExrHeader::OneLevel },
		{ "long names", 0x400, { exrAttribute( std::string( 200, 'n' ), "string", "x" ) }, false, false, false, ExrHeader::OneLevel },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		std::vector<std::string> attributes = validAttributes();
		attributes.insert( attributes.end(), c.more.begin(), c.more.end() );
		const std::optional<ExrHeader> header = parse( exrHeader( attributes, c.flags ) );
		ASSERT_TRUE( header );
		EXPECT_EQ( header->tiled, c.tiled );
		EXPECT_EQ( header->deep, c.deep );
		EXPECT_EQ( header->multiPart, c.multiPart );
		EXPECT_EQ( header->levelMode, c.levelMode );
	}
}

TEST( ExrHeaderTest, EveryTruncationOfAHeaderIsUnknown )
{
	// Cut anywhere before its end, a header never reads, so that its sizes are never taken from
	// bytes that are not there.
	const std::string whole = exrHeader( validAttributes() );
	// The whole header has to parse first, or the refusals below would prove nothing.
	ASSERT_TRUE( parse( whole ) );
	for( size_t size = 0; size < whole.size(); ++size )
	{
		// The bytes beyond `size` are still there in `whole`, so a parser that ignored its limit
		// would find a good header and fail here. The longest cut lacks just the final empty name.
		EXPECT_FALSE( parseExrHeader( whole.data(), size ) ) << size << " of " << whole.size() << " bytes";
	}
}

TEST( ExrHeaderTest, MalformedHeadersAreUnknown )
{
	const std::string dataWindow = windowAttribute( "dataWindow" );
	const std::string displayWindow = windowAttribute( "displayWindow" );
	const std::string channels = channelsAttribute();
	// Channels and the two windows make a header that parses, as the test of window sizes shows,
	// so each case below is refused for the one thing it changes.
	const auto header = [&]( std::vector<std::string> attributes, uint32_t flags = 0 ) { return exrHeader( attributes, flags ); };
	std::string sizePastTheEnd = exrAttribute( "comments", "string", "abc" );
	// The last 7 bytes are the 4 byte size and "abc", so this sets the low byte of the size: it
	// now claims 127 bytes where only the text and the header's end remain.
	sizePastTheEnd[sizePastTheEnd.size() - 7] = '\x7f';
	std::string negativeSize = exrAttribute( "comments", "string", "" );
	// With an empty value the size is the last 4 bytes, and all bits set make it -1.
	negativeSize.replace( negativeSize.size() - 4, 4, "\xff\xff\xff\xff" );
	// The header's last byte is the empty name that ends it.
	const std::string unended = header( { channels, dataWindow, displayWindow } ).substr( 0, header( { channels, dataWindow, displayWindow } ).size() - 1 );
	struct Case
	{
		const char *name;
		std::string bytes;
	};
	// The cuts follow the layout of a channel: "R" and its zero take 2 bytes, and four 4 byte
	// fields bring it to 18, with one more zero to end the list. 10 bytes therefore stop before
	// the samplings, and 18 lack only the list's end. The preview is 1 by 2 pixels of 4 bytes, so
	// it needs 8 and holds 4; the string claims 5 bytes and has 4. Tile descriptions are checked
	// even though these headers don't have the tiled flag.
	const Case cases[] = {
		{ "no bytes", "" },
		{ "another magic", "\x76\x2f\x31\x02" + header( { channels, dataWindow, displayWindow } ).substr( 4 ) },
		{ "version 1", std::string( "\x76\x2f\x31\x01\x01\0\0\0", 8 ) + header( { channels, dataWindow, displayWindow } ).substr( 8 ) },
		{ "a flag unknown", header( { channels, dataWindow, displayWindow }, 0x10000 ) },
		{ "no channels", header( { dataWindow, displayWindow } ) },
		{ "a size past the end", header( { channels, dataWindow, displayWindow, sizePastTheEnd } ) },
		{ "a negative size", header( { channels, dataWindow, displayWindow, negativeSize } ) },
		{ "a header without its end", unended },
		{ "a name without its end", unended + std::string( 300, 'x' ) },
		{ "a name longer than any", header( { channels, dataWindow, displayWindow, exrAttribute( std::string( 256, 'n' ), "string", "x" ) } ) },
		{ "a type without a name", header( { channels, dataWindow, displayWindow, exrAttribute( "comments", "", "x" ) } ) },
		{ "a data window of another type", header( { channels, exrAttribute( "dataWindow", "box2f", exrBox( 0, 0, 1, 1 ) ), displayWindow } ) },
		{ "channels of another type", header( { exrAttribute( "channels", "string", exrChannels( { { "R", 2 } } ) ), dataWindow, displayWindow } ) },
		{ "a pixel type unknown", header( { exrAttribute( "channels", "chlist", exrChannels( { { "R", 3 } } ) ), dataWindow, displayWindow } ) },
		{ "a channel without its end", header( { exrAttribute( "channels", "chlist", exrChannels( { { "R", 2 } } ).substr( 0, 10 ) ), dataWindow, displayWindow } ) },
		{ "a channel list without its end", header( { exrAttribute( "channels", "chlist", exrChannels( { { "R", 2 } } ).substr( 0, 18 ) ), dataWindow, displayWindow } ) },
		{ "a tile description too short", header( { channels, dataWindow, displayWindow, exrAttribute( "tiles", "tiledesc", std::string( 8, '\0' ) ) } ) },
		{ "a preview of another size than it holds", header( { channels, dataWindow, displayWindow, exrAttribute( "preview", "preview", std::string( "\x01\0\0\0\x02\0\0\0", 8 ) + std::string( 4, 'p' ) ) } ) },
		{ "strings of other sizes than they give", header( { channels, dataWindow, displayWindow, exrAttribute( "multiView", "stringvector", std::string( "\x05\0\0\0left", 8 ) ) } ) },
		{ "floats of part of a float", header( { channels, dataWindow, displayWindow, exrAttribute( "values", "floatvector", std::string( 6, '\0' ) ) } ) },
		{ "another list of channels without its end", header( { channels, dataWindow, displayWindow, exrAttribute( "more", "chlist", "R" ) } ) },
		{ "a level mode unknown", header( { channels, dataWindow, displayWindow, exrAttribute( "tiles", "tiledesc", std::string( 8, '\0' ) + "\x03" ) } ) },
	};
	for( const Case &c : cases )
	{
		EXPECT_FALSE( parse( c.bytes ) ) << c.name;
	}
}

TEST( ExrHeaderTest, ValuesAreReadByTheirTypeAsOpenEXRReadsThem )
{
	// OpenEXR reads a value of a type it knows by the type, whatever size the attribute gives, and
	// goes on from there: a header whose list of channels claims two bytes fewer than it holds
	// goes on, for OpenEXR, with what follows the list.
	std::string channels = exrAttribute( "channels", "chlist", exrChannels( { { "A", 1 }, { "B", 1 }, { "G", 1 }, { "R", 1 } } ) );
	// The size starts 7 bytes after the start of "chlist", past the type and its zero, and the
	// value 4 bytes later. Four channels of 18 bytes and the closing zero make 73, so 71 is
	// written. Both fit in the low byte, and the other three stay 0.
	channels.replace( channels.find( "chlist" ) + 7, 1, 1, char( channels.size() - ( channels.find( "chlist" ) + 11 ) - 2 ) );
	std::string shortWindow = exrAttribute( "dataWindow", "box2i", exrBox( 0, 0, 3801091, 768 ) );
	shortWindow.replace( shortWindow.find( "box2i" ) + 6, 4, std::string( 4, '\0' ) );
	struct Case
	{
		const char *name;
		std::string bytes;
		int64_t width;
		int64_t height;
		size_t numChannels;
	};
	// A reader that trusted the claimed 71 bytes would go on two bytes early, at a zero, take it
	// for the empty name that ends a header, and report the default 64 by 64 instead of 3801092 by
	// 769. In the last case the word "dataWindow" inside a string must not pass for the attribute:
	// names count only where an attribute begins.
	const Case cases[] = {
		{ "a list of channels claiming less", exrHeader( { channels, exrAttribute( "compression", "compression", "\3" ), exrAttribute( "dataWindow", "box2i", exrBox( 0, 0, 3801091, 768 ) ) } ), 3801092, 769, 4 },
		{ "a window claiming no bytes", exrHeader( { channels, shortWindow } ), 3801092, 769, 4 },
		// OpenEXR's own windows stand in for those a header leaves out.
		{ "no windows", exrHeader( { channelsAttribute() } ), 64, 64, 3 },
		// Values of other types are passed over by the sizes they give, when they hold that much.
		{
			"values read by what they hold",
			exrHeader( {
				exrAttribute( "preview", "preview", std::string( "\x01\0\0\0\x02\0\0\0", 8 ) + std::string( 8, 'p' ) ),
				exrAttribute( "multiView", "stringvector", std::string( "\x04\0\0\0left\x05\0\0\0right", 17 ) ),
				exrAttribute( "values", "floatvector", std::string( 8, '\0' ) ),
				exrAttribute( "more", "chlist", exrChannels( { { "Z", 2 } } ) ),
				exrAttribute( "comments", "string", "a dataWindow of any size" ),
				exrAttribute( "anything", "ourOwnType", std::string( 40, 'x' ) ),
				channelsAttribute(),
				windowAttribute( "dataWindow" ),
			} ),
			7602180, 5, 3
		},
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::optional<ExrHeader> header = parse( c.bytes );
		ASSERT_TRUE( header );
		EXPECT_EQ( header->width(), c.width );
		EXPECT_EQ( header->height(), c.height );
		EXPECT_EQ( header->channels.size(), c.numChannels );
		// No case gives a display window, so each gets the default one, from 0 to 63 on both axes.
		EXPECT_EQ( header->displayWindow, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 63 ) ) );
	}
}

TEST( ExrHeaderTest, ChannelsSampledBelowOnceAPixelAreMalformed )
{
	std::string channels = exrChannels( { { "R", 2 } } );
	// In a channel with a one letter name, the x sampling is at byte 10 and the y sampling at byte
	// 14. Each is set to 0 in turn, the other staying valid, so both have to be checked.
	for( size_t offset : { size_t( 10 ), size_t( 14 ) } )
	{
		std::string bytes = channels;
		bytes.replace( offset, 4, std::string( 4, '\0' ) );
		EXPECT_FALSE( parse( exrHeader( { exrAttribute( "channels", "chlist", bytes ), windowAttribute( "dataWindow" ), windowAttribute( "displayWindow" ) } ) ) ) << offset;
	}
}

TEST( ExrHeaderTest, FilesAreReadNoFurtherThanTheyGo )
{
	TemporaryDirectory directory;
	const auto write = [&]( const char *name, const std::string &bytes ) {
		// The stream is a temporary, so it is flushed and closed at the end of this statement,
		// before the caller reads the file.
		std::ofstream( directory.fileName( name ), std::ios::binary ) << bytes;
		return directory.fileName( name );
	};
	const std::string whole = exrFile( 7602180, 5, { { "R", 2 } } );

	const std::optional<ExrHeader> header = readExrHeader( write( "whole.exr", whole ) );
	ASSERT_TRUE( header );
	EXPECT_EQ( header->width(), 7602180 );
	EXPECT_EQ( header->compression, 3 );

	// The header alone is enough; less is not, and neither is a file of another kind.
	EXPECT_TRUE( readExrHeader( write( "headerOnly.exr", whole.substr( 0, whole.size() - 8 ) ) ) );
	EXPECT_FALSE( readExrHeader( write( "cut.exr", whole.substr( 0, 100 ) ) ) );
	EXPECT_FALSE( readExrHeader( write( "magicOnly.exr", whole.substr( 0, 4 ) ) ) );
	EXPECT_FALSE( readExrHeader( write( "empty.exr", "" ) ) );
	EXPECT_FALSE( readExrHeader( write( "image.png", pngFile( 4, 4, 2, zlibStored( std::string( 16, '\0' ) ) ) ) ) );
	// A path that can't be read, be it missing or a directory, has to give an empty optional: an
	// exception would fail the test too.
	EXPECT_FALSE( readExrHeader( directory.fileName( "missing.exr" ) ) );
	EXPECT_FALSE( readExrHeader( directory.path().string() ) );
}

TEST( ExrHeaderTest, WhatOpenEXRWritesReadsAsOpenImageIOReadsIt )
{
	TemporaryDirectory directory;
	const std::string fileName = directory.fileName( "written.exr" );
	// The data window goes from (-1, 2) to (4, 5) and the display window from (0, 0) to (9, 11),
	// so origins and sizes all differ. Two half channels and a float one make 2 + 2 + 4 = 8 bytes
	// a pixel.
	OIIO::ImageSpec spec( 6, 4, 3, OIIO::TypeDesc::HALF );
	spec.channelnames = { "R", "G", "Z" };
	spec.channelformats = { OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT };
	spec.x = -1;
	spec.y = 2;
	spec.full_width = 10;
	spec.full_height = 12;
	spec.tile_width = spec.tile_height = 16;
	spec.attribute( "compression", "piz" );
	std::vector<float> pixels( 6 * 4 * 3, 0.5f );
	auto output = OIIO::ImageOutput::create( fileName );
	ASSERT_TRUE( output );
	ASSERT_TRUE( output->open( fileName, spec ) ) << output->geterror();
	ASSERT_TRUE( output->write_image( OIIO::TypeDesc::FLOAT, pixels.data() ) ) << output->geterror();
	// The file is complete only once closed, so this comes before either reader opens it.
	ASSERT_TRUE( output->close() );

	const std::optional<ExrHeader> header = readExrHeader( fileName );
	ASSERT_TRUE( header );
	auto input = OIIO::ImageInput::open( fileName );
	ASSERT_TRUE( input );
	const OIIO::ImageSpec &read = input->spec();
	EXPECT_EQ( header->dataWindow.min, Imath::V2i( read.x, read.y ) );
	EXPECT_EQ( header->width(), read.width );
	EXPECT_EQ( header->height(), read.height );
	EXPECT_EQ( header->displayWindow.min, Imath::V2i( read.full_x, read.full_y ) );
	// OpenImageIO gives an origin and a size, the header an inclusive corner, hence the - 1.
	EXPECT_EQ( header->displayWindow.max, Imath::V2i( read.full_x + read.full_width - 1, read.full_y + read.full_height - 1 ) );
	// Only the number of channels is compared, as the orders differ: OpenEXR keeps channels sorted
	// by name, G before R, while OpenImageIO puts R first.
	EXPECT_EQ( int( header->channels.size() ), read.nchannels );
	EXPECT_EQ( header->pixelBytes(), 8u );
	// 4 is the file's code for the "piz" asked for above.
	EXPECT_EQ( header->compression, 4 );
	EXPECT_TRUE( header->tiled );
	EXPECT_EQ( header->levelMode, ExrHeader::OneLevel );
}
