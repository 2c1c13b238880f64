/*
 * Turns images, their compound-data form and splines into GL textures, and checks each texture by
 * reading it back as an image. The helpers image() and channel() build sources with known values,
 * and expectChannels() compares the read-back with what is expected. Refusals are compared by
 * exact message through error(). Some tests build the converter directly to set its options or
 * call its helper methods, others reach it through the registry or the cache.
 */
#include "GLTestFixture.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/SplineToGLTextureConverter.h"
#include "VorcelGL/ToGLTextureConverter.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "VorcelImage/ImagePrimitive.h"
#include "VorcelImage/SplineToImage.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// Width and height differ, so an image with the two exchanged would not match. Each channel has 2
// * 3 = 6 values.
const int g_width = 2;
const int g_height = 3;

// Values that 8- and 16-bit storage both hold exactly, different in every pixel and channel, so
// that a lost, swapped or flipped channel shows.
Vorcel::FloatVectorDataPtr channel( int offset )
{
	Vorcel::FloatVectorDataPtr result = new Vorcel::FloatVectorData;
	for( int i = 0; i < g_width * g_height; ++i )
	{
		// channel( 1 ) holds 1, 11, 21, 31, 41 and 51, each over 255, and channel( 2 ) holds 2,
		// 12, 22 and so on. Offsets have to stay below 10 apart, or two channels would share
		// values.
		result->writable().push_back( float( offset + 10 * i ) / 255.0f );
	}
	return result;
}

// Makes one channel for each character and names it by that character. Offsets follow the order in
// the string, so "YR" gives Y offset 1 and R offset 2. An empty string gives an image without
// channels.
VorcelImage::ImagePrimitivePtr image( const std::string &channelNames )
{
	// The maximum of the window is itself a pixel, hence the - 1: the window runs from (0, 0) to
	// (1, 2).
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( g_width - 1, g_height - 1 ) );
	VorcelImage::ImagePrimitivePtr result = new VorcelImage::ImagePrimitive( window, window );
	int offset = 1;
	for( char c : channelNames )
	{
		result->channels[std::string( 1, c )] = channel( offset++ );
	}
	return result;
}

class TextureConverterTest : public GLTest
{

	protected :

		// Builds the converter directly, which lets a test choose createMissingRGBChannels.
		// Returns null if the result is not a Texture.
		static TexturePtr convert( Vorcel::ConstObjectPtr object, bool createMissingRGBChannels = false )
		{
			ToGLTextureConverterPtr converter = new ToGLTextureConverter( object, createMissingRGBChannels );
			return Vorcel::runTimeCast<Texture>( converter->convert() );
		}

		// Runs f and returns the message of the Vorcel::Exception it throws, or "" if it throws
		// none. A test that expects a message therefore also fails when nothing is thrown.
		// Exceptions of other kinds pass through to the test framework.
		static std::string error( const std::function<void ()> &f )
		{
			try
			{
				f();
			}
			catch( const Vorcel::Exception &e )
			{
				return e.what();
			}
			return "";
		}

		// Each channel of `expected` is in the texture's read-back with the same values; the
		// read-back has no other channels.
		static void expectChannels( const Texture *texture, const std::map<std::string, std::vector<float>> &expected )
		{
			// A failed ASSERT leaves only this function, not the test that called it, so the
			// caller carries on with its next check.
			ASSERT_TRUE( texture );
			VorcelImage::ImagePrimitivePtr read = texture->imagePrimitive();
			ASSERT_TRUE( read );
			EXPECT_EQ( read->channels.size(), expected.size() );
			for( const auto &e : expected )
			{
				SCOPED_TRACE( e.first );
				const Vorcel::FloatVectorData *data = read->getChannel<float>( e.first );
				ASSERT_TRUE( data );
				ASSERT_EQ( data->readable().size(), e.second.size() );
				for( size_t i = 0; i < e.second.size(); ++i )
				{
					// The tolerance is half of one 8-bit step, which leaves room for rounding to 8
					// bits. Channels made by channel() with neighbouring offsets differ by a whole
					// step, 1/255, so taking one for the other still fails.
					EXPECT_NEAR( data->readable()[i], e.second[i], 0.5f / 255.0f ) << "pixel " << i;
				}
			}
		}

		// The image must have a float channel of this name, because the pointer is used without a
		// check.
		static std::vector<float> values( const VorcelImage::ImagePrimitive *image, const std::string &name )
		{
			return image->getChannel<float>( name )->readable();
		}

		static std::vector<float> zeros()
		{
			return std::vector<float>( g_width * g_height, 0.0f );
		}

};

} // namespace

