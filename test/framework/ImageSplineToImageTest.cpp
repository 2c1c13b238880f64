/*
 * Runs SplineToImage on float and colour splines and compares each pixel with the spline evaluated
 * directly. The helpers build a spline over a known range and pass it through the op's parameters,
 * as a caller would. Further tests cover a single row, where the spacing between rows is
 * undefined, the default resolution, and operands that must throw.
 */
#include "VorcelImage/ImagePrimitive.h"
#include "VorcelImage/SplineToImage.h"

#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <functional>

using namespace Vorcel;
using namespace VorcelImage;

namespace
{

// The range starts away from 0 so that sampling a fixed 0 to 1 would show.
const float g_start = 2.0f;
const float g_end = 4.0f;

template<class Y>
Spline<float, Y> spline( const Y &a, const Y &b, const Y &c )
{
	// Catmull-Rom through repeated end points: covers g_start to g_end, through c at 3.
	Spline<float, Y> result( CubicBasisf::catmullRom() );
	// Each run of four points makes one segment between its middle two, so these five give two
	// segments, 2 to 3 and 3 to 4.
	result.points = { { g_start, a }, { g_start, a }, { 3.0f, c }, { g_end, b }, { g_end, b } };
	return result;
}

// Takes any object, so that tests can also pass data that is not a supported spline. The result is
// null if the op returns something other than an image.
ImagePrimitivePtr operate( ObjectPtr splineData, const Imath::V2i &resolution )
{
	SplineToImagePtr op = new SplineToImage;
	op->splineParameter()->setValue( splineData );
	op->resolutionParameter()->setTypedValue( resolution );
	return runTimeCast<ImagePrimitive>( op->operate() );
}

} // namespace

TEST( ImageSplineToImageTest, SplinesAreSampledDownTheImageOneValuePerRow )
{
	struct Case
	{
		const char *description;
		ObjectPtr spline;
		// In the order the channel map yields them, which is by name and not by colour component.
		std::vector<std::string> channels;
		// The value of channel `c` at `x` along the spline.
		std::function<float ( size_t c, float x )> value;
	};
	// The splines must outlive the table, whose functions capture them by reference.
	const Splineff f = spline( 0.0f, 1.0f, 0.25f );
	const SplinefColor3f c3 = spline( Imath::Color3f( 0, 0.5, 1 ), Imath::Color3f( 1, 0.5, 0 ), Imath::Color3f( 0.2, 0.9, 0.4 ) );
	const SplinefColor4f c4 = spline( Imath::Color4f( 0, 0.5, 1, 0 ), Imath::Color4f( 1, 0.5, 0, 1 ), Imath::Color4f( 0.2, 0.9, 0.4, 0.3 ) );
	// Names sort in reverse of the component order, hence the flipped index: for Color4f, c = 0 is
	// "A", component 3, and c = 3 is "R", component 0.
	const Case cases[] = {
		{ "float", new SplineffData( f ), { "Y" }, [&]( size_t, float x ) { return f( x ); } },
		{ "Color3f", new SplinefColor3fData( c3 ), { "B", "G", "R" }, [&]( size_t c, float x ) { return c3( x )[2-c]; } },
		{ "Color4f", new SplinefColor4fData( c4 ), { "A", "B", "G", "R" }, [&]( size_t c, float x ) { return c4( x )[3-c]; } },
	};

	// Width and height differ, so swapped axes would show. Nine rows make eight steps of (4 - 2) /
	// 8 = 0.25 along the spline.
	const Imath::V2i resolution( 3, 9 );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ImagePrimitivePtr image = operate( c.spline, resolution );
		ASSERT_TRUE( image );
		const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( 2, 8 ) );
		EXPECT_EQ( image->getDataWindow(), window );
		EXPECT_EQ( image->getDisplayWindow(), window );

		std::vector<std::string> names;
		for( const auto &channel : image->channels )
		{
			names.push_back( channel.first );
		}
		ASSERT_EQ( names, c.channels );

		for( size_t n = 0; n < names.size(); ++n )
		{
			const FloatVectorData *channel = image->getChannel<float>( names[n] );
			ASSERT_TRUE( channel ) << names[n];
			const std::vector<float> &values = channel->readable();
			// Row 0 samples 2.0, row 4 samples 3.0 and row 8 samples 4.0; within a row each column
			// must repeat the same value.
			for( int y = 0; y < resolution.y; ++y )
			{
				// The top row at the start, the bottom row at the end.
				const float x = g_start + ( g_end - g_start ) * y / ( resolution.y - 1 );
				for( int px = 0; px < resolution.x; ++px )
				{
					EXPECT_FLOAT_EQ( values[y * resolution.x + px], c.value( n, x ) ) << names[n] << " " << px << " " << y;
				}
			}
		}
	}

	// The ends as given, so a half-row offset in the sampling shows too.
	ImagePrimitivePtr image = operate( new SplineffData( f ), resolution );
	// The reference points into data owned by the image, so the image has to stay in scope while
	// it is used.
	const std::vector<float> &y = image->getChannel<float>( "Y" )->readable();
	EXPECT_NEAR( y.front(), 0.0f, 1e-6f );
	// Row 4 of 9 lies at x = 3, where the spline passes through its middle point, 0.25.
	EXPECT_NEAR( y[4 * resolution.x], 0.25f, 1e-6f );
	EXPECT_NEAR( y.back(), 1.0f, 1e-6f );
}

