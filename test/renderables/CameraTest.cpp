/*
 * Checks what a camera loads into GL's projection and model-view matrices, how the static queries
 * read them back, and how a framework camera is turned into a GL one. Expected projections come
 * from GL itself: the same planes go through glOrtho or glFrustum, and the resulting matrix is
 * compared with the one the camera loaded. The matrix stacks are state shared by the whole
 * context, so tests that change them do so under a ScopedGLRestore or a push and pop. The
 * converter tests build their sources from named parameters, convert them and compare fields,
 * rendering the result where no getter is used to show a property.
 */
#include "SceneTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/ToGLCameraConverter.h"
#include "VorcelGL/ToGLConverter.h"

#include "VorcelScene/Camera.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathMatrixAlgo.h"

#include "gtest/gtest.h"

#include <cmath>
#include <limits>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

/// What GL makes of a projection call, read back from a scratch projection matrix.
template<typename F>
Imath::M44f projectionOf( F &&load )
{
	glMatrixMode( GL_PROJECTION );
	glPushMatrix();
	// glOrtho and glFrustum multiply onto the current matrix, so without the identity the result
	// would include whatever projection was there before.
	glLoadIdentity();
	load();
	const Imath::M44f result = Camera::projectionMatrix();
	glPopMatrix();
	// The matrix mode is left at GL_MODELVIEW whatever it was on entry; callers that need another
	// mode must set it again.
	glMatrixMode( GL_MODELVIEW );
	return result;
}

bool near( const Imath::M44f &a, const Imath::M44f &b, float tolerance = 1e-5f )
{
	// The tolerance is absolute and applies to each element, which suits these matrices because
	// many elements are zero and a relative test would fail there on rounding alone.
	return a.equalWithAbsError( b, tolerance );
}

class ToGLCameraConverterTest : public SceneGLTest
{
};

class CameraTest : public SceneGLTest
{

	protected :

		/// Renders the camera with the matrices saved around it, and returns what it loaded.
		static void renderCamera( const Camera &camera, Imath::M44f &projection, Imath::M44f &modelView )
		{
			// Destroyed at the end of this function, so both matrices have to be copied out before
			// it returns.
			ScopedGLRestore restore;
			camera.render( nullptr );
			projection = Camera::projectionMatrix();
			modelView = Camera::matrix();
			GLint mode = 0;
			glGetIntegerv( GL_MATRIX_MODE, &mode );
			// Rendering has to finish in model-view mode, or matrix calls made by whatever is
			// drawn next would land on the projection.
			EXPECT_EQ( mode, GL_MODELVIEW );
		}

};

VorcelScene::CameraPtr frameworkCamera( const std::string &projection, const Imath::V2i &resolution, const Imath::Box2f &window, const Imath::V2f &clipping )
{
	Vorcel::CompoundDataPtr parameters = new Vorcel::CompoundData;
	// An empty name leaves the parameter out altogether, which lets a caller test a camera with no
	// projection entry.
	if( !projection.empty() )
	{
		parameters->writable()["projection"] = new Vorcel::StringData( projection );
	}
	parameters->writable()["resolution"] = new Vorcel::V2iData( resolution );
	parameters->writable()["screenWindow"] = new Vorcel::Box2fData( window );
	parameters->writable()["clippingPlanes"] = new Vorcel::V2fData( clipping );
	return new VorcelScene::Camera( parameters );
}

} // namespace

TEST_F( CameraTest, LoadsAnOrthographicOrAPerspectiveProjectionOfTheScreenWindow )
{
	// Off centre and with unequal sides, so that swapped or negated window edges change the
	// matrix.
	const Imath::Box2f window( Imath::V2f( -1, -0.5f ), Imath::V2f( 2, 1.5f ) );
	Imath::M44f projection, modelView;

	renderCamera( Camera( Imath::M44f(), true, Imath::V2i( 64 ), window, Imath::V2f( 0.5f, 20 ) ), projection, modelView );
	// An orthographic window is used as it stands: x from -1 to 2 and y from -0.5 to 1.5, whatever
	// the near plane.
	EXPECT_TRUE( near( projection, projectionOf( [] { glOrtho( -1, 2, -0.5, 1.5, 0.5, 20 ); } ) ) ) << projection;
	EXPECT_EQ( modelView, Imath::M44f() );

	// The window lies at unit distance: the frustum scales it onto the near plane.
	renderCamera( Camera( Imath::M44f(), false, Imath::V2i( 64 ), window, Imath::V2f( 0.5f, 20 ) ), projection, modelView );
	// With the near plane at 0.5, x from -1 to 2 becomes -0.5 to 1, and y from -0.5 to 1.5 becomes
	// -0.25 to 0.75.
	EXPECT_TRUE( near( projection, projectionOf( [] { glFrustum( -0.5, 1, -0.25, 0.75, 0.5, 20 ); } ) ) ) << projection;

	renderCamera( Camera( Imath::M44f(), false, Imath::V2i( 64 ), Imath::Box2f( Imath::V2f( -1 ), Imath::V2f( 1 ) ), Imath::V2f( 0.1f, 100 ) ), projection, modelView );
	EXPECT_TRUE( near( projection, projectionOf( [] { glFrustum( -0.1, 0.1, -0.1, 0.1, 0.1, 100 ); } ) ) ) << projection;
}

