/*
 * Sends images through a full trip: a writer picked by Writer::create saves a generated image, a
 * reader loads it, and the result is compared with the original or with the formula that filled
 * it. The fixture supplies the temporary directory and the write and read helpers, while image()
 * and value() agree on what each pixel holds, so expected values can be recomputed without keeping
 * a copy. Other tests go the opposite way and write handmade bytes to disk, then check the exact
 * refusal or the start of its text. Refusals are expected when write() or read() runs, not when
 * the writer or reader is created.
 */
#include "CapturedMessages.h"
#include "HostileImageFiles.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "VorcelImage/ImagePrimitive.h"
#include "VorcelImage/ImageReader.h"
#include "VorcelImage/ImageWriter.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <fstream>
#include <functional>

using namespace Vorcel;
using namespace VorcelImage;
using namespace VorcelGLTest;

namespace
{

// Both corners belong to the box, so it is 4 x 3, 12 pixels, set away from the origin inside an 8
// x 6 display window. The 12 and the 4 x 3 are repeated below in g_origin4x3 and in an expected
// message, so a change of size has to reach those too.
const Imath::Box2i g_dataWindow( Imath::V2i( 2, 1 ), Imath::V2i( 5, 3 ) );
const Imath::Box2i g_displayWindow( Imath::V2i( 0, 0 ), Imath::V2i( 7, 5 ) );
// Where formats without windows put the data window's pixels.
const Imath::Box2i g_origin4x3( Imath::V2i( 0, 0 ), Imath::V2i( 3, 2 ) );

// Channels far apart, so that a swap shows through JPEG's losses, with a
// gentle ramp across the pixels so that a reordering of pixels shows too.
float value( const std::string &channel, size_t pixel )
{
	// The position in this string sets the channel's level: R starts at 0.1, G at 0.25, B at 0.4,
	// Y at 0.55, A at 0.7 and Z at 0.85. A name not found here, such as "extra", shares R's level.
	const std::string order = "RGBYAZ";
	const size_t index = order.find( channel );
	// Over 12 pixels the ramp adds at most 0.11, less than the 0.15 between channels, and the
	// largest value is 0.96, so nothing leaves the 0 to 1 range of the 8-bit formats. Colour also
	// stays below alpha: the last pixel has B at 0.51 and A at 0.81, so dividing by alpha does not
	// exceed 1.
	return 0.1f + 0.15f * float( index == std::string::npos ? 0 : index ) + 0.01f * float( pixel );
}

ImagePrimitivePtr image( const std::vector<std::string> &channels )
{
	ImagePrimitivePtr result = new ImagePrimitive( g_dataWindow, g_displayWindow );
	for( const auto &name : channels )
	{
		// The new channel already has one element for each pixel of the data window, so the loop
		// fills it by index and must not change its size.
		std::vector<float> &values = result->createChannel<float>( name )->writable();
		for( size_t i = 0; i < values.size(); ++i )
		{
			values[i] = value( name, i );
		}
	}
	return result;
}

// Names come out in the order in which the image holds its channels, and callers compare the whole
// list, so an added, lost or reordered channel fails.
std::vector<std::string> channelNames( const ImagePrimitive *image )
{
	std::vector<std::string> result;
	for( const auto &channel : image->channels )
	{
		result.push_back( channel.first );
	}
	return result;
}

// GoogleTest builds a new fixture for each test, so every test has its own m_directory and file
// names need to differ only within a test.
class ImageFileTest : public testing::Test
{

	protected :

		std::string path( const std::string &name ) const
		{
			return m_directory.fileName( name );
		}

		static void write( ObjectPtr object, const std::string &fileName )
		{
			WriterPtr writer = Writer::create( object, fileName );
			// A fatal assertion leaves only this helper, not the test that called it, so callers
			// go on to check what they read back.
			ASSERT_TRUE( writer ) << fileName;
			writer->write();
		}