TEST( ImageSplineToImageTest, ASingleRowHoldsTheStartOfTheRange )
{
	// With one row, dividing by height - 1 would divide by zero, so the expected value is given
	// outright: the start value in all four columns.
	ImagePrimitivePtr image = operate( new SplineffData( spline( 0.5f, 1.0f, 0.75f ) ), Imath::V2i( 4, 1 ) );
	EXPECT_EQ( image->getChannel<float>( "Y" )->readable(), std::vector<float>( 4, 0.5f ) );
}

TEST( ImageSplineToImageTest, DefaultsToEightBy512 )
{
	SplineToImagePtr op = new SplineToImage;
	EXPECT_EQ( op->resolutionParameter()->getTypedValue(), Imath::V2i( 8, 512 ) );
	// Lookup by name must give the very object the accessor returns, so that setting either one
	// reaches the op.
	EXPECT_EQ( op->parameters()->parameter<Parameter>( "spline" ), op->splineParameter() );
	EXPECT_EQ( op->parameters()->parameter<Parameter>( "resolution" ), op->resolutionParameter() );
}

TEST( ImageSplineToImageTest, BadOperandsThrow )
{
	struct Case
	{
		const char *description;
		ObjectPtr spline;
		Imath::V2i resolution;
		// The resolution cases check the exact text; for the unsupported types only the kind of
		// exception matters.
		const char *message; // null: any Vorcel::Exception
	};
	ObjectPtr f = new SplineffData( spline( 0.0f, 1.0f, 0.5f ) );
	const Case cases[] = {
		{ "no width", f, Imath::V2i( 0, 4 ), "SplineToImage : resolution must be at least 1 x 1, not 0 x 4." },
		{ "negative height", f, Imath::V2i( 2, -1 ), "SplineToImage : resolution must be at least 1 x 1, not 2 x -1." },
		{ "not a spline", new FloatVectorData, Imath::V2i( 2, 2 ), nullptr },
		{ "a double spline", new SplineddData, Imath::V2i( 2, 2 ), nullptr },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		try
		{
			operate( c.spline, c.resolution );
			// Reached only when the op accepted the bad operand; the loop still goes on to the
			// next case.
			ADD_FAILURE() << "no exception";
		}
		catch( const Exception &e )
		{
			if( c.message )
			{
				EXPECT_EQ( std::string( e.what() ), c.message );
			}
		}
	}
}
