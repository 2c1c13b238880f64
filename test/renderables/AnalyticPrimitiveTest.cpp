#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "PrimitiveTestSupport.h"

#include "VorcelGL/BoxPrimitive.h"
#include "VorcelGL/Buffer.h"
#include "VorcelGL/DiskPrimitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/ObjectParameter.h"

#include "Vorcel/TypedData.h"

#include <cmath>
#include <cstdlib>
#include <iostream>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class AnalyticPrimitiveTest : public GLTest
{
};

typedef std::vector<StateComponentPtr> Components;

/// Triangles the primitive hands to GL in one solid draw.
GLuint trianglesDrawn( const Primitive &primitive )
{
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	GLuint query = 0;
	glGenQueries( 1, &query );
	RenderTarget target = primitiveTarget();
	target.draw( [&] {
		glBeginQuery( GL_PRIMITIVES_GENERATED, query );
		primitive.render( state.get() );
		glEndQuery( GL_PRIMITIVES_GENERATED );
	} );
	GLuint result = 0;
	glGetQueryObjectuiv( query, GL_QUERY_RESULT, &result );
	glDeleteQueries( 1, &query );
	return result;
}

/// Draws in red, and answers the picture.
std::vector<std::string> drawRed( const Primitive &primitive, const Imath::M44f &projection = RenderTarget::orthographic( -1, 1, -1, 1 ), const Components &components = {} )
{
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), components );
	RenderTarget target = primitiveTarget( projection );
	target.draw( [&] { primitive.render( state.get() ); } );
	return target.picture().letters();
}

/// The box (in object space) the letter covers in the picture, seen through `projection`, which
/// maps the square -s..s of two object axes onto the picture.
struct PixelRange
{
	int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
};

PixelRange pixelRange( const std::vector<std::string> &picture, char c )
{
	PixelRange r;
	for( int y = 0; y < g_primitiveTargetSize; ++y )
	{
		for( int x = 0; x < g_primitiveTargetSize; ++x )
		{
			if( picture[y][x] == c )
			{
				r.x0 = std::min( r.x0, x );
				r.x1 = std::max( r.x1, x );
				r.y0 = std::min( r.y0, y );
				r.y1 = std::max( r.y1, y );
			}
		}
	}
	return r;
}

/// The column or row (top row 0) of the pixel whose centre is nearest the coordinate, in a view of
/// -s..s across the picture.
float pixelOf( float coordinate, float s, bool row )
{
	const float p = ( coordinate + s ) / ( 2 * s ) * g_primitiveTargetSize;
	return row ? g_primitiveTargetSize - p : p;
}

class DrawableBox : public BoxPrimitive
{

	public :

		DrawableBox( const Imath::Box3f &box )
			:	BoxPrimitive( box )
		{
		}

		void renderInstances( size_t numInstances ) const override
		{
		}

};

/// Converts index lists to something other than a buffer, as a badly registered converter might.
class IndexListToIntConverter : public ToGLConverter
{

	public :

		typedef Vorcel::UIntVectorData InputType;
		typedef Vorcel::IntData ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( IndexListToIntConverter, 1000001, "IndexListToIntConverter", ToGLConverter )

		IndexListToIntConverter( Vorcel::ConstUIntVectorDataPtr toConvert )
			:	ToGLConverter( "Not a buffer.", Vorcel::UIntVectorData::staticTypeId() )
		{
			srcParameter()->setValue( boost::const_pointer_cast<Vorcel::UIntVectorData>( toConvert ) );
		}

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override
		{
			return new Vorcel::IntData( 1 );
		}

};

VORCEL_DEFINE_RUNTIMETYPED( IndexListToIntConverter )

} // namespace

//////////////////////////////////////////////////////////////////////////
// Index buffers
//////////////////////////////////////////////////////////////////////////

namespace
{

/// Registers the converter, then draws a sphere and a quad: true when each throws its text.
bool indexListsThatConvertToNoBufferThrow()
{
	static ToGLConverter::ConverterDescription<IndexListToIntConverter> g_registration;
	struct Case { PrimitivePtr primitive; const char *text; };
	const Case cases[] = {
		{ new SpherePrimitive( 0.5f ), "VorcelGL::SpherePrimitive : the index list did not convert to a VorcelGL::Buffer" },
		{ new QuadPrimitive( 1, 1 ), "VorcelGL::QuadPrimitive : the index list did not convert to a VorcelGL::Buffer" },
	};
	bool allThrew = true;
	for( const Case &c : cases )
	{
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
		std::string text;
		RenderTarget target = primitiveTarget();
		target.draw( [&] {
			try
			{
				c.primitive->render( state.get() );
			}
			catch( const Vorcel::Exception &e )
			{
				text = e.what();
			}
		} );
		std::cerr << "thrown: \"" << text << "\"" << std::endl;
		allThrew = allThrew && text == c.text;
	}
	// The draws left GL state as they found it.
	return allThrew && !::testing::Test::HasFailure();
}

} // namespace