		static ConstImagePrimitivePtr read( const std::string &fileName )
		{
			ReaderPtr reader = Reader::create( fileName );
			// ASSERT_TRUE can be used only in functions that return void, so this records a
			// failure and the null is passed on. Callers assert on the result before they use it.
			EXPECT_TRUE( reader ) << fileName;
			return reader ? runTimeCast<const ImagePrimitive>( reader->read() ) : nullptr;
		}

	private :

		TemporaryDirectory m_directory;

};

} // namespace

TEST_F( ImageFileTest, ImagesReadBackAsWrittenWithinWhatEachFormatHolds )
{
	struct Case
	{
		const char *fileName;
		std::vector<std::string> written;
		// Listed in the order the image returns them, which is alphabetical and not the order of
		// writing. Channels the format drops are absent here and named in leftOut.
		std::vector<std::string> read;
		bool keepsWindows;
		// Zero demands exact equality.
		float tolerance;
		std::vector<std::string> leftOut;
	};
	// PNG stores colour unassociated from alpha, so the division by alpha on the way
	// out and the multiplication on the way in add to the 8-bit rounding.
	const float eightBit = 2.0f / 255.0f;
	const Case cases[] = {
		{ "rgba.exr", { "R", "G", "B", "A" }, { "A", "B", "G", "R" }, true, 0.0f, {} },
		{ "yz.exr", { "Y", "Z" }, { "Y", "Z" }, true, 0.0f, {} },
		{ "rgba.tif", { "R", "G", "B", "A" }, { "A", "B", "G", "R" }, false, 0.0f, {} },
		{ "rgb.tiff", { "R", "G", "B" }, { "B", "G", "R" }, false, 0.0f, {} },
		{ "rgba.png", { "R", "G", "B", "A" }, { "A", "B", "G", "R" }, false, eightBit, {} },
		{ "ya.png", { "Y", "A" }, { "A", "Y" }, false, eightBit, {} },
		{ "extra.png", { "R", "G", "B", "extra" }, { "B", "G", "R" }, false, eightBit, { "extra" } },
		{ "rgba.jpg", { "R", "G", "B", "A" }, { "B", "G", "R" }, false, 0.03f, { "A" } },
		{ "y.jpeg", { "Y" }, { "Y" }, false, 0.03f, {} },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.fileName );
		const std::string fileName = path( c.fileName );
		ImagePrimitivePtr original = image( c.written );

		// One warning is expected for each dropped channel, in the order of leftOut; formats that
		// hold everything pass an empty list.
		std::vector<ExpectedMessage> expected;
		for( const std::string &channel : c.leftOut )
		{
			expected.push_back( { Msg::Warning, "ImageWriter::write", "Channel \"" + channel + "\" is not written to \"" + fileName + "\" : the format does not hold it." } );
		}
		{
			// The inner scope ends the capture before the file is read, so only messages from
			// writing are compared.
			CapturedMessages captured;
			write( original, fileName );
			expectMessages( captured.messages(), expected );
		}

		ConstImagePrimitivePtr result = read( fileName );
		ASSERT_TRUE( result );
		EXPECT_EQ( channelNames( result.get() ), c.read );
		// Formats without windows move the pixels to the origin but keep the 4 x 3 size, so index
		// i below still means the same pixel in both images.
		EXPECT_EQ( result->getDataWindow(), c.keepsWindows ? g_dataWindow : g_origin4x3 );
		EXPECT_EQ( result->getDisplayWindow(), c.keepsWindows ? g_displayWindow : g_origin4x3 );
		for( const auto &name : c.read )
		{
			const FloatVectorData *channel = result->getChannel<float>( name );
			ASSERT_TRUE( channel ) << name;
			const std::vector<float> &values = channel->readable();
			for( size_t i = 0; i < values.size(); ++i )
			{
				EXPECT_NEAR( values[i], value( name, i ), c.tolerance ) << name << " " << i;
			}
		}
	}
}