TEST_F( TextureConverterTest, ImagesBecomeColourOrLuminanceTextures )
{
	struct Case
	{
		const char *channels;
		bool createMissingRGBChannels;
		Vorcel::TypeId textureType;
		// Read-back channel: the source channel it comes from, or "" for zeros.
		std::map<std::string, std::string> readBack;
	};

	// For "YR" the read-back must hold R with the source's values, G and B as zeros, and no Y.
	// Alpha is never made up: it is in the read-back only where the source has an A.
	const Case cases[] = {
		{ "RGB", false, ColorTexture::staticTypeId(), { { "R", "R" }, { "G", "G" }, { "B", "B" } } },
		{ "RGBA", false, ColorTexture::staticTypeId(), { { "R", "R" }, { "G", "G" }, { "B", "B" }, { "A", "A" } } },
		{ "Y", false, LuminanceTexture::staticTypeId(), { { "Y", "Y" } } },
		{ "YA", false, LuminanceTexture::staticTypeId(), { { "Y", "Y" }, { "A", "A" } } },
		// With missing channels made, Y beside a colour channel is ignored...
		{ "RGBY", true, ColorTexture::staticTypeId(), { { "R", "R" }, { "G", "G" }, { "B", "B" } } },
		{ "YR", true, ColorTexture::staticTypeId(), { { "R", "R" }, { "G", "" }, { "B", "" } } },
		// ... and an image without any colour channel makes a black texture.
		{ "A", true, ColorTexture::staticTypeId(), { { "R", "" }, { "G", "" }, { "B", "" }, { "A", "A" } } },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.channels );
		VorcelImage::ImagePrimitivePtr source = image( c.channels );
		TexturePtr texture = convert( source, c.createMissingRGBChannels );
		ASSERT_TRUE( texture );
		EXPECT_EQ( texture->typeId(), c.textureType );

		std::map<std::string, std::vector<float>> expected;
		for( const auto &r : c.readBack )
		{
			// Expected values are taken from the source image itself, so the table needs only
			// channel names.
			expected[r.first] = r.second.empty() ? zeros() : values( source.get(), r.second );
		}
		expectChannels( texture.get(), expected );
		// The source is left as it was.
		EXPECT_EQ( source->channels.size(), std::string( c.channels ).size() );
	}
}

TEST_F( TextureConverterTest, MixedChannelsAreRefusedThroughTheRegistry )
{
	// "RGBY" and "RY" mix luminance with colour, "RG" lacks B, and the empty string has no channel
	// at all. "RGBY" is accepted in the test above when missing channels are created, so its
	// refusal here also shows that converters from the registry leave that option off.
	for( const char *channels : { "RGBY", "RY", "RG", "" } )
	{
		SCOPED_TRACE( channels );
		VorcelImage::ImagePrimitivePtr source = image( channels );
		EXPECT_EQ(
			error( [&] { ToGLConverter::create( source, Vorcel::TypeId( TextureTypeId ) )->convert(); } ),
			"Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]."
		);
	}
}