TEST_F( CameraTest, TheModelViewIsTheInverseOfTheTransformAndTheIdentityWhenItIsSingular )
{
	Imath::M44f transform;
	transform.rotate( Imath::V3f( 0.3f, 0.2f, 0.1f ) );
	// Imath keeps the translation in the fourth row. Writing it after the rotation keeps it at
	// exactly (1, 2, 3).
	transform[3][0] = 1;
	transform[3][1] = 2;
	transform[3][2] = 3;

	const Imath::Box2f window( Imath::V2f( -1 ), Imath::V2f( 1 ) );
	Camera camera( transform, true, Imath::V2i( 8 ), window, Imath::V2f( 0.1f, 10 ) );
	Imath::M44f projection, modelView;
	renderCamera( camera, projection, modelView );
	EXPECT_TRUE( near( modelView, transform.inverse() ) ) << modelView;

	{
		ScopedGLRestore restore;
		glMatrixMode( GL_MODELVIEW );
		glLoadIdentity();
		// A leftover translation that must vanish: setModelViewMatrix() has to replace the current
		// matrix, and multiplying onto it would show up as an offset.
		glTranslatef( 5, 5, 5 );
		camera.setModelViewMatrix();
		EXPECT_TRUE( near( Camera::matrix(), transform.inverse() ) );
	}

	Imath::M44f singular;
	// A y scale of zero makes the determinant zero, so no inverse exists and the identity is
	// expected instead.
	singular.setScale( Imath::V3f( 1, 0, 1 ) );
	camera.setTransform( singular );
	renderCamera( camera, projection, modelView );
	EXPECT_EQ( modelView, Imath::M44f() );
}

TEST_F( CameraTest, ObjectSpaceQueriesReadTheCurrentModelView )
{
	ScopedGLRestore restore;
	glMatrixMode( GL_PROJECTION );
	glLoadIdentity();
	glOrtho( -1, 1, -1, 1, 0.1, 10 );
	EXPECT_FALSE( Camera::perspectiveProjection() );
	// Clears the orthographic matrix first, since glFrustum would otherwise be multiplied onto it.
	glLoadIdentity();
	glFrustum( -1, 1, -1, 1, 0.1, 10 );
	EXPECT_TRUE( Camera::perspectiveProjection() );
	glMatrixMode( GL_MODELVIEW );

	// A camera at (1, 2, 3) turned a quarter about y: it looks along -x and up along y.
	Imath::M44f cameraToWorld;
	cameraToWorld.rotate( Imath::V3f( 0, M_PI / 2, 0 ) );
	cameraToWorld[3][0] = 1;
	cameraToWorld[3][1] = 2;
	cameraToWorld[3][2] = 3;
	// No transpose is needed: Imath's row-vector layout in memory is the same as the column-major
	// layout GL reads, with the translation in elements 12 to 14.
	glLoadMatrixf( cameraToWorld.inverse().getValue() );
	EXPECT_TRUE( Camera::viewDirectionInObjectSpace().equalWithAbsError( Imath::V3f( -1, 0, 0 ), 1e-5f ) ) << Camera::viewDirectionInObjectSpace();
	EXPECT_TRUE( Camera::upInObjectSpace().equalWithAbsError( Imath::V3f( 0, 1, 0 ), 1e-5f ) ) << Camera::upInObjectSpace();
	EXPECT_TRUE( Camera::positionInObjectSpace().equalWithAbsError( Imath::V3f( 1, 2, 3 ), 1e-5f ) ) << Camera::positionInObjectSpace();

	// Not normalised: a scaled model-view scales the directions.
	glLoadIdentity();
	glScalef( 0.5f, 0.5f, 0.5f );
	// Object space is reached through the inverse, so halving the model-view doubles the
	// direction: (0, 0, -1) becomes (0, 0, -2).
	EXPECT_TRUE( Camera::viewDirectionInObjectSpace().equalWithAbsError( Imath::V3f( 0, 0, -2 ), 1e-5f ) );

	glLoadIdentity();
	glScalef( 1, 0, 1 );
	// With y flattened the matrix can't be inverted, and the three queries answer as they would
	// for the identity.
	EXPECT_EQ( Camera::viewDirectionInObjectSpace(), Imath::V3f( 0, 0, -1 ) );
	EXPECT_EQ( Camera::upInObjectSpace(), Imath::V3f( 0, 1, 0 ) );
	EXPECT_EQ( Camera::positionInObjectSpace(), Imath::V3f( 0, 0, 0 ) );
}