TEST_F( ImageFileTest, ExrKeepsChannelTypesAndWindowsAnywhere )
{
	// Twelve pixels again, but at negative coordinates and mostly outside the display window: only
	// x from -1 to 0 and y from -1 to 0 overlap. A reader that clipped to the display window or
	// moved the origin would fail.
	const Imath::Box2i dataWindow( Imath::V2i( -3, -2 ), Imath::V2i( 0, 0 ) );
	const Imath::Box2i displayWindow( Imath::V2i( -1, -1 ), Imath::V2i( 9, 9 ) );
	ImagePrimitivePtr original = new ImagePrimitive( dataWindow, displayWindow );
	std::vector<Imath::half> &y = original->createChannel<Imath::half>( "Y" )->writable();
	std::vector<unsigned int> &ids = original->createChannel<unsigned int>( "id" )->writable();
	std::vector<float> &z = original->createChannel<float>( "Z" )->writable();
	for( size_t i = 0; i < y.size(); ++i )
	{
		// Multiples of 0.125 up to 1.375 are exact in half, so the comparison at the end can
		// demand equality.
		y[i] = Imath::half( 0.125f * i );
		// Beyond float precision: any trip through float or normalised values shows.
		ids[i] = 4000000001u - i;
		z[i] = 1000.5f + i;
	}

	const std::string fileName = path( "typed.exr" );
	write( original, fileName );
	ConstImagePrimitivePtr result = read( fileName );
	ASSERT_TRUE( result );
	// Compares the whole images at once, so a channel that came back as another type fails even if
	// its numbers match.
	EXPECT_EQ( *result, *original );
}

TEST_F( ImageFileTest, ExrOfMoreRowsThanOneReadOfOpenImageIOReadsBackEveryRowInPlace )
{
	// OpenImageIO reads a scanline file 256 rows at a time once its rows take 256 KB: here
	// two runs, the second short, from a window that starts off the origin.
	const int width = 26216;
	// Rows 7 to 266 make 260, so the runs are 256 rows and 4 rows.
	const Imath::Box2i window( Imath::V2i( -5, 7 ), Imath::V2i( width - 6, 7 + 259 ) );
	ImagePrimitivePtr original = new ImagePrimitive( window, window );
	std::vector<Imath::half> &y = original->createChannel<Imath::half>( "Y" )->writable();
	std::vector<unsigned int> &ids = original->createChannel<unsigned int>( "id" )->writable();
	std::vector<float> &z = original->createChannel<float>( "Z" )->writable();
	for( size_t i = 0; i < y.size(); ++i )
	{
		// Y holds the row and Z the column, so a misplaced row shows in one and a shift along a
		// row in the other. Rows up to 259 are exact in half, and columns up to 26215.5 are exact
		// in float.
		y[i] = Imath::half( float( i / width ) );
		ids[i] = 4000000001u - unsigned( i );
		z[i] = float( i % width ) + 0.5f;
	}

	const std::string fileName = path( "tall.exr" );
	write( original, fileName );
	ConstImagePrimitivePtr result = read( fileName );
	ASSERT_TRUE( result );
	EXPECT_TRUE( *result == *original );
}

TEST_F( ImageFileTest, TiffOfMixedTypesStoresValuesNotScaledIntegers )
{
	// The windows start at the origin because TIFF does not bring windows back; 4 x 3 gives the 12
	// elements that each assign below must keep.
	ImagePrimitivePtr original = new ImagePrimitive( g_origin4x3, g_origin4x3 );
	// A whole number of 5 would come back near zero if it were scaled by the integer range, and
	// the -2 in B could not survive a clamp to 0 to 1.
	original->createChannel<unsigned int>( "R" )->writable().assign( 12, 5u );
	original->createChannel<Imath::half>( "G" )->writable().assign( 12, Imath::half( 0.5f ) );
	original->createChannel<float>( "B" )->writable().assign( 12, -2.0f );

	const std::string fileName = path( "mixed.tif" );
	write( original, fileName );
	ConstImagePrimitivePtr result = read( fileName );
	ASSERT_TRUE( result );
	const std::pair<const char *, float> expected[] = { { "R", 5.0f }, { "G", 0.5f }, { "B", -2.0f } };
	for( const auto &e : expected )
	{
		// All three are fetched as float, whichever type they were written from.
		const FloatVectorData *channel = result->getChannel<float>( e.first );
		ASSERT_TRUE( channel ) << e.first;
		EXPECT_EQ( channel->readable(), std::vector<float>( 12, e.second ) ) << e.first;
	}
}