TEST_F( TextureConverterTest, CompoundDataFormOfAnImage )
{
	// Builds a complete and valid form, then lets change edit it, so each case differs from the
	// good one only by its own edit. The maps are made anew on every call, so no edit reaches
	// another case.
	auto form = []( std::function<void ( Vorcel::CompoundDataMap & )> change ) {
		const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( g_width - 1, g_height - 1 ) );
		Vorcel::CompoundDataPtr channels = new Vorcel::CompoundData;
		channels->writable()["R"] = channel( 1 );
		channels->writable()["G"] = channel( 2 );
		channels->writable()["B"] = channel( 3 );
		Vorcel::CompoundDataPtr result = new Vorcel::CompoundData;
		result->writable()["dataWindow"] = new Vorcel::Box2iData( window );
		result->writable()["displayWindow"] = new Vorcel::Box2iData( window );
		result->writable()["channels"] = channels;
		// Has to come last, so that the edit can erase or replace entries that are already there.
		change( result->writable() );
		return result;
	};

	struct Case
	{
		const char *what;
		std::function<void ( Vorcel::CompoundDataMap & )> change;
		std::string message; // "" for success
	};

	// An absent key and a value of the wrong type give different messages. A display window that
	// is present but null counts as the wrong type. The static casts in the channel cases are
	// valid because form() has just stored a CompoundData under "channels".
	const Case cases[] = {
		{ "complete", []( Vorcel::CompoundDataMap & ) {}, "" },
		{ "no data window", []( Vorcel::CompoundDataMap &m ) { m.erase( "dataWindow" ); }, "Invalid CompoundData supplied. ImagePrimitive representations need a dataWindow (Box2i)." },
		{ "no display window", []( Vorcel::CompoundDataMap &m ) { m.erase( "displayWindow" ); }, "Invalid CompoundData supplied. ImagePrimitive representations need a screenWindow (Box2i)." },
		{ "no channels", []( Vorcel::CompoundDataMap &m ) { m.erase( "channels" ); }, "Invalid CompoundData supplied. ImagePrimitive representations need a CompoundDataMap of channels." },
		{ "a V2i data window", []( Vorcel::CompoundDataMap &m ) { m["dataWindow"] = new Vorcel::V2iData; }, "Invalid CompoundData representation supplied. Some data is of the wrong type" },
		{ "a null display window", []( Vorcel::CompoundDataMap &m ) { m["displayWindow"] = nullptr; }, "Invalid CompoundData representation supplied. Some data is of the wrong type" },
		{ "channels that are no compound", []( Vorcel::CompoundDataMap &m ) { m["channels"] = channel( 1 ); }, "Invalid CompoundData representation supplied. Some data is of the wrong type" },
		{
			"a half channel",
			[]( Vorcel::CompoundDataMap &m ) { static_cast<Vorcel::CompoundData *>( m["channels"].get() )->writable()["G"] = new Vorcel::HalfVectorData( std::vector<Imath::half>( g_width * g_height ) ); },
			"Invalid channel data found in ImagePrimitive representation, only 32bit float data is supported. Please check texture."
		},
		{
			"a double channel",
			[]( Vorcel::CompoundDataMap &m ) { static_cast<Vorcel::CompoundData *>( m["channels"].get() )->writable()["A"] = new Vorcel::DoubleVectorData( std::vector<double>( g_width * g_height ) ); },
			"Invalid channel data found in ImagePrimitive representation, only 32bit float data is supported. Please check texture."
		},
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		Vorcel::CompoundDataPtr data = form( c.change );
		// Through the registry, as the cache and the shader parameters reach it.
		ToGLConverterPtr converter = ToGLConverter::create( data, Vorcel::TypeId( TextureTypeId ) );
		// Holds for the broken forms too: the converter is chosen by the object's type, and the
		// contents are examined only in convert().
		ASSERT_TRUE( converter );
		if( !c.message.empty() )
		{
			EXPECT_EQ( error( [&] { converter->convert(); } ), c.message );
			continue;
		}
		TexturePtr texture = Vorcel::runTimeCast<Texture>( converter->convert() );
		ASSERT_TRUE( texture );
		EXPECT_EQ( texture->typeId(), ColorTexture::staticTypeId() );
		// channel() gives the same values on every call, so calling it again yields what form()
		// stored.
		expectChannels( texture.get(), { { "R", channel( 1 )->readable() }, { "G", channel( 2 )->readable() }, { "B", channel( 3 )->readable() } } );
	}

	// The method works on its argument and not on the converter's source, so a converter built
	// with null is enough to call it.
	EXPECT_EQ( error( [] { ToGLTextureConverter( nullptr ).imageFromCompoundData( nullptr ); } ), "No CompoundData supplied." );
}

TEST_F( TextureConverterTest, CreatingMissingChannelsFillsACopyAndRefusesANullImage )
{
	// G gets offset 1 and Y offset 2; R and B are the channels to be made.
	VorcelImage::ImagePrimitivePtr source = image( "GY" );
	VorcelImage::ImagePrimitivePtr filled = ToGLTextureConverter( nullptr ).createMissingChannels( source.get() );
	// R and B are added while G and Y are kept, which makes four. Y is dropped only later, when
	// the texture is made.
	EXPECT_EQ( filled->channels.size(), 4u );
	EXPECT_EQ( values( filled.get(), "R" ), zeros() );
	EXPECT_EQ( values( filled.get(), "G" ), values( source.get(), "G" ) );
	EXPECT_EQ( values( filled.get(), "B" ), zeros() );
	EXPECT_EQ( source->channels.size(), 2u );

	// Written out instead of using error(), which takes any Vorcel::Exception, because the exact
	// exception class matters here.
	try
	{
		ToGLTextureConverter( nullptr ).createMissingChannels( nullptr );
		ADD_FAILURE() << "no exception";
	}
	catch( const Vorcel::InvalidArgumentException &e )
	{
		EXPECT_EQ( std::string( e.what() ), "Image is null." );
	}
}

