/*
 * Uploads small images of known values as colour, alpha, luminance, depth and unsigned integer
 * textures, then compares what GL stored and what `imagePrimitive()` returns with the source.
 * Images keep their top row first and GL its bottom row first, so the two views are compared
 * through the index `( height - 1 - y ) * width + x`. The parameterized suites draw on file-level
 * tables of closures, which puts off the GL calls until a test body runs `make`. The tests of host
 * state take a plain result first, change pixel-store, pixel-transfer or frame-buffer state,
 * repeat the transfer, and restore the state before or as the test goes on.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "TextureTestSupport.h"

#include "VorcelGL/AlphaTexture.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/UIntTexture.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// The sides differ so that swapped dimensions show. With three rows a reversal exchanges rows 0
// and 2 and leaves row 1 in place. Both are unsigned, so `g_height - 1 - y` needs `y < g_height`
// or it wraps to a huge index.
const unsigned g_width = 2;
const unsigned g_height = 3;

// Six values in image order (top row first); every row differs from the others, so a missed or
// doubled reversal shows.
std::vector<float> ramp( float offset, float step = 0.125f )
{
	// `ramp( 0.25f )` gives 0.25, 0.375, 0.5, 0.625, 0.75, 0.875: the rows are { 0.25, 0.375 }, {
	// 0.5, 0.625 } and { 0.75, 0.875 }.
	std::vector<float> result;
	// The count is g_width * g_height written out, as are the sixes in the tables below: a change
	// of either size has to reach them too.
	for( int i = 0; i < 6; ++i )
	{
		result.push_back( offset + step * i );
	}
	return result;
}

// Iteration goes by name, so RGBA comes out as A, B, G, R. That is why KindCase lists the raw
// component order separately.
typedef std::map<std::string, std::vector<float>> Channels;

// Each ramp stays within 0 to 1 (the largest value is B's last, 0.375 + 0.625 = 1), so fixed-point
// storage clamps nothing. The values are multiples of 1/16 and thus exact in half as well as
// float. The definition has to stay above g_kindCases, which copies these vectors during static
// initialisation.
const Channels g_rgba = {
	{ "R", ramp( 0.0f ) },
	{ "G", ramp( 0.25f ) },
	{ "B", ramp( 0.375f ) },
	{ "A", ramp( 0.3125f ) },
};

// Callers pass `.get()` of the returned temporary straight to a constructor. The temporary lives
// until the end of that full expression, so the pointer is valid throughout the constructor call.
// An unknown name throws from `at()`.
Vorcel::DataPtr channel( const char *name )
{
	return vectorData<float>( g_rgba.at( name ) );
}

// Channels go in exactly as given, with no check of their length against the window. The failure
// cases rely on this to build images with missing or wrongly sized channels.
VorcelImage::ImagePrimitivePtr imageWith( const std::vector<std::pair<std::string, Vorcel::DataPtr>> &channels, int width = g_width, int height = g_height )
{
	VorcelImage::ImagePrimitivePtr result = image( width, height );
	for( const auto &c : channels )
	{
		result->channels[c.first] = c.second;
	}
	return result;
}

// Fills level 0 of a render target straight through GL, in GL's row order, from channels in image order.
void fillTarget( const Texture &texture, const std::vector<std::vector<float>> &channels, GLenum format, GLenum type )
{
	// The number of channels has to match the components of `format`, and each needs at least
	// g_width * g_height values; neither is checked here.
	const size_t numChannels = channels.size();
	std::vector<float> floats;
	std::vector<GLuint> uints;
	for( unsigned y = 0; y < g_height; ++y )
	{
		for( unsigned x = 0; x < g_width; ++x )
		{
			for( size_t k = 0; k < numChannels; ++k )
			{
				// For GL row 0 and column 1 the index is ( 3 - 1 - 0 ) * 2 + 1 = 5, the last value
				// of the image; for GL row 2 it is 1, in the image's top row.
				const float v = channels[k][( g_height - 1 - y ) * g_width + x];
				floats.push_back( v );
				// Both vectors are filled whatever the type. For colour ramps the integers are
				// truncated fractions, and the pointer chosen below leaves them unused.
				uints.push_back( GLuint( v ) );
			}
		}
	}
	RawTransferState plain;
	Texture::ScopedBinding binding( texture );
	// Anything but GL_UNSIGNED_INT is taken to be float, so GL_FLOAT is the one other type this
	// function can serve. The cast gives both arms of the conditional a common pointer type.
	const void *pixels = type == GL_UNSIGNED_INT ? static_cast<const void *>( uints.data() ) : floats.data();
	// This writes into storage that exists already, so the texture must have been allocated at
	// g_width x g_height. Its internal format stays the one its constructor chose, which is part
	// of what the tests measure.
	glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, g_width, g_height, format, type, pixels );
}

// One kind of texture with its expected contents. It holds a function and not a texture because
// the table is built during static initialisation, before a test has begun.
struct KindCase
{
	const char *name;
	/// A 2 x 3 texture holding `expected`.
	std::function<TexturePtr ()> make;
	/// What the read-back must hold, in image order.
	Channels expected;
	/// GL's own view of level 0, to see the rows stored bottom row first.
	GLenum rawFormat;
	// The type for the raw read: GL_FLOAT for normalized and depth storage, GL_UNSIGNED_INT for
	// the integer texture, whose format is an integer one.
	GLenum rawType;
	// The stride between pixels in the raw read. It has to agree with both `rawFormat` and the
	// length of `rawChannels`.
	unsigned rawComponents;
	/// The channel held in each raw component, in order.
	std::vector<std::string> rawChannels;
	// The largest difference allowed, for the raw level and for the read-back alike.
	double tolerance;
	/// The kinds that fill pixels leave the unpack alignment at 1; render targets restore it.
	bool leavesUnpackAlignmentAtOne;
};

// 16-bit colour storage, 8-bit alpha and luminance storage (as Mesa keeps GL_ALPHA and GL_LUMINANCE).
const double g_sixteenBits = 1e-4;
// Rounding to the nearest of 255 steps errs by at most 1/510, about 0.00196, which this allows.
// The 16-bit tolerance is tight enough to expose 8-bit storage: 0.125 * 255 = 31.875 would be kept
// as 32 and come back as 0.12549, off by 0.00049.
const double g_eightBits = 0.003;

// 4000000000 lies above the signed 32-bit maximum of 2147483647, so a signed read would show. It
// is also a multiple of 256, the spacing of floats at that size, so passing through float loses
// nothing.
const std::vector<float> g_ids = { 7, 1000, 3, 4000000000.0f, 0, 12 };

const KindCase g_kindCases[] = {
	{
		"ColorRGBFromArrays",
		[] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), nullptr ) ); },
		{ { "R", g_rgba.at( "R" ) }, { "G", g_rgba.at( "G" ) }, { "B", g_rgba.at( "B" ) } },
		GL_RGB, GL_FLOAT, 3, { "R", "G", "B" }, g_sixteenBits, true
	},
	{
		"ColorRGBAHalfFromArrays",
		[] {
			// The half data is expected to give the same results as float, since the ramps are
			// exact in half.
			return TexturePtr( new ColorTexture(
				g_width, g_height,
				vectorData<Imath::half>( g_rgba.at( "R" ) ).get(), vectorData<Imath::half>( g_rgba.at( "G" ) ).get(),
				vectorData<Imath::half>( g_rgba.at( "B" ) ).get(), vectorData<Imath::half>( g_rgba.at( "A" ) ).get()
			) );
		},
		g_rgba, GL_RGBA, GL_FLOAT, 4, { "R", "G", "B", "A" }, g_sixteenBits, true
	},
	{
		"ColorRGBAFromImageWithoutMipmaps",
		[] {
			return TexturePtr( new ColorTexture( imageWith( { { "R", channel( "R" ) }, { "G", channel( "G" ) }, { "B", channel( "B" ) }, { "A", channel( "A" ) } } ).get(), false ) );
		},
		g_rgba, GL_RGBA, GL_FLOAT, 4, { "R", "G", "B", "A" }, g_sixteenBits, true
	},
	{
		"ColorRenderTarget",
		[] {
			// This constructor takes no pixels, so fillTarget supplies them. The order of the
			// channels in the list has to be that of GL_RGBA, because they are interleaved as
			// listed.
			TexturePtr t = new ColorTexture( g_width, g_height );
			fillTarget( *t, { g_rgba.at( "R" ), g_rgba.at( "G" ), g_rgba.at( "B" ), g_rgba.at( "A" ) }, GL_RGBA, GL_FLOAT );
			return t;
		},
		g_rgba, GL_RGBA, GL_FLOAT, 4, { "R", "G", "B", "A" }, g_eightBits, false
	},
	{
		"AlphaFromArray",
		[] { return TexturePtr( new AlphaTexture( g_width, g_height, channel( "A" ).get(), false ) ); },
		{ { "A", g_rgba.at( "A" ) } },
		GL_ALPHA, GL_FLOAT, 1, { "A" }, g_eightBits, true
	},
	{
		"AlphaFromUnsignedShortImageChannelMipmapped",
		[] {
			std::vector<float> shorts;
			for( float v : g_rgba.at( "A" ) )
			{
				// Scales to the range in which 65535 stands for 1.0. 0.3125 becomes 20479.6875,
				// and the fraction lost on conversion to unsigned short is less than 1/65535, far
				// inside g_eightBits.
				shorts.push_back( v * 65535.0f );
			}
			// The image's validity test takes float, half and unsigned int: use the array form for shorts.
			return TexturePtr( new AlphaTexture( g_width, g_height, vectorData<unsigned short>( shorts ).get(), true ) );
		},
		{ { "A", g_rgba.at( "A" ) } },
		GL_ALPHA, GL_FLOAT, 1, { "A" }, g_eightBits, true
	},
	{
		"AlphaFromImage",
		[] { return TexturePtr( new AlphaTexture( imageWith( { { "A", channel( "A" ) } } ).get(), true ) ); },
		{ { "A", g_rgba.at( "A" ) } },
		GL_ALPHA, GL_FLOAT, 1, { "A" }, g_eightBits, true
	},
	{
		"LuminanceFromArray",
		[] { return TexturePtr( new LuminanceTexture( g_width, g_height, channel( "R" ).get(), nullptr, false ) ); },
		{ { "Y", g_rgba.at( "R" ) } },
		GL_LUMINANCE, GL_FLOAT, 1, { "Y" }, g_eightBits, true
	},
	{
		"LuminanceAlphaFromImage",
		[] { return TexturePtr( new LuminanceTexture( imageWith( { { "Y", channel( "R" ) }, { "A", channel( "A" ) } } ).get(), true ) ); },
		{ { "Y", g_rgba.at( "R" ) }, { "A", g_rgba.at( "A" ) } },
		GL_LUMINANCE_ALPHA, GL_FLOAT, 2, { "Y", "A" }, g_eightBits, true
	},
	{
		"DepthRenderTarget",
		[] {
			// Null z data gives storage to be filled afterwards. Of the three targets that
			// fillTarget fills, this is the one whose case expects the unpack alignment to be left
			// at 1.
			TexturePtr t = new DepthTexture( g_width, g_height, nullptr );
			fillTarget( *t, { g_rgba.at( "G" ) }, GL_DEPTH_COMPONENT, GL_FLOAT );
			return t;
		},
		{ { "Z", g_rgba.at( "G" ) } },
		GL_DEPTH_COMPONENT, GL_FLOAT, 1, { "Z" }, 1e-6, true
	},
	{
		"UIntRenderTarget",
		[] {
			// Integers are stored without scaling, so this case has a tolerance of 0. The values
			// survive the double results of the raw read exactly as well.
			TexturePtr t = new UIntTexture( g_width, g_height );
			fillTarget( *t, { g_ids }, GL_RED_INTEGER, GL_UNSIGNED_INT );
			return t;
		},
		{ { "Y", g_ids } },
		GL_RED_INTEGER, GL_UNSIGNED_INT, 1, { "Y" }, 0, false
	},
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KindCase. Without it a failure would print the parameter as raw bytes.
void PrintTo( const KindCase &c, std::ostream *o )
{
	*o << c.name;
}

/// Sets every pixel-store setting and pixel-buffer binding a host could have that would spoil a
/// transfer made with the plain layout, and read clamping too, and puts the previous state back at
/// the end.
class HostilePixelStore
{

	public :

		// The constructor saves first and changes afterwards. Read clamping is not covered by the
		// client attribute stack, so it is saved by hand.
		HostilePixelStore()
		{
			glGetIntegerv( GL_CLAMP_READ_COLOR, &m_previousClamp );
			glClampColor( GL_CLAMP_READ_COLOR, GL_TRUE );
			// This group holds the pixel-store parameters and also the pack and unpack buffer
			// bindings. Pushing before either is touched lets the destructor's pop bring both
			// back.
			glPushClientAttrib( GL_CLIENT_PIXEL_STORE_BIT );
			glGenBuffers( 2, m_buffers );
			// Small stores: a transfer that used them would fail or land in them.
			const unsigned char bytes[16] = {};
			for( int i = 0; i < 2; ++i )
			{
				glBindBuffer( g_targets[i], m_buffers[i] );
				// One float component for 2 x 3 pixels already takes 24 bytes, more than the 16 in
				// this store. While a buffer is bound, GL also takes the caller's pointer as an
				// offset into it.
				glBufferData( g_targets[i], sizeof( bytes ), bytes, GL_STREAM_DRAW );
			}
			for( const auto &s : g_settings )
			{
				glPixelStorei( s.parameter, s.value );
			}
		}

		~HostilePixelStore()
		{
			// Unbinds before deleting, so that the buffers' storage can go at once; the pop that
			// follows then restores whatever was bound earlier.
			for( int i = 0; i < 2; ++i )
			{
				glBindBuffer( g_targets[i], 0 );
			}
			glDeleteBuffers( 2, m_buffers );
			glPopClientAttrib();
			glClampColor( GL_CLAMP_READ_COLOR, m_previousClamp );
		}

		/// Everything is as set, but for the unpack alignment when the transfers leave it at 1.
		void expectIntact( bool unpackAlignmentAtOne ) const
		{
			// The variables in this method start at values that cannot pass (0 for the clamp and
			// the buffer names, -1 for the settings), so a query that writes nothing fails the
			// check.
			GLint clamp = 0;
			glGetIntegerv( GL_CLAMP_READ_COLOR, &clamp );
			EXPECT_EQ( clamp, GL_TRUE );
			for( int i = 0; i < 2; ++i )
			{
				GLint bound = 0;
				glGetIntegerv( g_bindings[i], &bound );
				EXPECT_EQ( GLuint( bound ), m_buffers[i] );
			}
			for( const auto &s : g_settings )
			{
				GLint value = -1;
				glGetIntegerv( s.parameter, &value );
				// With the flag set, the unpack alignment has to be exactly 1 and not merely
				// different from the 8 set here. The other parameters get no such exception.
				const GLint expected = unpackAlignmentAtOne && s.parameter == GL_UNPACK_ALIGNMENT ? 1 : s.value;
				EXPECT_EQ( value, expected ) << "pixel-store parameter 0x" << std::hex << s.parameter;
			}
		}

	private :

		struct Setting
		{
			GLenum parameter;
			GLint value;
		};

		// Index i refers to the same direction in g_targets, g_bindings and m_buffers: 0 for
		// unpacking, 1 for packing.
		static constexpr GLenum g_targets[2] = { GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER };
		static constexpr GLenum g_bindings[2] = { GL_PIXEL_UNPACK_BUFFER_BINDING, GL_PIXEL_PACK_BUFFER_BINDING };
		// Each value differs from GL's default. An RGB float upload that obeyed the unpack ones
		// would use rows of 5 * 12 = 60 bytes, padded to 64, and begin at 64 + 12 = 76 bytes,
		// already past the 72 bytes of a 2 x 3 image.
		static constexpr Setting g_settings[] = {
			{ GL_UNPACK_ALIGNMENT, 8 }, { GL_UNPACK_ROW_LENGTH, 5 }, { GL_UNPACK_SKIP_ROWS, 1 },
			{ GL_UNPACK_SKIP_PIXELS, 1 }, { GL_UNPACK_SWAP_BYTES, GL_TRUE },
			{ GL_PACK_ALIGNMENT, 8 }, { GL_PACK_ROW_LENGTH, 7 }, { GL_PACK_SKIP_ROWS, 2 },
			{ GL_PACK_SKIP_PIXELS, 1 }, { GL_PACK_SWAP_BYTES, GL_TRUE },
		};

		// An integer and not a flag, because the setting has a third value, GL_FIXED_ONLY, which
		// is also GL's default.
		GLint m_previousClamp;
		GLuint m_buffers[2];

};

// Indexing these arrays with a variable and looping over g_settings are odr-uses. Before C++17 a
// static constexpr member needs such a definition outside the class, or the program fails to link.
constexpr GLenum HostilePixelStore::g_targets[2];
constexpr GLenum HostilePixelStore::g_bindings[2];
constexpr HostilePixelStore::Setting HostilePixelStore::g_settings[];

void expectWindows( const VorcelImage::ImagePrimitive &image, int width, int height )
{
	// The maximum is inclusive, so a 2 x 3 image spans (0, 0) to (1, 2). A size of 0 x 0 gives a
	// maximum of -1, an inverted window, which the depth test relies on.
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( width - 1, height - 1 ) );
	EXPECT_EQ( image.getDataWindow(), window );
	EXPECT_EQ( image.getDisplayWindow(), window );
}

void expectValues( const std::vector<double> &actual, const std::vector<float> &expected, double tolerance, const std::string &what )
{
	// Stops the loop below from running past the shorter vector. The ASSERT leaves this helper
	// alone; the calling test carries on.
	ASSERT_EQ( actual.size(), expected.size() ) << what;
	for( size_t i = 0; i < expected.size(); ++i )
	{
		EXPECT_NEAR( actual[i], expected[i], tolerance ) << what << " element " << i;
	}
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Every kind, uploaded and read back, with the host's pixel store plain or hostile
//////////////////////////////////////////////////////////////////////////

class TextureKindTest : public GLTest, public ::testing::WithParamInterface<std::tuple<KindCase, bool>>
{
};

// The raw level and the read-back are checked separately on purpose. If neither the upload nor the
// read-back reversed the rows, a round trip would still return the source unchanged.
TEST_P( TextureKindTest, RowsAreReversedBothWays )
{
	const KindCase &c = std::get<0>( GetParam() );
	const bool hostile = std::get<1>( GetParam() );

	// Set up before the texture is made, so that upload, raw read and read-back run under the same
	// host state. A failed ASSERT returns early, and the destructor still restores GL.
	std::unique_ptr<HostilePixelStore> host( hostile ? new HostilePixelStore : nullptr );

	TexturePtr texture = c.make();
	ASSERT_TRUE( texture );
	EXPECT_TRUE( texture->isInstanceOf( Texture::staticTypeId() ) );
	EXPECT_TRUE( texture->isInstanceOf( "VorcelGL::Bindable" ) );

	// Upload: GL's row 0 holds the image's bottom row.
	const std::vector<double> raw = rawLevel( *texture, c.rawFormat, c.rawType, c.rawComponents );
	// Guards the indexing below, and catches a `rawComponents` that does not fit the format.
	ASSERT_EQ( raw.size(), g_width * g_height * c.rawComponents );
	for( size_t k = 0; k < c.rawChannels.size(); ++k )
	{
		const std::vector<float> &source = c.expected.at( c.rawChannels[k] );
		for( unsigned y = 0; y < g_height; ++y )
		{
			for( unsigned x = 0; x < g_width; ++x )
			{
				// For RGB at GL row 0, column 1 and k = 2, raw element ( 0 * 2 + 1 ) * 3 + 2 = 5
				// is compared with source element ( 3 - 1 - 0 ) * 2 + 1 = 5, which is B's last
				// value, 1.0.
				EXPECT_NEAR( raw[( y * g_width + x ) * c.rawComponents + k], source[( g_height - 1 - y ) * g_width + x], c.tolerance )
					<< c.rawChannels[k] << " at GL row " << y << ", column " << x;
			}
		}
	}

	// Read-back: the image's row 0 is GL's top row again.
	VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
	ASSERT_TRUE( image );
	expectWindows( *image, g_width, g_height );
	std::set<std::string> expectedNames;
	for( const auto &e : c.expected )
	{
		expectedNames.insert( e.first );
		expectValues( values( image->channels[e.first].get() ), e.second, c.tolerance, e.first );
		EXPECT_TRUE( image->channelValid( e.first ) ) << e.first;
	}
	// The loop looks up expected names alone, so this comparison is what reveals an extra channel,
	// such as an A from an RGB texture.
	EXPECT_EQ( channelNames( *image ), expectedNames );

	if( host )
	{
		// Comes last, so that it covers what the upload and both reads leave behind.
		host->expectIntact( c.leavesUnpackAlignmentAtOne );
	}
}

// Each kind runs twice, with the flag false and true. The generated names have to be unique and
// made of characters allowed in a test name, so case names hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
	EveryKind, TextureKindTest,
	::testing::Combine( ::testing::ValuesIn( g_kindCases ), ::testing::Bool() ),
	[]( const ::testing::TestParamInfo<std::tuple<KindCase, bool>> &info ) {
		return std::string( std::get<0>( info.param ).name ) + ( std::get<1>( info.param ) ? "UnderHostilePixelStore" : "" );
	}
);

//////////////////////////////////////////////////////////////////////////
// Failures
//////////////////////////////////////////////////////////////////////////

namespace
{

struct ErrorCase
{
	// Becomes the test's name, so it has to be unique within the table and free of spaces and
	// punctuation.
	const char *name;
	std::function<void ()> make;
	// The whole message and not a part of it, which also shows which check of the constructor
	// fired.
	const char *text;
	// True if the exception has to be an InvalidArgumentException, false if it must not be one.
	bool invalidArgument;
};

void PrintTo( const ErrorCase &c, std::ostream *o )
{
	*o << c.name;
}

// The count is what the failure cases vary; the value 0.5 has no part in them.
Vorcel::DataPtr floats( size_t count )
{
	return vectorData<float>( std::vector<float>( count, 0.5f ) );
}

// The closures build an unnamed temporary whose constructor is expected to throw. Wherever a case
// is about something other than size, its data has the right length or is null, so that the size
// check is not what answers.
const ErrorCase g_errorCases[] = {
	{
		"ColorChannelsOfDifferentClasses",
		[] { ColorTexture( 2, 3, floats( 6 ).get(), floats( 6 ).get(), vectorData<Imath::half>( std::vector<float>( 6 ) ).get(), nullptr ); },
		"Channel types do not match.", false
	},
	{
		"ColorAlphaOfAnotherClass",
		[] { ColorTexture( 2, 3, floats( 6 ).get(), floats( 6 ).get(), floats( 6 ).get(), vectorData<unsigned int>( std::vector<float>( 6 ) ).get() ); },
		"Channel types do not match.", false
	},
	{
		"ColorStringChannels",
		[] {
			// One object serves as three channels, so their classes agree and the six strings fit
			// 2 x 3 pixels. What remains to fail is the element type.
			Vorcel::StringVectorDataPtr s = new Vorcel::StringVectorData( std::vector<std::string>( 6 ) );
			ColorTexture( 2, 3, s.get(), s.get(), s.get(), nullptr );
		},
		"Unsupported channel type \"StringVectorData\".", false
	},
	{
		"ColorChannelOfWrongSize",
		[] { ColorTexture( 4, 4, floats( 15 ).get(), floats( 16 ).get(), floats( 16 ).get(), nullptr ); },
		"Image data has wrong size.", false
	},
	{
		"ColorAlphaOfWrongSize",
		[] { ColorTexture( 4, 4, floats( 16 ).get(), floats( 16 ).get(), floats( 16 ).get(), floats( 17 ).get() ); },
		"Image data has wrong size.", false
	},
	{
		"ColorImageWithOnlyY",
		[] { ColorTexture( imageWith( { { "Y", floats( 6 ) } } ).get() ); },
		"Unsupported color format.", false
	},
	{
		"ColorImageWithInvertedDataWindow",
		[] {
			// Its channels are empty; the texture of an empty window is 1 x 1.
			VorcelImage::ImagePrimitivePtr i = new VorcelImage::ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( -1 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 3 ) ) );
			for( const char *name : { "R", "G", "B" } )
			{
				// The channels hold no value while a 1 x 1 texture wants one, hence the size
				// error. The later test of an empty data window supplies one value per channel and
				// succeeds.
				i->createChannel<float>( name );
			}
			ColorTexture( i.get() );
		},
		"Image data has wrong size.", false
	},
	{
		"ColorImageWithAWindowSpanningEveryInt",
		[] {
			// The width is 2^32, which does not fit in an int: the difference of the two ends
			// alone is 4294967295, and in 32 bits the width wraps to 0. The size check has to
			// reject the image whatever the arithmetic does.
			const Imath::Box2i window( Imath::V2i( std::numeric_limits<int>::min(), 0 ), Imath::V2i( std::numeric_limits<int>::max(), 0 ) );
			VorcelImage::ImagePrimitivePtr i = new VorcelImage::ImagePrimitive( window, window );
			for( const char *name : { "R", "G", "B" } )
			{
				// Six values are put in directly, since filling the window would take 2^32 of them
				// per channel.
				i->channels[name] = floats( 6 );
			}
			ColorTexture( i.get() );
		},
		"Image data has wrong size.", false
	},
	{ "ColorNullRed", [] { ColorTexture( 2, 3, nullptr, floats( 6 ).get(), floats( 6 ).get(), nullptr ); }, "Red channel is null.", true },
	{ "ColorNullGreen", [] { ColorTexture( 2, 3, floats( 6 ).get(), nullptr, floats( 6 ).get(), nullptr ); }, "Green channel is null.", true },
	{ "ColorNullBlue", [] { ColorTexture( 2, 3, floats( 6 ).get(), floats( 6 ).get(), nullptr, nullptr ); }, "Blue channel is null.", true },
	{ "ColorNullImage", [] { ColorTexture( static_cast<const VorcelImage::ImagePrimitive *>( nullptr ) ); }, "Image is null.", true },
	{ "AlphaOfWrongSize", [] { AlphaTexture( 2, 3, floats( 5 ).get(), false ); }, "Channel data has wrong size.", false },
	{
		"AlphaFromV3fVector",
		[] { AlphaTexture( 2, 3, Vorcel::V3fVectorDataPtr( new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 6 ) ) ).get(), false ); },
		"Unhandled data of type V3fVectorData encountered by DespatchTypedData", true
	},
	{
		"AlphaFromCompoundData",
		[] { AlphaTexture( 2, 3, Vorcel::CompoundDataPtr( new Vorcel::CompoundData ).get(), false ); },
		"Data supplied is not of a known TypedData type.", true
	},
	{ "AlphaNull", [] { AlphaTexture( 2, 3, nullptr, true ); }, "Alpha channel is null.", true },
	{ "AlphaImageWithoutA", [] { AlphaTexture( imageWith( { { "Y", floats( 6 ) } } ).get(), true ); }, "Image must have at least an \"A\" channel.", false },
	{ "AlphaImageWithInvalidA", [] { AlphaTexture( imageWith( { { "A", floats( 5 ) } } ).get(), true ); }, "Image must have at least an \"A\" channel.", false },
	{
		"LuminanceWithAlphaOfAnotherClass",
		[] { LuminanceTexture( 2, 3, floats( 6 ).get(), vectorData<Imath::half>( std::vector<float>( 6 ) ).get(), false ); },
		"Channel types do not match.", false
	},
	{ "LuminanceWithAlphaOfWrongSize", [] { LuminanceTexture( 2, 3, floats( 6 ).get(), floats( 5 ).get(), false ); }, "Image data has wrong size.", false },
	{ "LuminanceOfWrongSize", [] { LuminanceTexture( 2, 3, floats( 7 ).get(), nullptr, true ); }, "Image data has wrong size.", false },
	{
		"LuminanceFromBoolVector",
		[] { LuminanceTexture( 2, 3, Vorcel::BoolVectorDataPtr( new Vorcel::BoolVectorData( std::vector<bool>( 6 ) ) ).get(), nullptr, false ); },
		"Unhandled data of type BoolVectorData encountered by DespatchTypedData", true
	},
	{ "LuminanceNull", [] { LuminanceTexture( 2, 3, nullptr, floats( 6 ).get(), false ); }, "Luminance channel is null.", true },
	{
		"LuminanceImageWithOnlyColour",
		[] { LuminanceTexture( imageWith( { { "R", floats( 6 ) }, { "G", floats( 6 ) }, { "B", floats( 6 ) } } ).get(), true ); },
		"Image must have at least a \"Y\" channel.", false
	},
};

} // namespace

class TextureErrorTest : public GLTest, public ::testing::WithParamInterface<ErrorCase>
{
};

// The three expectations pin both the message and the class of the exception. One that is not a
// Vorcel::Exception escapes the handler, and googletest reports it as a failure.
TEST_P( TextureErrorTest, ThrowsTheExactTextAndLeavesGLAsItWas )
{
	const ErrorCase &c = GetParam();
	try
	{
		c.make();
		// Reached when the constructor accepts the input.
		FAIL() << "Expected Vorcel::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), c.text );
		// The pointer form of `dynamic_cast` yields null on a mismatch, so one comparison covers
		// both directions: a wrong class fails whether or not `invalidArgument` is set.
		EXPECT_EQ( dynamic_cast<const Vorcel::InvalidArgumentException *>( &e ) != nullptr, c.invalidArgument );
		// Bad arguments are kept apart from pixel types that GL lacks, for which a later test
		// expects precisely this class.
		EXPECT_EQ( dynamic_cast<const VorcelGL::Exception *>( &e ), nullptr );
	}
}

INSTANTIATE_TEST_SUITE_P(
	EveryFailure, TextureErrorTest, ::testing::ValuesIn( g_errorCases ),
	[]( const ::testing::TestParamInfo<ErrorCase> &info ) { return std::string( info.param.name ); }
);

//////////////////////////////////////////////////////////////////////////
// Mipmaps and sampling
//////////////////////////////////////////////////////////////////////////

namespace
{

struct MipmapCase
{
	const char *name;
	// Takes the size and values from the test, so that one body can check each way of building
	// levels against the same numbers.
	std::function<TexturePtr ( unsigned width, unsigned height, const std::vector<float> & )> make;
	// The one channel compared after the read-back, since the closures give the same values to
	// each channel they fill.
	const char *channel;
	double tolerance;
};

void PrintTo( const MipmapCase &c, std::ostream *o )
{
	*o << c.name;
}

const MipmapCase g_mipmapCases[] = {
	{
		"ColorFromHalf",
		[]( unsigned w, unsigned h, const std::vector<float> &v ) {
			// One object stands for all four channels. That suffices for sizes, values and levels;
			// channels exchanged with each other would not show here and are covered by the tests
			// with distinct ramps.
			auto d = vectorData<Imath::half>( v );
			return TexturePtr( new ColorTexture( w, h, d.get(), d.get(), d.get(), d.get() ) );
		},
		"R", g_sixteenBits
	},
	{
		"ColorFromFloatImage",
		[]( unsigned w, unsigned h, const std::vector<float> &v ) {
			auto d = vectorData<float>( v );
			// The mipmap argument is left at its default, and the test goes on to expect levels 1
			// and 2.
			return TexturePtr( new ColorTexture( imageWith( { { "R", d }, { "G", d }, { "B", d } }, w, h ).get() ) );
		},
		"G", g_sixteenBits
	},
	{
		"AlphaFromHalf",
		[]( unsigned w, unsigned h, const std::vector<float> &v ) { return TexturePtr( new AlphaTexture( w, h, vectorData<Imath::half>( v ).get(), true ) ); },
		"A", g_eightBits
	},
	{
		"LuminanceFromHalf",
		[]( unsigned w, unsigned h, const std::vector<float> &v ) {
			auto d = vectorData<Imath::half>( v );
			return TexturePtr( new LuminanceTexture( w, h, d.get(), d.get(), true ) );
		},
		"Y", g_eightBits
	},
};

} // namespace

class TextureMipmapTest : public GLTest, public ::testing::WithParamInterface<MipmapCase>
{
};

TEST_P( TextureMipmapTest, MipmappedUploadsKeepTheirSizeValuesAndLevels )
{
	// Half data at a size that is no power of two: the GLU builder would refuse the one and
	// rescale the other.
	const MipmapCase &c = GetParam();
	// Both sides are odd, so halving has to round down, and they differ, so swapped sides show.
	const unsigned width = 3;
	const unsigned height = 5;
	std::vector<float> v;
	// The 15 values run from 0 to 14 / 16 = 0.875, so storage in fixed point does not clamp them.
	for( unsigned i = 0; i < width * height; ++i )
	{
		v.push_back( i / 16.0f ); // exact in half
	}

	TexturePtr texture = c.make( width, height, v );
	EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_WIDTH ), GLint( width ) );
	EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_HEIGHT ), GLint( height ) );
	// Each level halves the last and rounds down, but not below 1: 3 x 5, then 1 x 2, then 1 x 1.
	// Had level 0 been rescaled to powers of two, these sizes would differ.
	EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_WIDTH, 1 ), 1 );
	EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_HEIGHT, 1 ), 2 );
	EXPECT_EQ( levelParameter( *texture, GL_TEXTURE_HEIGHT, 2 ), 1 );

	VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
	expectWindows( *image, width, height );
	expectValues( values( image->channels[c.channel].get() ), v, c.tolerance, c.channel );
}

INSTANTIATE_TEST_SUITE_P(
	EveryPixelKind, TextureMipmapTest, ::testing::ValuesIn( g_mipmapCases ),
	[]( const ::testing::TestParamInfo<MipmapCase> &info ) { return std::string( info.param.name ); }
);

class TextureTest : public GLTest
{
};

TEST_F( TextureTest, EachKindSamplesWithFiltersItsLevelsSupport )
{
	struct Case
	{
		const char *name;
		std::function<TexturePtr ()> make;
		// GL_NEAREST_MIPMAP_LINEAR and GL_LINEAR are GL's own defaults for a new texture. The
		// alpha and luminance cases with levels thus expect the defaults, and the other cases
		// expect a filter that was set.
		GLint minFilter;
		GLint magFilter;
	};
	// The cases capture this by reference. Both are local to the test, so it outlives each call of
	// `make`.
	const auto one = [] { return floats( 6 ); };
	const Case cases[] = {
		// Without levels a mipmapping minification filter would leave the texture incomplete.
		{ "AlphaWithoutMipmaps", [&] { return TexturePtr( new AlphaTexture( 2, 3, one().get(), false ) ); }, GL_LINEAR, GL_LINEAR },
		{ "AlphaWithMipmaps", [&] { return TexturePtr( new AlphaTexture( 2, 3, one().get(), true ) ); }, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR },
		{ "LuminanceWithoutMipmaps", [&] { return TexturePtr( new LuminanceTexture( 2, 3, one().get(), nullptr, false ) ); }, GL_LINEAR, GL_LINEAR },
		{ "LuminanceWithMipmaps", [&] { return TexturePtr( new LuminanceTexture( 2, 3, one().get(), nullptr, true ) ); }, GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR },
		{ "ColorWithMipmaps", [&] { return TexturePtr( new ColorTexture( 2, 3, one().get(), one().get(), one().get(), nullptr ) ); }, GL_NEAREST, GL_NEAREST },
		{ "ColorRenderTarget", [] { return TexturePtr( new ColorTexture( 2, 3 ) ); }, GL_NEAREST, GL_NEAREST },
		{ "Depth", [] { return TexturePtr( new DepthTexture( 2, 3, nullptr ) ); }, GL_NEAREST, GL_NEAREST },
		{ "UInt", [] { return TexturePtr( new UIntTexture( 2, 3 ) ); }, GL_NEAREST, GL_NEAREST },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		TexturePtr texture = c.make();
		EXPECT_EQ( textureParameter( *texture, GL_TEXTURE_MIN_FILTER ), c.minFilter );
		EXPECT_EQ( textureParameter( *texture, GL_TEXTURE_MAG_FILTER ), c.magFilter );
		// Repeating is GL's default in both directions, so this fails if a constructor sets
		// another wrap mode.
		EXPECT_EQ( textureParameter( *texture, GL_TEXTURE_WRAP_S ), GL_REPEAT );
		EXPECT_EQ( textureParameter( *texture, GL_TEXTURE_WRAP_T ), GL_REPEAT );
	}
}

TEST_F( TextureTest, ArraysWithoutAGLPixelTypeFailInsteadOfMakingAnEmptyTexture )
{
	struct Case
	{
		const char *name;
		std::function<void ()> make;
	};
	// Six values fit 2 x 3 pixels, so the size check passes and the element type is what has to
	// fail.
	const std::vector<float> v( 6, 1.0f );
	const Case cases[] = {
		{ "ColorDoubleMipmapped", [&] { auto d = vectorData<double>( v ); ColorTexture( 2, 3, d.get(), d.get(), d.get(), nullptr ); } },
		{ "ColorCharWithoutMipmaps", [&] { auto d = vectorData<char>( v ); ColorTexture( imageWith( { { "R", d }, { "G", d }, { "B", d } } ).get(), false ); } },
		{ "AlphaInt64Mipmapped", [&] { AlphaTexture( 2, 3, vectorData<int64_t>( v ).get(), true ); } },
		{ "LuminanceDoubleMipmapped", [&] { LuminanceTexture( 2, 3, vectorData<double>( v ).get(), nullptr, true ); } },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		// Asks for VorcelGL's own class. The size and class errors in the table above are required
		// not to be of it, so the wrong failure does not pass here.
		EXPECT_THROW( c.make(), VorcelGL::Exception );
	}
}

//////////////////////////////////////////////////////////////////////////
// Single behaviours
//////////////////////////////////////////////////////////////////////////

TEST_F( TextureTest, ScopedBindingRestoresThePreviousTexture )
{
	// Follows the binding through two nested scopes: `before`, then a, then b, back to a, and
	// finally back to `before`.
	TexturePtr a = new ColorTexture( 1, 1 );
	TexturePtr b = new ColorTexture( 1, 1 );
	GLint before = 0, outer = 0, inner = 0, after = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &before );
	{
		Texture::ScopedBinding bindA( *a );
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &outer );
		{
			Texture::ScopedBinding bindB( *b );
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &inner );
		}
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &after );
		EXPECT_EQ( after, outer );

		// A plain bind has no scope to undo it, so b stays bound here. It also shows that bindA's
		// destructor restores the texture it saved even though the binding has changed since.
		b->bind();
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &after );
		EXPECT_EQ( after, inner );
	}
	// Without these two, the equalities would also hold if binding did nothing and the four
	// readings were the same.
	EXPECT_NE( outer, inner );
	EXPECT_NE( outer, before );
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &after );
	EXPECT_EQ( after, before );

	// A bare Texture has no contents to read, and the result is a null pointer and not an empty
	// image.
	EXPECT_FALSE( Texture().imagePrimitive() );
}

TEST_F( TextureTest, ColorChannelsAreFoundUnderEachOfTheirNames )
{
	// Mixes long, upper-case and lower-case names. The read-back gives R, G, B and A whichever
	// names went in.
	VorcelImage::ImagePrimitivePtr i = imageWith( { { "red", channel( "R" ) }, { "G", channel( "G" ) }, { "b", channel( "B" ) }, { "alpha", channel( "A" ) } } );
	ColorTexturePtr texture = new ColorTexture( i.get() );
	VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
	EXPECT_EQ( channelNames( *readBack ), std::set<std::string>( { "R", "G", "B", "A" } ) );
	for( const char *name : { "R", "G", "B", "A" } )
	{
		expectValues( values( readBack->channels[name].get() ), g_rgba.at( name ), g_sixteenBits, name );
	}
}

// A default Box2i has its minimum at the largest int and its maximum at the lowest, so a width
// computed as max - min + 1 would overflow int.
TEST_F( TextureTest, AnImageWithAnEmptyDataWindowMakesAOneByOneTexture )
{
	// Colour channels are taken as they are, without the image's validity test.
	VorcelImage::ImagePrimitivePtr i = new VorcelImage::ImagePrimitive( Imath::Box2i(), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 3 ) ) );
	for( const char *name : { "R", "G", "B" } )
	{
		// One value per channel, to match the single pixel of the texture.
		i->channels[name] = vectorData<float>( { 0.5f } );
	}
	ColorTexturePtr texture = new ColorTexture( i.get(), false );
	VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
	expectWindows( *readBack, 1, 1 );
	expectValues( values( readBack->channels["G"].get() ), { 0.5f }, g_sixteenBits, "G" );
}

// Five alpha values do not fit six pixels. Given as an image, the channel is left out; given as
// arrays, the same mismatch throws, as the failure table shows.
TEST_F( TextureTest, ALuminanceImageDropsAnInvalidAlpha )
{
	LuminanceTexturePtr texture = new LuminanceTexture( imageWith( { { "Y", channel( "R" ) }, { "A", floats( 5 ) } } ).get(), false );
	VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
	EXPECT_EQ( channelNames( *readBack ), std::set<std::string>( { "Y" } ) );
}

TEST_F( TextureTest, TheColorRenderTargetReadsBackFourChannels )
{
	ColorTexturePtr texture = new ColorTexture( 8, 6 );
	VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
	expectWindows( *readBack, 8, 6 );
	EXPECT_EQ( channelNames( *readBack ), std::set<std::string>( { "R", "G", "B", "A" } ) );
	// 8 * 6 = 48. The contents are not compared, because nothing has been drawn into the target
	// and GL leaves new storage undefined.
	EXPECT_EQ( values( readBack->channels["A"].get() ).size(), 48u );
}

TEST_F( TextureTest, ADepthTextureFromDataWarnsAndHasNoImage )
{
	// Has to exist before the texture is constructed, since the warning comes from the
	// constructor.
	CapturedMessages captured;

	// Sixteen values are the right number for 4 x 4, so the warning concerns the z data itself and
	// not its size.
	DepthTexturePtr texture = new DepthTexture( 4, 4, floats( 16 ).get() );
	expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "DepthTexture::DepthTexture", "Construction from z data not yet implemented." } } );

	// An image without pixels: an inverted data window and an empty channel.
	VorcelImage::ImagePrimitivePtr readBack = texture->imagePrimitive();
	// Expects a window from (0, 0) to (-1, -1).
	expectWindows( *readBack, 0, 0 );
	EXPECT_EQ( channelNames( *readBack ), std::set<std::string>( { "Z" } ) );
	EXPECT_TRUE( values( readBack->channels["Z"].get() ).empty() );
}

TEST_F( TextureTest, RowsAreReversedAcrossTheStripsOfLargeTransfers )
{
	// Large enough that uploads and read-backs go in several strips, the last one short.
	const int width = 700;
	const int height = 601;
	// At x = 1, y = 2, c = 1 this is ( 31 + 34 + 7 ) % 1000 / 999 = 72 / 999. 17 shares no factor
	// with 1000, so in one column no two of the 601 rows hold the same value, and a strip put in
	// the wrong place shows.
	const auto value = []( int x, int y, int c ) { return float( ( x * 31 + y * 17 + c * 7 ) % 1000 ) / 999.0f; };
	std::vector<float> channels[2];
	for( int c = 0; c < 2; ++c )
	{
		for( int y = 0; y < height; ++y )
		{
			for( int x = 0; x < width; ++x )
			{
				channels[c].push_back( value( x, y, c ) );
			}
		}
	}
	const auto first = vectorData<float>( channels[0] );
	const auto second = vectorData<float>( channels[1] );

	struct Case
	{
		const char *name;
		TexturePtr texture;
		std::vector<std::string> names;
		GLenum rawFormat;
		unsigned rawComponents;
		double tolerance;
	};
	// Here the table holds finished textures and not closures, since it is built inside the test
	// body. Two sources serve four channels: R and B share the first, G and A the second.
	const Case cases[] = {
		{ "Color", new ColorTexture( width, height, first.get(), second.get(), first.get(), second.get() ), { "R", "G", "B", "A" }, GL_RGBA, 4, g_sixteenBits },
		{ "LuminanceAlpha", new LuminanceTexture( width, height, first.get(), second.get(), false ), { "Y", "A" }, GL_LUMINANCE_ALPHA, 2, g_eightBits },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		const std::vector<double> raw = rawLevel( *c.texture, c.rawFormat, GL_FLOAT, c.rawComponents );
		VorcelImage::ImagePrimitivePtr image = c.texture->imagePrimitive();
		expectWindows( *image, width, height );
		for( size_t k = 0; k < c.names.size(); ++k )
		{
			const std::vector<double> readBack = values( image->channels[c.names[k]].get() );
			ASSERT_EQ( readBack.size(), size_t( width * height ) );
			// Mismatches are counted and reported once per channel: 700 * 601 = 420700 pixels
			// could otherwise give as many failure messages.
			int wrong = 0;
			for( int y = 0; y < height; ++y )
			{
				for( int x = 0; x < width; ++x )
				{
					// `k % 2` picks the source by the sharing above: Y, R and B use 0, and G and A
					// use 1 (for luminance, A has k = 1).
					const float expected = value( x, y, k % 2 );
					wrong += std::abs( readBack[y * width + x] - expected ) > c.tolerance;
					wrong += std::abs( raw[( ( height - 1 - y ) * width + x ) * c.rawComponents + k] - expected ) > c.tolerance;
				}
			}
			EXPECT_EQ( wrong, 0 ) << c.names[k];
		}
	}
}

TEST_F( TextureTest, ReadBacksIgnoreTheHostsPixelTransfer )
{
	// glGetTexImage applies no pixel-transfer scale, bias or colour map; a read-back must not
	// either, whichever way it reads the texture.
	const std::vector<std::function<TexturePtr ()>> textures = {
		[] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), nullptr ) ); },
		[] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), channel( "A" ).get() ) ); },
		[] {
			TexturePtr t = new ColorTexture( g_width, g_height );
			fillTarget( *t, { g_rgba.at( "R" ), g_rgba.at( "G" ), g_rgba.at( "B" ), g_rgba.at( "A" ) }, GL_RGBA, GL_FLOAT );
			return t;
		},
		[] { return TexturePtr( new LuminanceTexture( g_width, g_height, channel( "R" ).get(), channel( "A" ).get(), false ) ); },
	};
	// Each entry alters some of the settings that the GL_PIXEL_MODE_BIT group saves, so the push
	// and pop around it undo it completely.
	const std::vector<std::function<void ()>> transfers = {
		[] { glPixelTransferf( GL_RED_SCALE, 0.5f ); glPixelTransferf( GL_ALPHA_SCALE, 0.25f ); },
		[] { glPixelTransferf( GL_GREEN_BIAS, 0.25f ); glPixelTransferf( GL_BLUE_BIAS, -0.125f ); },
		// The default maps send every value to 0.
		[] { glPixelTransferi( GL_MAP_COLOR, GL_TRUE ); },
	};

	for( size_t t = 0; t < textures.size(); ++t )
	{
		TexturePtr texture = textures[t]();
		// The reference is read before a transfer setting is touched.
		const VorcelImage::ImagePrimitivePtr plain = texture->imagePrimitive();
		for( size_t h = 0; h < transfers.size(); ++h )
		{
			SCOPED_TRACE( testing::Message() << "texture " << t << ", transfer " << h );
			glPushAttrib( GL_PIXEL_MODE_BIT );
			transfers[h]();
			const VorcelImage::ImagePrimitivePtr hosted = texture->imagePrimitive();
			// Popped before the ASSERT, so a failure neither leaves the scales in force nor
			// unbalances the attribute stack.
			glPopAttrib();
			ASSERT_EQ( channelNames( *hosted ), channelNames( *plain ) );
			for( const auto &c : plain->channels )
			{
				const std::vector<double> expected = values( c.second.get() );
				// Equality without tolerance: the texture is the same object, so the two reads
				// should give the same numbers.
				EXPECT_EQ( values( hosted->channels[c.first].get() ), expected ) << c.first;
			}
		}
	}
}

TEST_F( TextureTest, UploadsIgnoreTheHostsPixelTransfer )
{
	// In the compatibility profile every upload goes through the host's pixel-transfer scales,
	// biases and colour map unless they are made neutral: each kind must store what it was given.
	const std::vector<std::pair<const char *, std::function<TexturePtr ()>>> textures = {
		{ "rgb", [] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), nullptr ) ); } },
		{ "rgba", [] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), channel( "A" ).get() ) ); } },
		// Floats reach GL converted on our side, other types as they are: both ways are covered.
		{ "rgba from half", [] {
			return TexturePtr( new ColorTexture(
				g_width, g_height,
				vectorData<Imath::half>( g_rgba.at( "R" ) ).get(), vectorData<Imath::half>( g_rgba.at( "G" ) ).get(),
				vectorData<Imath::half>( g_rgba.at( "B" ) ).get(), vectorData<Imath::half>( g_rgba.at( "A" ) ).get()
			) );
		} },
		{ "alpha", [] { return TexturePtr( new AlphaTexture( g_width, g_height, channel( "A" ).get(), false ) ); } },
		{ "luminance", [] { return TexturePtr( new LuminanceTexture( g_width, g_height, channel( "R" ).get(), nullptr, false ) ); } },
		{ "luminance and alpha", [] { return TexturePtr( new LuminanceTexture( g_width, g_height, channel( "R" ).get(), channel( "A" ).get(), true ) ); } },
	};
	const std::vector<std::pair<const char *, std::function<void ()>>> transfers = {
		{ "scales", [] { for( GLenum p : { GL_RED_SCALE, GL_GREEN_SCALE, GL_BLUE_SCALE, GL_ALPHA_SCALE } ) glPixelTransferf( p, 0.5f ); } },
		{ "biases", [] { for( GLenum p : { GL_RED_BIAS, GL_GREEN_BIAS, GL_BLUE_BIAS, GL_ALPHA_BIAS } ) glPixelTransferf( p, 0.25f ); } },
		// The default maps send every value to 0.
		{ "colour map", [] { glPixelTransferi( GL_MAP_COLOR, GL_TRUE ); } },
	};

	for( const auto &t : textures )
	{
		// The reference is a texture of its own, uploaded and read under neutral settings; the one
		// compared with it is uploaded under the host's.
		const VorcelImage::ImagePrimitivePtr plain = t.second()->imagePrimitive();
		for( const auto &h : transfers )
		{
			SCOPED_TRACE( std::string( t.first ) + " under " + h.first );
			glPushAttrib( GL_PIXEL_MODE_BIT );
			h.second();
			TexturePtr texture = t.second();
			GLfloat hostRedScale = 0.0f;
			// Queried before the pop, which would bring back the old values and hide a constructor
			// that had reset them.
			glGetFloatv( GL_RED_SCALE, &hostRedScale );
			GLboolean hostMapColor = GL_FALSE;
			glGetBooleanv( GL_MAP_COLOR, &hostMapColor );
			glPopAttrib();
			// What the host set is still set.
			EXPECT_EQ( hostRedScale, std::string( h.first ) == "scales" ? 0.5f : 1.0f );
			// Both settings are checked in each round. Under "biases", for instance, the red scale
			// has to be 1 and the map off, so a constructor that changes an unrelated setting
			// shows as well.
			EXPECT_EQ( bool( hostMapColor ), std::string( h.first ) == "colour map" );

			// Read after the pop, so the upload is the one step that ran under the host's settings
			// and a difference points to it.
			const VorcelImage::ImagePrimitivePtr hosted = texture->imagePrimitive();
			ASSERT_EQ( channelNames( *hosted ), channelNames( *plain ) );
			for( const auto &c : plain->channels )
			{
				EXPECT_EQ( values( hosted->channels[c.first].get() ), values( c.second.get() ) ) << c.first;
			}
		}
	}
}

TEST_F( TextureTest, ReadBacksIgnoreTheHostsPackInversion )
{
	// Mesa's GL_PACK_INVERT_MESA turns every read upside down; a read-back keeps its top row first.
	ASSERT_TRUE( GLEW_MESA_pack_invert ) << "this Mesa offers GL_MESA_pack_invert";
	const std::vector<std::pair<const char *, std::function<TexturePtr ()>>> textures = {
		{ "rgba", [] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), channel( "A" ).get() ) ); } },
		{ "render target", [] {
			TexturePtr t = new ColorTexture( g_width, g_height );
			fillTarget( *t, { g_rgba.at( "R" ), g_rgba.at( "G" ), g_rgba.at( "B" ), g_rgba.at( "A" ) }, GL_RGBA, GL_FLOAT );
			return t;
		} },
		{ "alpha", [] { return TexturePtr( new AlphaTexture( g_width, g_height, channel( "A" ).get(), false ) ); } },
		{ "luminance and alpha", [] { return TexturePtr( new LuminanceTexture( g_width, g_height, channel( "R" ).get(), channel( "A" ).get(), false ) ); } },
	};
	for( const auto &t : textures )
	{
		SCOPED_TRACE( t.first );
		TexturePtr texture = t.second();
		const VorcelImage::ImagePrimitivePtr plain = texture->imagePrimitive();
		// Set after the plain read. If the next read obeyed it, image rows 0 and 2 would change
		// places and the comparison below would fail.
		glPixelStorei( GL_PACK_INVERT_MESA, GL_TRUE );
		const VorcelImage::ImagePrimitivePtr inverted = texture->imagePrimitive();
		GLint invert = 0;
		// Queried before the reset, to see that the read-back left the host's setting on.
		glGetIntegerv( GL_PACK_INVERT_MESA, &invert );
		glPixelStorei( GL_PACK_INVERT_MESA, GL_FALSE );
		EXPECT_EQ( invert, GL_TRUE );
		for( const auto &c : plain->channels )
		{
			EXPECT_EQ( values( inverted->channels[c.first].get() ), values( c.second.get() ) ) << c.first;
		}
	}
}

TEST_F( TextureTest, FloatChannelsAreStoredAsGLWouldConvertThem )
{
	// Float colour channels are converted to 16 bits before GL sees them: the stored values must be
	// the ones GL makes of the same floats, at the ends, outside them, for NaN and infinities, and
	// halfway between two steps (where rounding to nearest decides). Rows of a width that is not a
	// multiple of four end in pixels converted one at a time, and RGB is interleaved apart from RGBA.
	std::vector<float> awkward = {
		0.0f, 1.0f, -0.0f, -0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(),
		std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
		std::numeric_limits<float>::denorm_min(), 1.0f - std::numeric_limits<float>::epsilon(),
	};
	for( float step : { 0.0f, 1.0f, 2.0f, 3.0f, 12345.0f, 32767.0f, 65533.0f, 65534.0f } )
	{
		for( float offset : { 0.5f, 0.4999f, 0.5001f } )
		{
			// With step 0 the three values lie at, just below and just above the midpoint between
			// the stored values 0 and 1. Step 32767 with offset 0.5 is 32767.5 / 65535, exactly
			// 0.5.
			awkward.push_back( ( step + offset ) / 65535.0f );
		}
	}

	struct Case
	{
		unsigned width;
		bool alpha;
	};
	for( const Case &c : { Case{ 4, true }, Case{ 7, true }, Case{ 4, false }, Case{ 7, false } } )
	{
		SCOPED_TRACE( std::to_string( c.width ) + ( c.alpha ? " wide, RGBA" : " wide, RGB" ) );
		const unsigned width = c.width;
		// Rounds up so that the values fit: the 34 of them take 9 rows at width 4 (36 pixels) and
		// 5 rows at width 7 (35 pixels). The pixels left over start again from the first value.
		const unsigned height = unsigned( ( awkward.size() + width - 1 ) / width );
		const size_t numPixels = size_t( width ) * height;
		// Each channel holds the values in another order, so that a channel mixed up shows.
		std::vector<float> channelValues[4];
		for( unsigned k = 0; k < 4; ++k )
		{
			for( size_t i = 0; i < numPixels; ++i )
			{
				// Channel k begins 5 * k places further on, so the first pixel holds values 0, 5,
				// 10 and 15 of the list, with NaN in its second channel.
				channelValues[k].push_back( awkward[( i + 5 * k ) % awkward.size()] );
			}
		}
		Vorcel::FloatVectorDataPtr data[4];
		for( unsigned k = 0; k < 4; ++k )
		{
			data[k] = new Vorcel::FloatVectorData( channelValues[k] );
		}
		ColorTexturePtr texture = new ColorTexture( width, height, data[0].get(), data[1].get(), data[2].get(), c.alpha ? data[3].get() : nullptr );

		// The same floats given to GL itself as RGBA, in the same order of rows. (Mesa's own
		// conversion of GL_RGB floats does not round to nearest: 1 - epsilon becomes 65534.)
		const unsigned components = c.alpha ? 4 : 3;
		GLuint reference = 0;
		glGenTextures( 1, &reference );
		std::vector<GLushort> stored( numPixels * components );
		std::vector<GLushort> expected( numPixels * components );
		{
			// The vectors are tightly packed. At width 7 an RGB row of 16-bit values takes 42
			// bytes, so the reads below need a pack alignment of 1 or 2; GL's default of 4 would
			// make each row 44 bytes long.
			RawTransferState plain;
			GLint previous = 0;
			// The reference is a bare GL name and not a Texture, so its binding is saved and
			// restored by hand.
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &previous );
			std::vector<float> pixels;
			for( unsigned y = 0; y < height; ++y )
			{
				for( unsigned x = 0; x < width; ++x )
				{
					for( unsigned k = 0; k < 4; ++k )
					{
						pixels.push_back( channelValues[k][( height - 1 - y ) * width + x] );
					}
				}
			}
			const GLenum format = c.alpha ? GL_RGBA : GL_RGB;
			glBindTexture( GL_TEXTURE_2D, reference );
			// The reference has four components even for RGB; reading it as GL_RGB drops the
			// alpha.
			glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA16, width, height, 0, GL_RGBA, GL_FLOAT, pixels.data() );
			// Unsigned shorts read from 16-bit storage are the stored integers themselves, so the
			// two vectors can be compared for equality even where the input was NaN.
			glGetTexImage( GL_TEXTURE_2D, 0, format, GL_UNSIGNED_SHORT, expected.data() );
			glBindTexture( GL_TEXTURE_2D, previous );
			Texture::ScopedBinding binding( *texture );
			glGetTexImage( GL_TEXTURE_2D, 0, format, GL_UNSIGNED_SHORT, stored.data() );
		}
		glDeleteTextures( 1, &reference );
		EXPECT_EQ( stored, expected );
	}
}

TEST_F( TextureTest, SixteenBitColourReadsBackAsGLConvertsIt )
{
	// Every 16-bit value once in each channel, read back as floats: they must be the floats GL
	// itself makes of them. A width that is not a multiple of four ends each row in pixels converted
	// one at a time; RGB is read with a fourth component that is dropped.
	const unsigned width = 257;
	const unsigned height = 256;
	std::vector<GLushort> all( size_t( width ) * height * 4 );
	for( size_t i = 0; i < size_t( width ) * height; ++i )
	{
		for( size_t k = 0; k < 4; ++k )
		{
			// 257 * 256 = 65792 pixels are more than the 65536 possible values, so the mask wraps
			// and each channel still meets each value. The first pixel holds 0, 9973, 19946 and
			// 29919, which tells the channels apart.
			all[i * 4 + k] = GLushort( ( i + k * 9973 ) & 0xffff );
		}
	}
	const std::vector<float> zeros( size_t( width ) * height, 0.0f );
	Vorcel::FloatVectorDataPtr zero = new Vorcel::FloatVectorData( zeros );
	for( bool alpha : { true, false } )
	{
		SCOPED_TRACE( alpha ? "RGBA" : "RGB" );
		// The zeros serve to give the texture its size, format and 16-bit storage; the values
		// under test replace them below.
		ColorTexturePtr texture = new ColorTexture( width, height, zero.get(), zero.get(), zero.get(), alpha ? zero.get() : nullptr );
		std::vector<float> expected( all.size() );
		{
			RawTransferState plain;
			Texture::ScopedBinding binding( *texture );
			// For the RGB texture GL discards the fourth component here. The reference read
			// supplies an alpha of its own, which the loop below does not compare.
			glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_SHORT, all.data() );
			glGetTexImage( GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, expected.data() );
		}

		const VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
		const char *names[4] = { "R", "G", "B", "A" };
		ASSERT_EQ( image->channels.size(), alpha ? 4u : 3u );
		for( unsigned k = 0; k < ( alpha ? 4u : 3u ); ++k )
		{
			// A null result would mean that the channel is absent or holds something other than
			// float data, and the next line dereferences it.
			ASSERT_TRUE( image->getChannel<float>( names[k] ) ) << names[k];
			const std::vector<float> &channel = image->getChannel<float>( names[k] )->readable();
			ASSERT_EQ( channel.size(), size_t( width ) * height );
			size_t wrong = 0;
			for( unsigned y = 0; y < height; ++y )
			{
				for( unsigned x = 0; x < width; ++x )
				{
					// The image's rows run top down, GL's bottom up.
					const float e = expected[( size_t( height - 1 - y ) * width + x ) * 4 + k];
					// Compares bits and not values, so even a difference in the last bit counts.
					wrong += std::memcmp( &channel[size_t( y ) * width + x], &e, sizeof( float ) ) != 0;
				}
			}
			EXPECT_EQ( wrong, 0u ) << names[k];
		}
	}
}

TEST_F( TextureTest, ChannelsThatNobodyCountsAreLeftToTheirOwner )
{
	// Data on the stack has a count of 0: a counted reference taken and dropped by a constructor
	// would delete it.
	Vorcel::FloatVectorData luminance( g_rgba.at( "R" ) );
	Vorcel::FloatVectorData alpha( g_rgba.at( "A" ) );
	// The three constructors get plain addresses of objects that leave scope with the test, and
	// alpha is passed to each of them in turn.
	LuminanceTexturePtr texture = new LuminanceTexture( g_width, g_height, &luminance, &alpha, false );
	AlphaTexturePtr alphaTexture = new AlphaTexture( g_width, g_height, &alpha, false );
	ColorTexturePtr colorTexture = new ColorTexture( g_width, g_height, &luminance, &luminance, &luminance, &alpha );
	// A count above 0 would mean that a texture still holds a reference to data whose lifetime it
	// does not control.
	EXPECT_EQ( luminance.refCount(), 0 );
	EXPECT_EQ( alpha.refCount(), 0 );
	expectValues( values( texture->imagePrimitive()->channels["A"].get() ), g_rgba.at( "A" ), g_eightBits, "A" );
}

//////////////////////////////////////////////////////////////////////////
// Read-backs through a frame buffer
//////////////////////////////////////////////////////////////////////////

namespace
{

/// A frame buffer of the host's own, bound for drawing and reading, that reads and draws its second
/// colour attachment with read clamping on, as a host drawing off-screen may leave things. Everything
/// is unbound and deleted at the end.
class HostFrameBuffer
{

	public :

		HostFrameBuffer()
			:	m_texture( 0 ), m_frameBuffer( 0 ), m_previousClamp( 0 )
		{
			glGetIntegerv( GL_CLAMP_READ_COLOR, &m_previousClamp );
			// Making the attachment binds a texture for a moment. The earlier binding is put back,
			// so the frame-buffer, buffer and clamp settings are what the host is seen to change.
			GLint previousTexture = 0;
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &previousTexture );
			glGenTextures( 1, &m_texture );
			glBindTexture( GL_TEXTURE_2D, m_texture );
			glTexImage2D( GL_TEXTURE_2D, 0, GL_RGBA8, g_width, g_height, 0, GL_RGBA, GL_FLOAT, nullptr );
			glBindTexture( GL_TEXTURE_2D, previousTexture );

			glGenFramebuffers( 1, &m_frameBuffer );
			glBindFramebuffer( GL_FRAMEBUFFER, m_frameBuffer );
			// Attachment 0 stays empty on purpose, so code that assumes the host reads or draws
			// there gets no usable image.
			glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, m_texture, 0 );
			// Read and draw buffers belong to the frame buffer that is bound, so both have to be
			// set after the bind.
			glReadBuffer( GL_COLOR_ATTACHMENT1 );
			// Comes before the push below because GL_COLOR_BUFFER_BIT saves the draw buffer too:
			// set inside the pair, it would be undone by the pop.
			glDrawBuffer( GL_COLOR_ATTACHMENT1 );
			glClampColor( GL_CLAMP_READ_COLOR, GL_TRUE );
			// Something other than any texture's values, for a read that landed here to show.
			glPushAttrib( GL_COLOR_BUFFER_BIT );
			glClearColor( 1.0f, 0.0f, 1.0f, 0.0f );
			glClear( GL_COLOR_BUFFER_BIT );
			glPopAttrib();
		}

		~HostFrameBuffer()
		{
			glClampColor( GL_CLAMP_READ_COLOR, m_previousClamp );
			// Frame buffer 0 is bound here and not a saved one, so an object of this class belongs
			// where 0 was bound before.
			glBindFramebuffer( GL_FRAMEBUFFER, 0 );
			glDeleteFramebuffers( 1, &m_frameBuffer );
			glDeleteTextures( 1, &m_texture );
		}

		// A copy would delete the same GL names a second time.
		HostFrameBuffer( const HostFrameBuffer & ) = delete;
		HostFrameBuffer &operator=( const HostFrameBuffer & ) = delete;

		/// Both bindings, the read and draw buffers and the clamping are as set.
		void expectIntact() const
		{
			GLint value = 0;
			// Read and draw bindings can be changed one at a time, so both are queried. They come
			// before the buffer queries, which answer for whichever frame buffer is bound at that
			// moment.
			glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &value );
			EXPECT_EQ( GLuint( value ), m_frameBuffer );
			glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &value );
			EXPECT_EQ( GLuint( value ), m_frameBuffer );
			glGetIntegerv( GL_READ_BUFFER, &value );
			EXPECT_EQ( value, GL_COLOR_ATTACHMENT1 );
			glGetIntegerv( GL_DRAW_BUFFER, &value );
			EXPECT_EQ( value, GL_COLOR_ATTACHMENT1 );
			glGetIntegerv( GL_CLAMP_READ_COLOR, &value );
			EXPECT_EQ( value, GL_TRUE );
		}

	private :

		GLuint m_texture;
		GLuint m_frameBuffer;
		GLint m_previousClamp;

};

} // namespace

TEST_F( TextureTest, TheRenderTargetReadsBackAcrossStripsAsGLHoldsIt )
{
	// An 8-bit target large enough that its read-back goes through a frame buffer in several
	// strips, the last one short: every value must be GL's own, in the image row that GL's row
	// becomes.
	const unsigned width = 300;
	const unsigned height = 301;
	std::vector<float> pixels;
	for( size_t i = 0; i < size_t( width ) * height * 4; ++i )
	{
		// A row has 300 * 4 = 1200 components, so i / 1200 is its number. With that term each row
		// starts 37 * 1200 + 1, or 113 modulo 256, beyond the last and the pattern repeats after
		// 256 rows; without it, after 16. Dividing by 255 lands on exact 8-bit steps.
		pixels.push_back( float( ( i * 37 + i / 1200 ) % 256 ) / 255.0f );
	}
	ColorTexturePtr texture = new ColorTexture( width, height );
	{
		RawTransferState plain;
		Texture::ScopedBinding binding( *texture );
		glTexSubImage2D( GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data() );
	}

	// The raw level is the reference, not `pixels`, so the test judges the read-back alone and not
	// how GL rounded the upload.
	const std::vector<double> raw = rawLevel( *texture, GL_RGBA, GL_FLOAT, 4 );
	const VorcelImage::ImagePrimitivePtr image = texture->imagePrimitive();
	expectWindows( *image, width, height );
	const char *names[4] = { "R", "G", "B", "A" };
	for( unsigned k = 0; k < 4; ++k )
	{
		const std::vector<double> channel = values( image->channels[names[k]].get() );
		ASSERT_EQ( channel.size(), size_t( width ) * height ) << names[k];
		size_t wrong = 0;
		for( unsigned y = 0; y < height; ++y )
		{
			for( unsigned x = 0; x < width; ++x )
			{
				wrong += channel[size_t( y ) * width + x] != raw[( size_t( height - 1 - y ) * width + x ) * 4 + k];
			}
		}
		EXPECT_EQ( wrong, 0u ) << names[k];
	}
}

TEST_F( TextureTest, ReadBacksThroughAFrameBufferLeaveTheHostsFrameBufferAsItWas )
{
	// The colour kinds read through a frame buffer of their own: under a host's frame buffer, read
	// buffer and read clamping they must still read the texture, and give all of them back.
	const std::vector<std::pair<const char *, std::function<TexturePtr ()>>> textures = {
		{ "render target", [] {
			TexturePtr t = new ColorTexture( g_width, g_height );
			fillTarget( *t, { g_rgba.at( "R" ), g_rgba.at( "G" ), g_rgba.at( "B" ), g_rgba.at( "A" ) }, GL_RGBA, GL_FLOAT );
			return t;
		} },
		{ "rgb", [] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), nullptr ) ); } },
		{ "rgba", [] { return TexturePtr( new ColorTexture( g_width, g_height, channel( "R" ).get(), channel( "G" ).get(), channel( "B" ).get(), channel( "A" ).get() ) ); } },
	};
	for( const auto &t : textures )
	{
		SCOPED_TRACE( t.first );
		TexturePtr texture = t.second();
		// Read with no host frame buffer bound, to serve as the reference.
		const VorcelImage::ImagePrimitivePtr plain = texture->imagePrimitive();
		VorcelImage::ImagePrimitivePtr hosted;
		{
			// The host lives for one read and its check. It has to be gone before the comparison,
			// whose ASSERT may leave the test, and before the next texture is made and read
			// plainly.
			HostFrameBuffer host;
			hosted = texture->imagePrimitive();
			host.expectIntact();
		}
		ASSERT_EQ( channelNames( *hosted ), channelNames( *plain ) );
		for( const auto &c : plain->channels )
		{
			EXPECT_EQ( values( hosted->channels[c.first].get() ), values( c.second.get() ) ) << c.first;
		}
	}
}