TEST_F( ImageFileTest, WritersAndReadersAreFoundByExtensionInAnyCase )
{
	struct Case
	{
		const char *fileName;
		const char *formatName; // null: no writer
	};
	// None of these files exists, nor does "dir": creating a writer or reader goes by the name
	// alone. The last row has no dot, so "exr" is a bare file name and not an extension.
	const Case cases[] = {
		{ "a.exr", "openexr" },
		{ "dir/a.EXR", "openexr" },
		{ "a.tif", "tiff" },
		{ "a.tiff", "tiff" },
		{ "a.png", "png" },
		{ "a.jpg", "jpeg" },
		{ "a.JPEG", "jpeg" },
		{ "a.bmp", nullptr },
		{ "exr", nullptr },
	};

	ImagePrimitivePtr rgb = image( { "R", "G", "B" } );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.fileName );
		WriterPtr writer = Writer::create( rgb, c.fileName );
		ReaderPtr reader = Reader::create( c.fileName );
		if( !c.formatName )
		{
			EXPECT_FALSE( writer );
			EXPECT_FALSE( reader );
			continue;
		}
		ImageWriterPtr imageWriter = runTimeCast<ImageWriter>( writer );
		ASSERT_TRUE( imageWriter );
		EXPECT_EQ( imageWriter->formatName(), c.formatName );
		EXPECT_EQ( imageWriter->fileNameParameter()->getTypedValue(), c.fileName );
		EXPECT_TRUE( runTimeCast<ImageReader>( reader ) );
	}

	// The extension is not enough; the object must also be one the writer takes.
	EXPECT_FALSE( Writer::create( new FloatVectorData, "a.exr" ) );
	// The smart pointer owns the writer should the constructor fail to throw, so a failing test
	// does not leak it.
	EXPECT_THROW( ImageWriterPtr( new ImageWriter( "bmp" ) ), InvalidArgumentException );
}

TEST_F( ImageFileTest, TheFormatChosenAtCreationIsWrittenWhateverTheFileName )
{
	// As displays do: the writer comes from the type, the file name from elsewhere.
	ImagePrimitivePtr original = image( { "R", "G", "B", "A" } );
	WriterPtr writer = Writer::create( original, "tmp.exr" );
	ASSERT_TRUE( writer );
	const std::string fileName = path( "beauty" );
	writer->fileNameParameter()->setTypedValue( fileName );
	writer->write();

	// Made directly because Reader::create goes by extension and "beauty" has none. The reader
	// therefore has to recognise the format from the contents.
	ImageReaderPtr reader = new ImageReader;
	reader->fileNameParameter()->setTypedValue( fileName );
	ConstImagePrimitivePtr result = runTimeCast<const ImagePrimitive>( reader->read() );
	ASSERT_TRUE( result );
	// Only OpenEXR of the four keeps the windows and the values exactly.
	EXPECT_EQ( *result, *original );
}