TEST_F( TextureConverterTest, ObjectsThatAreNoImageAreRefused )
{
	// The converter is built directly because the registry leads string data to the buffer
	// converter.
	EXPECT_EQ(
		error( [] { convert( new Vorcel::StringData( "image" ) ); } ),
		"Invalid object supplied. ToGLTextureConverter takes an ImagePrimitive or its CompoundData representation."
	);
}

TEST_F( TextureConverterTest, SplinesBecomeTexturesOfTheirImages )
{
	struct Case
	{
		const char *what;
		Vorcel::DataPtr spline;
		Vorcel::TypeId textureType;
		std::vector<std::string> channels;
	};

	Vorcel::SplineffDataPtr ff = new Vorcel::SplineffData;
	Vorcel::SplinefColor3fDataPtr c3 = new Vorcel::SplinefColor3fData;
	Vorcel::SplinefColor4fDataPtr c4 = new Vorcel::SplinefColor4fData;
	// Places four points at x = 0, 1/3, 2/3 and 1. The float spline gets 0, 1/9, 4/9 and 1 there.
	// In the colour splines R rises while G falls, so exchanging the two shows.
	for( int i = 0; i < 4; ++i )
	{
		const float x = i / 3.0f;
		ff->writable().points.insert( { x, x * x } );
		c3->writable().points.insert( { x, Imath::Color3f( x, 1 - x, 0.5f ) } );
		c4->writable().points.insert( { x, Imath::Color4f( x, 1 - x, 0.25f, 1 - x * 0.5f ) } );
	}

	const Case cases[] = {
		{ "float", ff, LuminanceTexture::staticTypeId(), { "Y" } },
		{ "colour", c3, ColorTexture::staticTypeId(), { "R", "G", "B" } },
		{ "colour and alpha", c4, ColorTexture::staticTypeId(), { "R", "G", "B", "A" } },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		ToGLConverterPtr converter = ToGLConverter::create( c.spline, Vorcel::TypeId( TextureTypeId ) );
		ASSERT_TRUE( converter );
		EXPECT_EQ( converter->typeId(), SplineToGLTextureConverter::staticTypeId() );
		TexturePtr texture = Vorcel::runTimeCast<Texture>( converter->convert() );
		ASSERT_TRUE( texture );
		EXPECT_EQ( texture->typeId(), c.textureType );

		// The texture holds the image the spline renders to at 8 x 512.
		VorcelImage::SplineToImagePtr op = new VorcelImage::SplineToImage;
		// The reference image is rendered by a separate run of the same operation, so this test
		// checks the size and the upload, not how a spline is evaluated.
		op->splineParameter()->setValue( c.spline );
		op->resolutionParameter()->setTypedValue( Imath::V2i( 8, 512 ) );
		VorcelImage::ImagePrimitivePtr expected = Vorcel::runTimeCast<VorcelImage::ImagePrimitive>( op->operate() );
		ASSERT_TRUE( expected );
		// 8 columns and 512 rows, with the maximum counted in, end at (7, 511).
		EXPECT_EQ( expected->getDataWindow(), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 7, 511 ) ) );

		std::map<std::string, std::vector<float>> expectedChannels;
		for( const std::string &name : c.channels )
		{
			expectedChannels[name] = values( expected.get(), name );
		}
		// Rows differ, so a flipped texture would show.
		const std::vector<float> &first = expectedChannels[c.channels[0]];
		// Compares the first pixel of the first row with the last pixel of the last. It looks at Y
		// or R, which change along the spline; B is constant and could not show a flip.
		EXPECT_NE( first.front(), first.back() );
		expectChannels( texture.get(), expectedChannels );
	}
}

TEST_F( TextureConverterTest, TheCacheSharesOneTextureAndKeepsRefusals )
{
	CachedConverterPtr cache = new CachedConverter( 1024 * 1024 );
	// The temporary image lives until the end of the statement, so the raw pointer stays valid
	// throughout the call.
	Vorcel::RunTimeTypedPtr texture = cache->convert( image( "RGB" ).get() );
	EXPECT_TRUE( Vorcel::runTimeCast<ColorTexture>( texture ) );
	// This is a second image with equal contents, so the shared texture comes from comparing
	// contents and not objects.
	EXPECT_EQ( cache->convert( image( "RGB" ).get() ), texture );

	for( int i = 0; i < 2; ++i )
	{
		// Each round passes a new but equal image, and the second refusal must carry the same
		// message as the first.
		EXPECT_EQ( error( [&] { cache->convert( image( "RGBY" ).get() ); } ), "Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]." );
	}
}
