/*
 * Checks how an image ties its channels to its data window: the window fixes the pixel count, and
 * a channel is valid only if it holds that many elements of a supported type. Tables of cases
 * cover the size and the validity check first, since lookup and creation of channels depend on
 * both. The later tests cover copying, comparison, hashing, memory use and type registration.
 * Channels go in either straight through the public map, which accepts bad entries, or through
 * createChannel.
 */
#include "VorcelImage/ImagePrimitive.h"

#include "gtest/gtest.h"

#include <climits>
#include <functional>
#include <limits>

using namespace Vorcel;
using namespace VorcelImage;

namespace
{

// Both corners are inclusive, so this is 5 - 2 + 1 = 4 by 3 - 1 + 1 = 3, or 12 pixels. It starts
// away from the origin, so a size taken from max alone would show.
const Imath::Box2i g_window4x3( Imath::V2i( 2, 1 ), Imath::V2i( 5, 3 ) );

// Returns the base pointer so that vectors of different element types can sit in one table or
// channel map.
template<class T>
DataPtr vectorData( size_t size, T value = T( 0 ) )
{
	return new TypedData<std::vector<T>>( std::vector<T>( size, value ) );
}

} // namespace

TEST( ImagePrimitiveTest, ChannelSizeIsTheDataWindowsPixelCountAndZeroWhenEmpty )
{
	struct Case
	{
		Imath::Box2i dataWindow;
		size_t size;
	};
	// Bounds are inclusive: -3 to 0 by -2 to 1 is 4 x 4 = 16, and a box whose corners coincide is
	// one pixel, not none. In the last case each side is 2^32, whose product 2^64 would wrap a 64
	// bit size_t round to 0 and pass for an empty window.
	const Case cases[] = {
		{ g_window4x3, 12 },
		{ Imath::Box2i( Imath::V2i( -3, -2 ), Imath::V2i( 0, 1 ) ), 16 },
		{ Imath::Box2i( Imath::V2i( 7, 7 ), Imath::V2i( 7, 7 ) ), 1 },
		{ Imath::Box2i(), 0 },
		// Inverted in one axis only: (max - min + 1) multiplied out would be negative.
		{ Imath::Box2i( Imath::V2i( 0, 0 ), Imath::V2i( -5, 3 ) ), 0 },
		{ Imath::Box2i( Imath::V2i( 0, 10 ), Imath::V2i( 3, 0 ) ), 0 },
		// Wider than an int counts.
		{ Imath::Box2i( Imath::V2i( INT_MIN, 0 ), Imath::V2i( INT_MAX, 0 ) ), size_t( 1 ) << 32 },
		// More pixels than any size: saturated, so no channel can ever claim to fit.
		{ Imath::Box2i( Imath::V2i( INT_MIN ), Imath::V2i( INT_MAX ) ), std::numeric_limits<size_t>::max() },
	};

	for( const auto &c : cases )
	{
		ImagePrimitivePtr image = new ImagePrimitive( c.dataWindow, g_window4x3 );
		EXPECT_EQ( image->channelSize(), c.size ) << c.dataWindow.min << " " << c.dataWindow.max;
	}
}

TEST( ImagePrimitiveTest, ChannelValidChecksPresenceSizeAndType )
{
	struct Case
	{
		const char *description;
		Imath::Box2i dataWindow;
		DataPtr data; // entered as "R" unless absent
		// Tells a missing channel from an entry that holds null; the data is null in both cases,
		// but the reasons differ.
		bool present;
		bool valid;
		const char *reason;
	};
	const Imath::Box2i empty;
	// The two wrong lengths sit one either side of 12, so the match must be exact. With an empty
	// window the only valid channel is an empty one.
	const Case cases[] = {
		{ "missing", g_window4x3, nullptr, false, false, "Channel \"R\" does not exist." },
		{ "null entry", g_window4x3, nullptr, true, false, "Channel \"R\" : No data." },
		{ "float", g_window4x3, vectorData<float>( 12 ), true, true, "" },
		{ "half", g_window4x3, vectorData<Imath::half>( 12 ), true, true, "" },
		{ "unsigned int", g_window4x3, vectorData<unsigned int>( 12 ), true, true, "" },
		{ "too short", g_window4x3, vectorData<float>( 11 ), true, false, "Channel \"R\" : Holds 11 elements where the data window has 12 pixels." },
		{ "too long", g_window4x3, vectorData<unsigned int>( 13 ), true, false, "Channel \"R\" : Holds 13 elements where the data window has 12 pixels." },
		{ "double", g_window4x3, vectorData<double>( 12 ), true, false, "Channel \"R\" : Unsupported data type \"DoubleVectorData\"." },
		{ "not a vector", g_window4x3, new FloatData( 1.0f ), true, false, "Channel \"R\" : Unsupported data type \"FloatData\"." },
		{ "empty window, empty data", empty, vectorData<float>( 0 ), true, true, "" },
		{ "empty window, one value", empty, vectorData<float>( 1 ), true, false, "Channel \"R\" : Holds 1 elements where the data window has 0 pixels." },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ImagePrimitivePtr image = new ImagePrimitive( c.dataWindow, g_window4x3 );
		if( c.present )
		{
			image->channels["R"] = c.data;
		}

		// Fresh for each case, because valid channels are expected to leave it empty and an old
		// reason would otherwise linger.
		std::string reason;
		EXPECT_EQ( image->channelValid( "R", &reason ), c.valid );
		EXPECT_EQ( reason, c.reason );
		// The reason is optional, and leaving it out must not change the verdict.
		EXPECT_EQ( image->channelValid( "R" ), c.valid );
	}
}