TEST_F( AnalyticPrimitiveTest, AnIndexListThatConvertsToNoBufferThrows )
{
	// In a process of its own: a registration lasts for the life of the process.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	EXPECT_EXIT( std::exit( indexListsThatConvertToNoBufferThrow() ? 0 : 1 ), ::testing::ExitedWithCode( 0 ), "" );
}

//////////////////////////////////////////////////////////////////////////
// Sphere
//////////////////////////////////////////////////////////////////////////

TEST_F( AnalyticPrimitiveTest, SpheresAreTessellatedIntoRingsAndSegments )
{
	// Triangles are 2 x ( rings - 1 ) x ( segments - 1 ).
	struct Case { float zMin, zMax, thetaMax; GLuint triangles; };
	const Case cases[] = {
		{ -1, 1, 360, 2 * 19 * 39 },
		{ -1, 1, 180, 2 * 19 * 19 },
		{ -1, 1, 90, 2 * 19 * 9 },
		// A thin band still gets 4 rings, a small sweep 7 segments.
		{ 0, 0.1f, 360, 2 * 3 * 39 },
		{ -1, 1, 10, 2 * 19 * 6 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( std::to_string( c.zMin ) + " " + std::to_string( c.zMax ) + " " + std::to_string( c.thetaMax ) );
		SpherePrimitivePtr sphere = new SpherePrimitive( 1, c.zMin, c.zMax, c.thetaMax );
		EXPECT_EQ( trianglesDrawn( *sphere ), c.triangles );
	}
}

TEST_F( AnalyticPrimitiveTest, SphereBoundsOfRightAnglesAndMoreAreExact )
{
	const float pi = float( M_PI );
	const float quarter = float( ( 90 / 180.0f ) * M_PI );

	EXPECT_EQ( SpherePrimitive( 1, -1, 1, 360 ).bound(), Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 1 ) ) );

	const Imath::Box3f half = SpherePrimitive( 1, -1, 1, 180 ).bound();
	EXPECT_EQ( half.min.x, -1.0f );
	EXPECT_EQ( half.max.y, 1.0f );
	EXPECT_EQ( half.min.y, std::sin( pi ) );
	EXPECT_LT( half.min.y, 0.0f );
	EXPECT_GT( half.min.y, -1e-6f );

	const Imath::Box3f right = SpherePrimitive( 1, -1, 1, 90 ).bound();
	EXPECT_EQ( right.max.y, 1.0f );
	EXPECT_EQ( right.min.x, std::cos( quarter ) );
	EXPECT_LT( right.min.x, 0.0f );
	EXPECT_EQ( right.min.y, 0.0f );
	EXPECT_EQ( right.max.x, 1.0f );

	const Imath::Box3f scaled = SpherePrimitive( 2, -0.5f, 0.25f, 360 ).bound();
	EXPECT_EQ( scaled, Imath::Box3f( Imath::V3f( -2, -2, -1 ), Imath::V3f( 2, 2, 0.5f ) ) );
}

