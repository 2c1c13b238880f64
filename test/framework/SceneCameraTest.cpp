/*
 * Checks the projection, resolution, frustum and clipping planes that a Camera derives from a
 * CompoundData of named parameters. Two tests are driven by tables and build one camera per row:
 * one reads the getters back, the other expects the constructor to throw with an exact message.
 * Since values are judged at construction, the last test shows that the camera keeps its own copy:
 * changing the caller's compound afterwards alters neither the getters nor the hash. The helpers
 * turn a row's map into a compound and compare frusta within a tolerance.
 */
#include "VorcelScene/Camera.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cmath>
#include <string>

using namespace Vorcel;
using namespace VorcelScene;

namespace
{

CompoundDataPtr parameters( const CompoundDataMap &members )
{
	return new CompoundData( members );
}

// Compares the corners with a tolerance, because a perspective frustum goes through a tangent in
// single precision and exact equality would depend on the last bit.
void expectBoxNear( const Imath::Box2f &a, const Imath::Box2f &b )
{
	EXPECT_NEAR( a.min.x, b.min.x, 1e-6 );
	EXPECT_NEAR( a.min.y, b.min.y, 1e-6 );
	EXPECT_NEAR( a.max.x, b.max.x, 1e-6 );
	EXPECT_NEAR( a.max.y, b.max.y, 1e-6 );
}

TEST( SceneCameraTest, NullAndEmptyParametersGiveTheDefaultCamera )
{
	// One camera gets no compound at all and the other an empty one; both must end up with the
	// same defaults.
	for( CameraPtr camera : { CameraPtr( new Camera ), CameraPtr( new Camera( new CompoundData ) ) } )
	{
		EXPECT_EQ( camera->getProjection(), "perspective" );
		EXPECT_EQ( camera->getResolution(), Imath::V2i( 640, 480 ) );
		// 90 degrees: the window at unit distance is the screen window itself, fitted to 4:3.
		expectBoxNear( camera->frustum(), Imath::Box2f( Imath::V2f( -4.0f / 3.0f, -1.0f ), Imath::V2f( 4.0f / 3.0f, 1.0f ) ) );
		EXPECT_EQ( camera->getClippingPlanes(), Imath::V2f( 0.01f, 100000.0f ) );
		// Defaults are supplied on reading and not written back, so a parameter that was never
		// given stays absent from the compound.
		EXPECT_TRUE( camera->parameters()->readable().empty() );
	}
}

TEST( SceneCameraTest, ParametersSetProjectionResolutionFrustumAndClipping )
{
	struct Case
	{
		const char *name;
		CompoundDataMap parameters;
		std::string projection;
		Imath::V2i resolution;
		Imath::Box2f frustum;
		Imath::V2f clippingPlanes;
	};

	// Half of the 60 degree field of view used below. A perspective window at distance 1 is the
	// screen window times tan( fov / 2 ), so `wide` shrinks to about +-1.155 by +-0.577; at the
	// default 90 degrees the factor is 1.
	const float tan30 = std::tan( float( M_PI ) / 6.0f );
	// Has the 2:1 shape that fitting gives for a 200 x 100 resolution, so the second row can
	// expect it without setting a screen window.
	const Imath::Box2f wide( Imath::V2f( -2, -1 ), Imath::V2f( 2, 1 ) );
	const Imath::V2f defaultClipping( 0.01f, 100000.0f );

	const Case cases[] = {
		{
			"a tall resolution fits the window to the narrow side",
			{ { "resolution", new V2iData( Imath::V2i( 100, 200 ) ) } },
			"perspective", Imath::V2i( 100, 200 ), Imath::Box2f( Imath::V2f( -1, -2 ), Imath::V2f( 1, 2 ) ), defaultClipping
		},
		{
			"the field of view scales the window at unit distance",
			{ { "projection:fov", new FloatData( 60.0f ) }, { "resolution", new V2iData( Imath::V2i( 200, 100 ) ) } },
			"perspective", Imath::V2i( 200, 100 ), Imath::Box2f( wide.min * tan30, wide.max * tan30 ), defaultClipping
		},
		{
			"an orthographic frustum is the screen window, whatever the field of view",
			{ { "projection", new StringData( "orthographic" ) }, { "projection:fov", new FloatData( 30.0f ) }, { "screenWindow", new Box2fData( wide ) } },
			"orthographic", Imath::V2i( 640, 480 ), wide, defaultClipping
		},
		{
			"a screen window given overrides the fitted one",
			{ { "screenWindow", new Box2fData( Imath::Box2f( Imath::V2f( 0, 0 ), Imath::V2f( 1, 3 ) ) ) }, { "clippingPlanes", new V2fData( Imath::V2f( 1, 10 ) ) } },
			"perspective", Imath::V2i( 640, 480 ), Imath::Box2f( Imath::V2f( 0, 0 ), Imath::V2f( 1, 3 ) ), Imath::V2f( 1, 10 )
		},
		{
			"another projection name is kept and read as perspective",
			{ { "projection", new StringData( "" ) }, { "projection:fov", new FloatData( 60.0f ) }, { "screenWindow", new Box2fData( wide ) } },
			"", Imath::V2i( 640, 480 ), Imath::Box2f( wide.min * tan30, wide.max * tan30 ), defaultClipping
		},
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		CameraPtr camera = new Camera( parameters( c.parameters ) );
		EXPECT_EQ( camera->getProjection(), c.projection );
		EXPECT_EQ( camera->getResolution(), c.resolution );
		expectBoxNear( camera->frustum(), c.frustum );
		EXPECT_EQ( camera->getClippingPlanes(), c.clippingPlanes );
	}
}

TEST( SceneCameraTest, BadParametersThrowSayingWhatIsWrong )
{
	struct Case
	{
		const char *name;
		// Held by the base type, so that a row can carry data of the wrong type or none at all.
		DataPtr value;
		const char *message;
	};

	// Each row breaks one parameter. NaN compares false with everything, so a check written as
	// near <= 0 would let it through; its row demands that it be refused as not positive. The
	// limits 0 and 180 degrees themselves lie outside the allowed range.
	const Case cases[] = {
		{ "clippingPlanes", new V2fData( Imath::V2f( 0, 10 ) ), "Camera parameter \"clippingPlanes\" must have a positive near distance, not 0." },
		{ "clippingPlanes", new V2fData( Imath::V2f( -1, 10 ) ), "Camera parameter \"clippingPlanes\" must have a positive near distance, not -1." },
		{ "clippingPlanes", new V2fData( Imath::V2f( 2, 2 ) ), "Camera parameter \"clippingPlanes\" must have a finite far distance beyond the near one, not 2 to 2." },
		{ "clippingPlanes", new V2fData( Imath::V2f( 2, 1 ) ), "Camera parameter \"clippingPlanes\" must have a finite far distance beyond the near one, not 2 to 1." },
		{ "clippingPlanes", new V2fData( Imath::V2f( NAN, 1 ) ), "Camera parameter \"clippingPlanes\" must have a positive near distance, not nan." },
		{ "resolution", new V2iData( Imath::V2i( 0, 480 ) ), "Camera parameter \"resolution\" must be positive, not 0 x 480." },
		{ "resolution", new V2iData( Imath::V2i( 640, -1 ) ), "Camera parameter \"resolution\" must be positive, not 640 x -1." },
		{ "projection:fov", new FloatData( 0.0f ), "Camera parameter \"projection:fov\" must lie between 0 and 180 degrees, not 0." },
		{ "projection:fov", new FloatData( 180.0f ), "Camera parameter \"projection:fov\" must lie between 0 and 180 degrees, not 180." },
		{ "screenWindow", new Box2fData( Imath::Box2f( Imath::V2f( 0, 0 ), Imath::V2f( 1, 0 ) ) ), "Camera parameter \"screenWindow\" must have finite corners and an area, not (0, 0) - (1, 0)." },
		{ "resolution", new V2fData( Imath::V2f( 640, 480 ) ), "Camera parameter \"resolution\" must be V2iData, not V2fData." },
		{ "projection", new IntData( 1 ), "Camera parameter \"projection\" must be StringData, not IntData." },
		{ "clippingPlanes", nullptr, "Camera parameter \"clippingPlanes\" must be V2fData, not null." },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.message );
		try
		{
			// The constructor does the checking, so no getter has to be called for the exception
			// to appear.
			Camera camera( parameters( { { c.name, c.value } } ) );
			ADD_FAILURE() << "no exception";
		}
		catch( const Exception &e )
		{
			EXPECT_EQ( std::string( e.what() ), c.message );
		}
	}
}