TEST( ImagePrimitiveTest, ChannelValidForDataNeedsData )
{
	ImagePrimitivePtr image = new ImagePrimitive( g_window4x3, g_window4x3 );
	std::string reason;
	// The cast picks the overload that takes data instead of a name. With no name to report, the
	// reason lacks the "Channel ..." prefix.
	EXPECT_FALSE( image->channelValid( (const Data *)nullptr, &reason ) );
	EXPECT_EQ( reason, "No data." );

	DataPtr data = vectorData<float>( 12 );
	EXPECT_TRUE( image->channelValid( data.get() ) );
}

TEST( ImagePrimitiveTest, GetChannelGivesOnlyValidChannelsOfTheAskedType )
{
	ImagePrimitivePtr image = new ImagePrimitive( g_window4x3, g_window4x3 );
	DataPtr r = vectorData<float>( 12, 0.5f );
	DataPtr h = vectorData<Imath::half>( 12 );
	image->channels["R"] = r;
	image->channels["H"] = h;
	image->channels["short"] = vectorData<float>( 3 );
	image->channels["double"] = vectorData<double>( 12 );

	// The pointers are compared, so the caller must get the stored data itself and not a copy.
	EXPECT_EQ( image->getChannel<float>( "R" ), r.get() );
	EXPECT_EQ( image->getChannel<Imath::half>( "H" ), h.get() );
	// A valid half channel asked for as float gives null; nothing is converted.
	EXPECT_EQ( image->getChannel<float>( "H" ), nullptr );
	EXPECT_EQ( image->getChannel<float>( "short" ), nullptr );
	// The asked type matches the stored one here, but double is not a supported channel type, so
	// validity decides.
	EXPECT_EQ( image->getChannel<double>( "double" ), nullptr );
	EXPECT_EQ( image->getChannel<float>( "missing" ), nullptr );

	ConstImagePrimitivePtr constImage = image;
	EXPECT_EQ( constImage->getChannel<float>( "R" ), r.get() );
}

TEST( ImagePrimitiveTest, CreateChannelEntersZerosOfTheWindowsSizeUnlessTheNameIsTaken )
{
	ImagePrimitivePtr image = new ImagePrimitive( g_window4x3, g_window4x3 );

	FloatVectorDataPtr created = image->createChannel<float>( "G" );
	EXPECT_EQ( created->readable(), std::vector<float>( 12, 0.0f ) );
	EXPECT_EQ( image->channels["G"], created );
	EXPECT_EQ( image->getChannel<float>( "G" ), created.get() );

	// An existing entry stays, even an invalid one; the caller still gets fresh data.
	DataPtr existing = vectorData<Imath::half>( 5 );
	// Wrong in both type and length for the call that follows, so replacing or resizing it would
	// be noticed.
	image->channels["B"] = existing;
	FloatVectorDataPtr other = image->createChannel<float>( "B" );
	EXPECT_EQ( image->channels["B"], existing );
	// These 12 floats belong to the caller alone; the image does not hold them.
	EXPECT_EQ( other->readable().size(), 12u );

	UIntVectorDataPtr ids = image->createChannel<unsigned int>( "id" );
	EXPECT_TRUE( image->channelValid( "id" ) );
	EXPECT_EQ( ids->readable().size(), 12u );
}