TEST_F( AnalyticPrimitiveTest, EverySphereLiesInsideItsBound )
{
	// Seen from above (x, y) and from the side (x, z), in a view of -1.5 to 1.5: the red pixels
	// must lie within the bound's pixels. Below a right angle the poles and the start of the
	// sweep lie at x = 0, left of the sweep's end.
	struct Case { float zMin, zMax, thetaMax; };
	const Case cases[] = {
		{ -1, 1, 45 }, { -0.5f, 0.8f, 30 }, { 0, 0.1f, 60 }, { -1, 1, 90 }, { -1, 1, 135 },
		{ -1, 1, 180 }, { -0.3f, 1, 270 }, { -1, 1, 360 },
	};
	const float s = 1.5f;
	const Imath::M44f fromAbove = RenderTarget::orthographic( -s, s, -s, s );
	Imath::M44f fromSide;
	fromSide[0][0] = 1 / s;
	fromSide[1][1] = 0;
	fromSide[2][1] = 1 / s;
	fromSide[2][2] = 0;
	fromSide[1][2] = 0.1f;

	for( const Case &c : cases )
	{
		SCOPED_TRACE( std::to_string( c.zMin ) + " " + std::to_string( c.zMax ) + " " + std::to_string( c.thetaMax ) );
		SpherePrimitivePtr sphere = new SpherePrimitive( 1, c.zMin, c.zMax, c.thetaMax );
		const Imath::Box3f bound = sphere->bound();

		for( bool side : { false, true } )
		{
			SCOPED_TRACE( side ? "from the side" : "from above" );
			const std::vector<std::string> picture = drawRed( *sphere, side ? fromSide : fromAbove );
			const PixelRange r = pixelRange( picture, 'r' );
			ASSERT_GE( r.x1, 0 ) << show( picture );
			const float vMin = side ? bound.min.z : bound.min.y;
			const float vMax = side ? bound.max.z : bound.max.y;
			// A pixel is lit when its centre is covered: its centre lies within the bound.
			EXPECT_GE( r.x0 + 0.5f, pixelOf( bound.min.x, s, false ) - 1e-3f ) << show( picture );
			EXPECT_LE( r.x1 + 0.5f, pixelOf( bound.max.x, s, false ) + 1e-3f ) << show( picture );
			EXPECT_GE( r.y0 + 0.5f, pixelOf( vMax, s, true ) - 1e-3f ) << show( picture );
			EXPECT_LE( r.y1 + 0.5f, pixelOf( vMin, s, true ) + 1e-3f ) << show( picture );
		}
	}
}

TEST_F( AnalyticPrimitiveTest, SpheresAndDisksKeepConstantAndUniformVariablesAndWarnAboutOthers )
{
	struct Case { const char *name; PrimitivePtr primitive; const char *context; };
	const Case cases[] = {
		{ "sphere", new SpherePrimitive( 0.5f, -1, 1, 360 ), "SpherePrimitive::addPrimitiveVariable" },
		{ "disk", new DiskPrimitive( 0.5f, 0, 360 ), "DiskPrimitive::addPrimitiveVariable" },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		CapturedMessages captured;
		// Blue as a constant, then a vertex colour that must not reach the shader.
		c.primitive->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Constant, new Vorcel::Color3fData( Imath::Color3f( 0, 0, 1 ) ) ) );
		c.primitive->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 1000, Imath::Color3f( 1, 1, 1 ) ) ) ) );
		c.primitive->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 1000, Imath::Color3f( 1, 1, 1 ) ) ) ) );
		expectMessages( captured.messages(), {
			{ Vorcel::Msg::Warning, c.context, "Primitive variable \"Cs\" has unsupported interpolation." },
			{ Vorcel::Msg::Warning, c.context, "Primitive variable \"Cs\" has unsupported interpolation." },
		} );

		const std::vector<std::string> picture = drawRed( *c.primitive );
		EXPECT_GT( letterCount( picture, 'b' ), 500 ) << show( picture );
		EXPECT_EQ( letterCount( picture, 'w' ) + letterCount( picture, 'r' ), 0 ) << show( picture );
	}

	// A Uniform value is kept as well.
	SpherePrimitivePtr sphere = new SpherePrimitive( 0.5f, -1, 1, 360 );
	sphere->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Uniform, new Vorcel::Color3fData( Imath::Color3f( 0, 1, 0 ) ) ) );
	EXPECT_GT( letterCount( drawRed( *sphere ), 'g' ), 500 );
}

TEST_F( AnalyticPrimitiveTest, AFullSphereDrawsADisc )
{
	SpherePrimitivePtr sphere = new SpherePrimitive( 0.5f, -1, 1, 360 );
	const std::vector<std::string> picture = drawRed( *sphere );
	// A radius of 16 pixels: the centre row is covered across 30 to 32 pixels, the corners of
	// the quarter view stay clear.
	const std::string &middle = picture[32];
	const long across = std::count( middle.begin(), middle.end(), 'r' );
	EXPECT_GE( across, 30 );
	EXPECT_LE( across, 32 );
	EXPECT_EQ( picture[17][17], '.' );
	EXPECT_EQ( picture[32][32], 'r' );
	EXPECT_NEAR( letterCount( picture, 'r' ), M_PI * 16 * 16, 40 );
}

//////////////////////////////////////////////////////////////////////////
// Disk
//////////////////////////////////////////////////////////////////////////