TEST_F( ImageFileTest, ImagesThatCannotBeWrittenThrowAndLeaveNoFile )
{
	struct Case
	{
		const char *description;
		const char *fileName;
		// A function, so that each image is built only when its case runs.
		std::function<ImagePrimitivePtr ()> make;
		const char *reason;
	};
	// The bad channels are put straight into the channel map, since createChannel would size and
	// type them properly. In the second case R is valid and "mask" has the right 12 elements, so
	// its type alone causes the refusal, and one bad channel stops the whole file.
	const Case cases[] = {
		{
			"invalid channel", "invalid.exr",
			[] { ImagePrimitivePtr i = image( { "R", "G" } ); i->channels["G"] = new FloatVectorData( std::vector<float>( 3 ) ); return i; },
			"Channel \"G\" : Holds 3 elements where the data window has 12 pixels."
		},
		{
			"invalid channel of another name", "invalidOther.exr",
			[] { ImagePrimitivePtr i = image( { "R" } ); i->channels["mask"] = new DoubleVectorData( std::vector<double>( 12 ) ); return i; },
			"Channel \"mask\" : Unsupported data type \"DoubleVectorData\"."
		},
		{
			"empty data window", "empty.png",
			[] { return new ImagePrimitive( Imath::Box2i(), g_displayWindow ); },
			"the data window is empty."
		},
		{
			"no channels", "none.tif",
			[] { return image( {} ); },
			"the image has no channel to write."
		},
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		const std::string fileName = path( c.fileName );
		WriterPtr writer = Writer::create( c.make(), fileName );
		// Creation succeeds even for these images; the checks belong to write().
		ASSERT_TRUE( writer );
		EXPECT_EQ( thrownText<IOException>( [&] { writer->write(); } ), "Unable to write \"" + fileName + "\" : " + c.reason );
		// Holds whether the image is refused before the file is opened or the file is removed
		// afterwards.
		EXPECT_FALSE( std::filesystem::exists( fileName ) );
	}
}

TEST_F( ImageFileTest, FileSystemFailuresThrowIOExceptions )
{
	// The parent directories do not exist, and the writer is expected to fail instead of making
	// them.
	WriterPtr writer = Writer::create( image( { "Y" } ), path( "missing/directory/y.exr" ) );
	ASSERT_TRUE( writer );
	EXPECT_THROW( writer->write(), IOException );

	for( const char *name : { "missing.exr", "notAnImage.png" } )
	{
		SCOPED_TRACE( name );
		if( std::string( name ) == "notAnImage.png" )
		{
			// The temporary stream is closed at the end of the statement, so the text is on disk
			// before the reader opens it.
			std::ofstream( path( name ) ) << "not an image";
		}
		ReaderPtr reader = Reader::create( path( name ) );
		ASSERT_TRUE( reader );
		const std::string text = thrownText<IOException>( [&] { reader->read(); } );
		// Only the start is compared, because the reason that follows differs between the two
		// failures.
		EXPECT_EQ( text.find( "Unable to read \"" + path( name ) + "\" : " ), 0u ) << text;
	}
}

TEST_F( ImageFileTest, HeadersClaimingMoreMemoryThanTheLimitAreRefusedBeforeAnythingIsRead )
{
	// A few hundred bytes each, claiming gigabytes of channels; reading them would allocate first.
	struct Case
	{
		const char *fileName;
		std::string contents;
		const char *reason;
	};
	// Sizes count four bytes for each value as read and round up to whole megabytes. For the grey
	// file, 50000 x 50000 x 4 bytes is 9536.7 MB, reported as 9537; counted at its stored 16 bits
	// it would be about 4769 MB and pass the limit.
	const Case cases[] = {
		{
			"grey16.tif", tiffFile( 50000, 50000, 16, 1, std::string( 16, '\0' ) ),
			"its channels of 50000 x 50000 pixels would take 9537 MB, more than the 8192 MB of \"maximumMegabytes\"."
		},
		{
			"rgb8.tif", tiffFile( 30000, 30000, 8, 3, std::string( 16, '\0' ) ),
			"its channels of 30000 x 30000 pixels would take 10300 MB, more than the 8192 MB of \"maximumMegabytes\"."
		},
		{
			"rgb8.png", pngFile( 100000, 100000, 2, zlibStored( std::string( 16, '\0' ) ) ),
			"its channels of 100000 x 100000 pixels would take 114441 MB, more than the 8192 MB of \"maximumMegabytes\"."
		},
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.fileName );
		// Keeps the premise true: the files hold almost no pixel data, so the sizes in the
		// messages can come only from the headers.
		ASSERT_LE( c.contents.size(), 200u );
		const std::string fileName = path( c.fileName );
		// Binary mode keeps bytes that look like line ends from being translated on some
		// platforms.
		std::ofstream( fileName, std::ios::binary ) << c.contents;
		ReaderPtr reader = Reader::create( fileName );
		ASSERT_TRUE( reader );
		EXPECT_EQ( thrownText<IOException>( [&] { reader->read(); } ), "Unable to read \"" + fileName + "\" : " + c.reason );
	}
}