TEST( CameraFieldsTest, AreStoredAsGivenAndTheBoundIsAlwaysEmpty )
{
	// Uses no GL fixture: the test only constructs the camera and calls its accessors, without
	// rendering.
	Camera camera( translation( 1, 2, 3 ), false, Imath::V2i( 640, 480 ), Imath::Box2f( Imath::V2f( -2 ), Imath::V2f( 2 ) ), Imath::V2f( 1, 50 ) );
	EXPECT_EQ( camera.getTransform(), translation( 1, 2, 3 ) );
	EXPECT_EQ( camera.getResolution(), Imath::V2i( 640, 480 ) );
	EXPECT_EQ( camera.getNormalizedScreenWindow(), Imath::Box2f( Imath::V2f( -2 ), Imath::V2f( 2 ) ) );
	EXPECT_EQ( camera.getClippingPlanes(), Imath::V2f( 1, 50 ) );

	camera.setResolution( Imath::V2i( 3, 4 ) );
	camera.setNormalizedScreenWindow( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ) );
	camera.setClippingPlanes( Imath::V2f( 2, 3 ) );
	camera.setTransform( Imath::M44f() );
	EXPECT_EQ( camera.getResolution(), Imath::V2i( 3, 4 ) );
	EXPECT_EQ( camera.getNormalizedScreenWindow(), Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ) );
	EXPECT_EQ( camera.getClippingPlanes(), Imath::V2f( 2, 3 ) );
	EXPECT_EQ( camera.getTransform(), Imath::M44f() );

	const Imath::Box3f bound = camera.bound();
	// Imath's empty box is inverted, min above max, so extending another box by it leaves that box
	// unchanged.
	EXPECT_EQ( bound.min, Imath::V3f( std::numeric_limits<float>::max() ) );
	EXPECT_EQ( bound.max, Imath::V3f( -std::numeric_limits<float>::max() ) );
}

TEST_F( ToGLCameraConverterTest, TakesEverythingButTheTransformFromTheFrameworkCamera )
{
	struct Case
	{
		std::string projection;
		bool orthographic;
	};
	// Only the exact lower-case name gives an orthographic camera; a capital letter or a missing
	// parameter gives perspective.
	const Case cases[] = {
		{ "orthographic", true },
		{ "perspective", false },
		{ "", false },
		{ "Orthographic", false },
	};
	const Imath::Box2f window( Imath::V2f( -1, -0.75f ), Imath::V2f( 1, 0.75f ) );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( "projection \"" + c.projection + "\"" );
		VorcelScene::CameraPtr source = frameworkCamera( c.projection, Imath::V2i( 320, 240 ), window, Imath::V2f( 0.5f, 200 ) );
		ToGLCameraConverterPtr converter = new ToGLCameraConverter( source );
		CameraPtr camera = Vorcel::runTimeCast<Camera>( converter->convert() );
		// An assertion, because the lines below dereference the pointer.
		ASSERT_TRUE( camera );
		EXPECT_EQ( camera->getTransform(), Imath::M44f() );
		EXPECT_EQ( camera->getResolution(), Imath::V2i( 320, 240 ) );
		EXPECT_EQ( camera->getNormalizedScreenWindow(), source->frustum() );
		EXPECT_EQ( camera->getClippingPlanes(), Imath::V2f( 0.5f, 200 ) );

		// The projection kind shows in what the camera loads.
		ScopedGLRestore restore;
		camera->render( nullptr );
		EXPECT_EQ( Camera::perspectiveProjection(), !c.orthographic );

		// Each conversion makes a new camera.
		EXPECT_NE( converter->convert(), Vorcel::RunTimeTypedPtr( camera ) );
	}
}

TEST_F( ToGLCameraConverterTest, IsFoundInTheRegistryForFrameworkCameras )
{
	VorcelScene::CameraPtr source = new VorcelScene::Camera;
	// The lookup takes the source object and the wanted result type, and the caller never names
	// the converter class.
	ToGLConverterPtr converter = ToGLConverter::create( source, Camera::staticTypeId() );
	ASSERT_TRUE( converter );
	EXPECT_TRUE( converter->isInstanceOf( ToGLCameraConverter::staticTypeId() ) );
	EXPECT_TRUE( converter->isInstanceOf( "VorcelGL::ToGLCameraConverter" ) );
	EXPECT_TRUE( converter->isInstanceOf( "VorcelGL::ToGLConverter" ) );
	EXPECT_EQ( converter->description(), "Converts VorcelScene::Camera objects to VorcelGL::Camera objects." );
	EXPECT_TRUE( Vorcel::runTimeCast<Camera>( converter->convert() ) );
	EXPECT_EQ( std::string( ToGLCameraConverter::staticTypeName() ), "VorcelGL::ToGLCameraConverter" );
	// Pins the number itself, so a change to the type id fails here.
	EXPECT_EQ( ToGLCameraConverter::staticTypeId(), Vorcel::TypeId( 105046 ) );
}