TEST_F( AnalyticPrimitiveTest, DisksAreFansOfTwentyOnePointsInTheirPlane )
{
	EXPECT_EQ( DiskPrimitive( 2, 0.5f, 360 ).bound(), Imath::Box3f( Imath::V3f( -2, -2, 0.5f ), Imath::V3f( 2, 2, 0.5f ) ) );
	EXPECT_EQ( DiskPrimitive( 2, 0.5f, 90 ).bound(), Imath::Box3f( Imath::V3f( -2, -2, 0.5f ), Imath::V3f( 2, 2, 0.5f ) ) );

	// A fan of 21 points is 19 triangles; a full one closes on itself.
	DiskPrimitivePtr disk = new DiskPrimitive( 0.5f, 0, 360 );
	EXPECT_EQ( trianglesDrawn( *disk ), 19u );
	const std::vector<std::string> picture = drawRed( *disk );
	EXPECT_NEAR( letterCount( picture, 'r' ), M_PI * 16 * 16, 60 ) << show( picture );
	EXPECT_EQ( picture[32][47], 'r' );
	EXPECT_EQ( picture[31][47], 'r' );

	// A quarter disk covers only the quadrant of positive x and y (upper right in the picture).
	DiskPrimitivePtr quarter = new DiskPrimitive( 0.5f, 0, 90 );
	const std::vector<std::string> q = drawRed( *quarter );
	EXPECT_GT( letterCount( q, 'r', 32, 16, 47, 31 ), 150 ) << show( q );
	EXPECT_EQ( letterCount( q, 'r' ), letterCount( q, 'r', 32, 16, 47, 31 ) ) << show( q );
}

//////////////////////////////////////////////////////////////////////////
// Quad and box
//////////////////////////////////////////////////////////////////////////

TEST_F( AnalyticPrimitiveTest, QuadsAreCentredRectanglesThatIgnoreAllButConstants )
{
	EXPECT_EQ( QuadPrimitive( 1, 1 ).bound(), Imath::Box3f( Imath::V3f( -0.5f, -0.5f, 0 ), Imath::V3f( 0.5f, 0.5f, 0 ) ) );
	EXPECT_EQ( QuadPrimitive( 2, 0.5f ).bound(), Imath::Box3f( Imath::V3f( -1, -0.25f, 0 ), Imath::V3f( 1, 0.25f, 0 ) ) );

	QuadPrimitivePtr quad = new QuadPrimitive( 1, 0.5f );
	CapturedMessages captured;
	quad->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Uniform, new Vorcel::Color3fData( Imath::Color3f( 1, 1, 1 ) ) ) );
	quad->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 4, Imath::Color3f( 1, 1, 1 ) ) ) ) );
	EXPECT_TRUE( captured.messages().empty() );

	const std::vector<std::string> picture = drawRed( *quad );
	EXPECT_EQ( letterCount( picture, 'r', 16, 24, 47, 39 ), 32 * 16 ) << show( picture );
	EXPECT_EQ( letterCount( picture, 'r' ), 32 * 16 ) << show( picture );
	EXPECT_EQ( trianglesDrawn( *quad ), 2u );

	QuadPrimitivePtr green = new QuadPrimitive( 1, 0.5f );
	green->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Constant, new Vorcel::Color3fData( Imath::Color3f( 0, 1, 0 ) ) ) );
	EXPECT_EQ( letterCount( drawRed( *green ), 'g' ), 32 * 16 );
}

TEST_F( AnalyticPrimitiveTest, BoxesDrawTheirFacesAndTheirEdges )
{
	const Imath::Box3f box( Imath::V3f( -0.5f ), Imath::V3f( 0.5f ) );
	DrawableBox solid( box );
	EXPECT_EQ( solid.bound(), box );
	const std::vector<std::string> faces = drawRed( solid );
	EXPECT_EQ( letterCount( faces, 'r', 16, 16, 47, 47 ), 32 * 32 ) << show( faces );
	EXPECT_EQ( letterCount( faces, 'r' ), 32 * 32 ) << show( faces );

	const std::vector<std::string> edges = drawRed( solid, RenderTarget::orthographic( -1, 1, -1, 1 ), {
		new Primitive::DrawSolid( false ), new Primitive::DrawWireframe( true ), new WireframeColorStateComponent( Imath::Color4f( 0, 1, 0, 1 ) )
	} );
	EXPECT_GT( letterCount( edges, 'g' ), 100 ) << show( edges );
	EXPECT_EQ( letterCount( edges, '.', 20, 20, 43, 43 ), 24 * 24 ) << show( edges );

	DrawableBox moved( box );
	moved.setBox( Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 0.5f ) ) );
	EXPECT_EQ( moved.bound(), Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 0.5f ) ) );
	EXPECT_EQ( letterCount( drawRed( moved ), 'r', 32, 16, 47, 31 ), 16 * 16 );
}