TEST_F( ImageFileTest, TiffStripsClaimingMoreThanTheImageAreReadByTheRowsThereAre )
{
	// OpenImageIO's TIFF reader sizes a buffer by the rows a strip claims, multiplied as an int:
	// past 2^31 values a strip it asked for petabytes, and the read failed or, under
	// AddressSanitizer, ended the process. A strip may legally claim more rows than the image has.
	std::string pixels;
	for( int i = 0; i < 1024 * 4; ++i )
	{
		// Since 7 and 256 share no factor, each run of 256 pixels takes every byte value once.
		// Values above 127 may become negative in a char, which is why the check below casts back
		// to unsigned char before dividing.
		pixels.push_back( char( i * 7 % 256 ) );
	}
	const std::string fileName = path( "tallStrip.tif" );
	// The strip claims 3,000,000 rows of 1024 values, 3,072,000,000 in all and past 2^31, while
	// the image has 4 rows and the data only 4096 bytes.
	std::ofstream( fileName, std::ios::binary ) << tiffFile( 1024, 4, 8, 1, zlibStored( pixels ), 8, 3000000 );
	ImagePrimitivePtr read = runTimeCast<ImagePrimitive>( Reader::create( fileName )->read() );
	ASSERT_TRUE( read );
	const std::vector<float> &values = read->getChannel<float>( "Y" )->readable();
	// Fatal, because the loop below indexes pixels by the length of values.
	ASSERT_EQ( values.size(), pixels.size() );
	for( size_t i = 0; i < values.size(); ++i )
	{
		ASSERT_NEAR( values[i], float( (unsigned char)pixels[i] ) / 255.0f, 1e-6f ) << i;
	}

	// 65,283 x 4 pixels of grey and alpha, deflated with a predictor, whose 23 bytes of strip are
	// far too few: a failed read, with OpenImageIO's reason.
	const std::string contents(
		"\x49\x49\x2a\x00\x08\x00\x00\x00\x0f\x00\x00\x01\x03\x00\x01\x00\x00\x00\x03\xff\xff\xfd\x01\x01"
		"\x03\x00\x01\x00\x00\x00\x04\x00\x00\x00\x02\x01\x03\x00\x02\x00\x00\x00\x08\x00\x08\x00\x03\x01"
		"\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00\x06\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x11\x01"
		"\x04\x00\x01\x00\x00\x00\xd6\x00\x00\x00\x12\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x15\x01"
		"\x03\x00\x01\x00\x00\x00\x02\x00\x00\x00\x16\x01\x03\x00\x01\x00\x00\x00\x20\x73\x72\x32\x17\x01"
		"\x04\x00\x01\x00\x00\x00\x17\x00\x00\x00\x1c\x01\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x32\x01"
		"\x02\x00\x14\x00\x00\x00\xc2\x00\x00\x00\x3d\x01\x03\x00\x01\x00\x00\x00\x02\x00\x00\x00\x52\x01"
		"\x03\x00\x01\x00\x00\x00\x01\x00\x00\x00\x53\x01\x03\x00\x02\x00\x00\x00\x01\x00\x01\x00\x00\x00"
		"\x00\x00\x32\x30\x32\x36\x3a\x31\x32\x3a\x33\x31\x20\x31\x34\x3a\x33\x32\x3a\x34\x32\x00\x78\x9c"
		"\x63\xd0\x0e\x05\x01\x6d\x28\xa5\x13\xda\x00\xa5\x56\x81\xa9\x50\x00\x93\xa8\x09\x80",
		237
	);
	const std::string damagedName = path( "damaged.tif" );
	// The string was built with an explicit length, so its zero bytes are written too instead of
	// ending it.
	std::ofstream( damagedName, std::ios::binary ) << contents;
	const std::string prefix = "Unable to read \"" + damagedName + "\" : ";
	const std::string text = thrownText<IOException>( [&] { Reader::create( damagedName )->read(); } );
	EXPECT_EQ( text.substr( 0, prefix.size() ), prefix ) << text;
	// Something must follow the prefix, though the wording is left to the library.
	EXPECT_GT( text.size(), prefix.size() ) << text;
}