TEST( ImagePrimitiveTest, CreateChannelInAnInvertedWindowIsEmpty )
{
	// (max - min + 1) in each axis would be (-4) x (4): nothing may be allocated.
	ImagePrimitivePtr image = new ImagePrimitive( Imath::Box2i( Imath::V2i( 0, 0 ), Imath::V2i( -5, 3 ) ), g_window4x3 );
	FloatVectorDataPtr y = image->createChannel<float>( "Y" );
	EXPECT_TRUE( y->readable().empty() );
	// The window counts as 0 pixels, so an empty vector is exactly the right size.
	EXPECT_TRUE( image->channelValid( "Y" ) );
}

TEST( ImagePrimitiveTest, CopiesAreDeepAndCompareAndHashByContent )
{
	ImagePrimitivePtr image = new ImagePrimitive( g_window4x3, Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 7, 5 ) ) );
	// A value other than zero, so that a copy which merely made new zeroed channels would not
	// compare equal.
	image->createChannel<float>( "R" )->writable()[3] = 0.25f;
	image->createChannel<Imath::half>( "A" );

	ImagePrimitivePtr copy = runTimeCast<ImagePrimitive>( image->copy() );
	ASSERT_TRUE( copy );
	EXPECT_EQ( *copy, *image );
	EXPECT_EQ( copy->hash(), image->hash() );
	EXPECT_EQ( copy->getDataWindow(), image->getDataWindow() );
	EXPECT_EQ( copy->getDisplayWindow(), image->getDisplayWindow() );
	// Compares the pointers, not the contents: equal images must still hold separate data, or
	// writing to one would alter the other.
	EXPECT_NE( copy->channels["R"], image->channels["R"] );

	// Each kind of change tells the images apart, and leaves the original alone.
	struct Change
	{
		const char *description;
		std::function<void ( ImagePrimitive * )> apply;
	};
	// Each entry alters one thing only. Renaming moves the same data from "R" to "G", so just the
	// name differs, and the new data window is again 4 x 3, so just its position differs and the
	// channels stay valid.
	const Change changes[] = {
		{ "a value", []( ImagePrimitive *i ) { i->getChannel<float>( "R" )->writable()[3] = 0.5f; } },
		{ "a name", []( ImagePrimitive *i ) { i->channels["G"] = i->channels["R"]; i->channels.erase( "R" ); } },
		{ "an extra channel", []( ImagePrimitive *i ) { i->createChannel<float>( "Z" ); } },
		{ "a null channel", []( ImagePrimitive *i ) { i->channels["Z"] = nullptr; } },
		{ "the data window", []( ImagePrimitive *i ) { i->setDataWindow( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 3, 2 ) ) ); } },
		{ "the display window", []( ImagePrimitive *i ) { i->setDisplayWindow( g_window4x3 ); } },
	};
	// Taken before any change, so that an edit reaching the original through shared data shows up
	// as a different hash below.
	const MurmurHash originalHash = image->hash();
	for( const auto &change : changes )
	{
		SCOPED_TRACE( change.description );
		// A new copy for each change, so that changes don't add up and hide one that goes
		// unnoticed.
		ImagePrimitivePtr changed = runTimeCast<ImagePrimitive>( image->copy() );
		change.apply( changed.get() );
		EXPECT_NE( *changed, *image );
		EXPECT_NE( changed->hash(), originalHash );
		EXPECT_EQ( image->hash(), originalHash );
	}
}

TEST( ImagePrimitiveTest, MemoryUsageCountsTheChannels )
{
	ImagePrimitivePtr image = new ImagePrimitive( g_window4x3, g_window4x3 );
	const size_t bare = image->memoryUsage();
	image->createChannel<float>( "R" );
	// Only a lower bound, since the container and the data object may add some overhead of their
	// own.
	EXPECT_GE( image->memoryUsage(), bare + 12 * sizeof( float ) );

	// 0 to 99 inclusive in both axes is 100 x 100 = 10000 pixels.
	ImagePrimitivePtr large = new ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 99 ) ), g_window4x3 );
	large->createChannel<float>( "R" );
	EXPECT_GE( large->memoryUsage(), bare + 10000 * sizeof( float ) );
}

TEST( ImagePrimitiveTest, IsRegisteredAsAnObjectAtLoad )
{
	// No image is made in this test, so both lookups rely on registration that has already
	// happened.
	EXPECT_TRUE( RunTimeTyped::inheritsFrom( ImagePrimitiveTypeId, ObjectTypeId ) );
	EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( "ImagePrimitive" ), ImagePrimitiveTypeId );
}