TEST( SceneCameraTest, ParametersAreCopiedSoLaterChangesReachNeitherCameraNorHash )
{
	CompoundDataPtr p = parameters( { { "resolution", new V2iData( Imath::V2i( 320, 240 ) ) } } );
	CameraPtr camera = new Camera( p );
	// Taken before the change below, so that a hash computed from the caller's data would differ
	// afterwards.
	const MurmurHash hash = camera->hash();

	// A change the checks would have refused.
	p->member<V2iData>( "resolution" )->writable() = Imath::V2i( 0, 0 );
	EXPECT_EQ( camera->getResolution(), Imath::V2i( 320, 240 ) );
	EXPECT_EQ( camera->hash(), hash );

	ObjectPtr copy = camera->copy();
	EXPECT_TRUE( copy->isInstanceOf( CameraTypeId ) );
	EXPECT_TRUE( *copy == *camera );
	EXPECT_EQ( copy->hash(), hash );
	// Equal contents at different addresses: the copy has a compound of its own.
	EXPECT_NE( static_cast<const Camera *>( copy.get() )->parameters(), camera->parameters() );

	// One pixel of height is enough to change both equality and hash.
	CameraPtr other = new Camera( parameters( { { "resolution", new V2iData( Imath::V2i( 320, 241 ) ) } } ) );
	EXPECT_FALSE( *other == *camera );
	EXPECT_NE( other->hash(), hash );
	EXPECT_GT( camera->memoryUsage(), CameraPtr( new Camera )->memoryUsage() );
}

} // namespace