TEST_F( ImageFileTest, OpenEXRHeadersClaimingMoreThanTheLimitAreRefusedBeforeOpenEXRSeesThem )
{
	// Opening a file, OpenEXR makes buffers of the width its header claims: a claim past the limit
	// is refused from the header, before OpenEXR sees it. A compression OpenEXR does not know makes
	// it refuse the file as it opens it, so the refusal of such a file shows which came first.
	std::string channels = exrAttribute( "channels", "chlist", exrChannels( { { "A", 1 }, { "B", 1 }, { "G", 1 }, { "R", 1 } } ) );
	// In an OpenEXR attribute the type name and its closing zero come just before the size. Adding
	// 7 skips the six letters of "chlist" and that zero, landing on the first byte of the size.
	const size_t sizeAt = channels.find( "chlist" ) + 7;
	// The real size is what follows the four size bytes; two less is written. Only the lowest byte
	// is replaced, so the list must stay under 256 bytes for this to work.
	channels[sizeAt] = char( channels.size() - ( sizeAt + 4 ) - 2 );
	const std::string listOfChannelsClaimingLess = exrHeader( {
		channels,
		exrAttribute( "compression", "compression", "\3" ),
		exrAttribute( "dataWindow", "box2i", exrBox( 0, 0, 3801091, 768 ) ),
	} ) + std::string( 8 * 49, '\0' );
	struct Case
	{
		const char *fileName;
		std::string contents;
		// In megabytes, set on the reader for each case.
		int limit;
		// Empty for OpenImageIO's refusal.
		const char *reason;
	};
	// One channel of 7602180 x 5 four-byte values is 80 bytes more than 145 MB, so it counts as
	// 146: refused at 128 and let through at 146. The half channels count two bytes each, so
	// 100000 x 100000 x 8 bytes gives 76294 MB.
	const Case cases[] = {
		{
			"wide.exr", exrFile( 7602180, 5, { { "R", 2 } } ), 128,
			"its channels of 7602180 x 5 pixels would take 146 MB, more than the 128 MB of \"maximumMegabytes\"."
		},
		{
			"wideUnopenable.exr", exrFile( 7602180, 5, { { "R", 2 } }, 200 ), 128,
			"its channels of 7602180 x 5 pixels would take 146 MB, more than the 128 MB of \"maximumMegabytes\"."
		},
		{
			"halfRGBA.exr", exrFile( 100000, 100000, { { "A", 1 }, { "B", 1 }, { "G", 1 }, { "R", 1 } } ), 8192,
			"its channels of 100000 x 100000 pixels would take 76294 MB, more than the 8192 MB of \"maximumMegabytes\"."
		},
		// OpenEXR reads the channels past the size their attribute gives, and the header on from there.
		{
			"listOfChannelsClaimingLess.exr", listOfChannelsClaimingLess, 8192,
			"its channels of 3801092 x 769 pixels would take 22302 MB, more than the 8192 MB of \"maximumMegabytes\"."
		},
		// Within the limit, the file is OpenImageIO's to judge.
		{ "wideUnopenableWithin.exr", exrFile( 7602180, 5, { { "R", 2 } }, 200 ), 146, "" },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.fileName );
		const std::string fileName = path( c.fileName );
		std::ofstream( fileName, std::ios::binary ) << c.contents;
		// Declared as an ImageReader because the test sets its memory limit.
		ImageReaderPtr reader = new ImageReader;
		reader->fileNameParameter()->setTypedValue( fileName );
		reader->maximumMegabytesParameter()->setTypedValue( c.limit );
		const std::string text = thrownText<IOException>( [&] { reader->read(); } );
		if( *c.reason )
		{
			EXPECT_EQ( text, "Unable to read \"" + fileName + "\" : " + c.reason );
		}
		else
		{
			EXPECT_EQ( text.find( "Unable to read \"" + fileName + "\" : " ), 0u ) << text;
			// The message must not be the limit's own, and the mention of compression below shows
			// that the file got as far as being opened.
			EXPECT_EQ( text.find( "maximumMegabytes" ), std::string::npos ) << text;
			EXPECT_NE( text.find( "compression" ), std::string::npos ) << text;
		}
	}
}

TEST_F( ImageFileTest, TheMemoryLimitCountsTheChannelsAsRead )
{
	// The tests above that expect 8192 MB in their messages without setting a limit depend on this
	// default.
	EXPECT_EQ( ImageReaderPtr( new ImageReader )->maximumMegabytesParameter()->getTypedValue(), 8192 );

	// Half channels take two bytes a value, the others four, whatever the file stores.
	struct Case
	{
		const char *fileName;
		int width;
		int height;
		bool half;
		int limit;
		bool read;
	};
	// The boundary is inclusive: 256 x 256 x 4 channels x 4 bytes is 1,048,576 bytes and passes at
	// 1. Half channels reach the same size with twice the rows. A limit of 0 is a real limit and
	// does not mean unlimited.
	const Case cases[] = {
		// Four channels of 256 x 256 floats are 1 MB exactly.
		{ "float1MB.exr", 256, 256, false, 1, true },
		{ "float1MB.exr", 256, 256, false, 0, false },
		{ "floatOver1MB.exr", 256, 257, false, 1, false },
		{ "half1MB.exr", 256, 512, true, 1, true },
		{ "halfOver1MB.exr", 257, 512, true, 1, false },
	};
	for( const auto &c : cases )
	{
		// The limit is part of the trace because two cases share a file name.
		SCOPED_TRACE( std::string( c.fileName ) + " limit " + std::to_string( c.limit ) );
		const std::string fileName = path( c.fileName );
		// Box corners are inclusive, hence the minus one.
		ImagePrimitivePtr original = new ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( c.width - 1, c.height - 1 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( c.width - 1, c.height - 1 ) ) );
		for( const char *channel : { "R", "G", "B", "A" } )
		{
			if( c.half )
			{
				original->createChannel<Imath::half>( channel );
			}
			else
			{
				original->createChannel<float>( channel );
			}
		}
		// The limit is set only on the reader, so images over it are still written.
		write( original, fileName );

		ImageReaderPtr reader = new ImageReader;
		reader->fileNameParameter()->setTypedValue( fileName );
		reader->maximumMegabytesParameter()->setTypedValue( c.limit );
		if( c.read )
		{
			ConstImagePrimitivePtr result = runTimeCast<const ImagePrimitive>( reader->read() );
			ASSERT_TRUE( result );
			EXPECT_EQ( *result, *original );
		}
		else
		{
			// Each refused case overshoots its limit by no more than 1 MB, and sizes round up, so
			// the message reports limit + 1. For example, 256 x 257 floats in four channels take
			// 1,052,672 bytes, just over 1 MB, reported as 2. A new case with a larger overshoot
			// would need its own number.
			EXPECT_EQ(
				thrownText<IOException>( [&] { reader->read(); } ),
				"Unable to read \"" + fileName + "\" : its channels of " + std::to_string( c.width ) + " x " + std::to_string( c.height ) +
					" pixels would take " + std::to_string( c.limit + 1 ) + " MB, more than the " + std::to_string( c.limit ) + " MB of \"maximumMegabytes\"."
			);
		}
	}
}
