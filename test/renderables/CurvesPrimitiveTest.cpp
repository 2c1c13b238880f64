#include "CapturedMessages.h"
#include "DrawingTestSupport.h"
#include "GLTestFixture.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/ToGLCurvesConverter.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelScene/CurvesPrimitive.h"
#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/CubicBasis.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cmath>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;

namespace
{

CurvesPrimitivePtr curves( const Vorcel::CubicBasisf &basis, bool periodic, const std::vector<int> &counts, const std::vector<Imath::V3f> &points, float width = 1.0f )
{
	CurvesPrimitivePtr result = new CurvesPrimitive( basis, periodic, new Vorcel::IntVectorData( counts ), width );
	result->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( points ) ) );
	return result;
}

const Imath::Color4f g_red( 1, 0, 0, 1 );
const Imath::Color4f g_green( 0, 1, 0, 1 );

// Any pixel within r of (x, y) lit.
bool litNear( const Picture &picture, int x, int y, int r = 1 )
{
	for( int j = y - r; j <= y + r; ++j )
	{
		for( int i = x - r; i <= x + r; ++i )
		{
			if( picture.lit( i, j ) )
			{
				return true;
			}
		}
	}
	return false;
}

class CurvesPrimitiveTest : public GLTest
{

	protected :

		void SetUp() override
		{
			GLTest::SetUp();
			ASSERT_GE( glslVersion(), 150 ) << "these tests need geometry stages";
		}

};

TEST_F( CurvesPrimitiveTest, ARibbonCoversItsWidthAcrossTheCurve )
{
	// A horizontal curve along y 32 of width 10 covers y 27 to 37: rows 28 and 35 are well inside,
	// rows 25 and 38 well outside.
	const std::vector<Imath::V3f> points = { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } };
	struct Case { const char *name; Vorcel::CubicBasisf basis; };
	const Case cases[] = {
		{ "linear", Vorcel::CubicBasisf::linear() },
		{ "bezier", Vorcel::CubicBasisf::bezier() },
		{ "b-spline", Vorcel::CubicBasisf::bSpline() },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		CurvesPrimitivePtr ribbon = curves( c.basis, false, { 4 }, points, 10.0f );
		StatePtr state = flatState( g_red );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		HostileHostState hostile;
		target.draw( [&] { ribbon->render( state.get() ); } );
		hostile.expectUntouched();
		for( int y : { 28, 32, 35 } )
		{
			EXPECT_EQ( target.picture().pixel( 32, y ), g_red ) << "row " << y << "\n" << target.picture();
		}
		for( int y : { 25, 38 } )
		{
			EXPECT_FALSE( target.picture().lit( 32, y ) ) << "row " << y << "\n" << target.picture();
		}
	}
}

// The lit pixels of column x within rows y0 to y1, or of row y within columns x0 to x1.
int litInColumn( const Picture &picture, int x, int y0, int y1 )
{
	int lit = 0;
	for( int y = y0; y <= y1; ++y )
	{
		lit += picture.lit( x, y );
	}
	return lit;
}

int litInRow( const Picture &picture, int y, int x0, int x1 )
{
	int lit = 0;
	for( int x = x0; x <= x1; ++x )
	{
		lit += picture.lit( x, y );
	}
	return lit;
}

TEST_F( CurvesPrimitiveTest, LinearRibbonsKeepTheirWidthAlongBothLegsOfACorner )
{
	// A right angle at (40, 16): a leg along y 16 from x 8 and one along x 40 up to y 56, width 10.
	// Each leg is 10 pixels across right up to where the other begins (x 35, y 21), and the
	// corner is mitred square out to (45, 11).
	const std::vector<Imath::V3f> points = { { 8, 16, 0 }, { 40, 16, 0 }, { 40, 56, 0 } };
	for( const Vorcel::CubicBasisf &basis : { Vorcel::CubicBasisf::linear(), Vorcel::CubicBasisf::bSpline() } )
	{
		const bool linear = basis == Vorcel::CubicBasisf::linear();
		SCOPED_TRACE( linear ? "linear" : "b-spline with the basis ignored" );
		// A B-spline's linear pieces follow its own segments, one per point after the third: with
		// its last point repeated twice, it makes the same two legs.
		CurvesPrimitivePtr corner = linear ?
			curves( basis, false, { 3 }, points, 10.0f ) :
			curves( basis, false, { 5 }, { { 8, 16, 0 }, { 40, 16, 0 }, { 40, 56, 0 }, { 40, 56, 0 }, { 40, 56, 0 } }, 10.0f )
		;
		StatePtr state = flatState( g_red, { new CurvesPrimitive::IgnoreBasis( true ) } );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		HostileHostState hostile;
		target.draw( [&] { corner->render( state.get() ); } );
		hostile.expectUntouched();
		for( int x : { 12, 24, 30, 33, 34 } )
		{
			EXPECT_EQ( litInColumn( target.picture(), x, 0, 63 ), 10 ) << "column " << x << "\n" << target.picture();
			EXPECT_TRUE( target.picture().lit( x, 11 ) && target.picture().lit( x, 20 ) ) << "column " << x << "\n" << target.picture();
		}
		for( int y : { 52, 40, 28, 23, 22 } )
		{
			EXPECT_EQ( litInRow( target.picture(), y, 0, 63 ), 10 ) << "row " << y << "\n" << target.picture();
			EXPECT_TRUE( target.picture().lit( 35, y ) && target.picture().lit( 44, y ) ) << "row " << y << "\n" << target.picture();
		}
		EXPECT_TRUE( target.picture().lit( 44, 11 ) ) << target.picture();
		EXPECT_FALSE( target.picture().lit( 45, 10 ) ) << target.picture();
	}
}

TEST_F( CurvesPrimitiveTest, RibbonOutlinesKeepTheirWidthOnEveryEdge )
{
	// A periodic square of width 8 around (16, 16) to (48, 48), and the framework's outline of a box
	// over the same square: every edge is 8 pixels across, up to its corners.
	CurvesPrimitivePtr square = curves( Vorcel::CubicBasisf::linear(), true, { 4 }, { { 16, 16, 0 }, { 48, 16, 0 }, { 48, 48, 0 }, { 16, 48, 0 } }, 8.0f );
	VorcelScene::CurvesPrimitivePtr box = VorcelScene::CurvesPrimitive::createBox( Imath::Box3f( Imath::V3f( 16, 16, -4 ), Imath::V3f( 48, 48, 4 ) ) );
	box->variables["width"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::FloatData( 8 ) );
	CurvesPrimitivePtr outline = Vorcel::runTimeCast<CurvesPrimitive>( ToGLCurvesConverterPtr( new ToGLCurvesConverter( box ) )->convert() );
	ASSERT_TRUE( outline );

	for( const CurvesPrimitivePtr &c : { square, outline } )
	{
		SCOPED_TRACE( c == square ? "periodic square" : "box outline" );
		StatePtr state = flatState( g_red );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { c->render( state.get() ); } );
		for( int along : { 21, 26, 32, 38, 43 } )
		{
			EXPECT_EQ( litInColumn( target.picture(), along, 0, 31 ), 8 ) << "bottom at " << along << "\n" << target.picture();
			EXPECT_EQ( litInColumn( target.picture(), along, 32, 63 ), 8 ) << "top at " << along << "\n" << target.picture();
			EXPECT_EQ( litInRow( target.picture(), along, 0, 31 ), 8 ) << "left at " << along << "\n" << target.picture();
			EXPECT_EQ( litInRow( target.picture(), along, 32, 63 ), 8 ) << "right at " << along << "\n" << target.picture();
		}
		// The inside and the outside stay clear.
		EXPECT_FALSE( target.picture().lit( 32, 32 ) ) << target.picture();
		EXPECT_FALSE( target.picture().lit( 32, 10 ) ) << target.picture();
	}
	// The periodic square is closed all round, so its corners are mitred too.
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );
	StatePtr state = flatState( g_red );
	target.draw( [&] { square->render( state.get() ); } );
	for( const Imath::V2i &corner : { Imath::V2i( 12, 12 ), Imath::V2i( 51, 12 ), Imath::V2i( 51, 51 ), Imath::V2i( 12, 51 ) } )
	{
		EXPECT_TRUE( target.picture().lit( corner.x, corner.y ) ) << corner << "\n" << target.picture();
	}
}

TEST_F( CurvesPrimitiveTest, SharpCornersAreMitredNoFurtherThanTheLimit )
{
	// A hairpin of 10 degrees: an unlimited mitre would reach about 57 half widths past the tip. It
	// is cut at 4 half widths, so nothing is drawn beyond 8 pixels past the tip at (48, 32).
	const float halfAngle = float( M_PI ) / 36;
	const std::vector<Imath::V3f> points = {
		{ 48 - 40 * std::cos( halfAngle ), 32 + 40 * std::sin( halfAngle ), 0 },
		{ 48, 32, 0 },
		{ 48 - 40 * std::cos( halfAngle ), 32 - 40 * std::sin( halfAngle ), 0 },
	};
	CurvesPrimitivePtr hairpin = curves( Vorcel::CubicBasisf::linear(), false, { 3 }, points, 4.0f );
	StatePtr state = flatState( g_red );
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );
	target.draw( [&] { hairpin->render( state.get() ); } );
	EXPECT_TRUE( target.picture().lit( 40, 32 ) ) << target.picture();
	for( int y = 0; y < 64; ++y )
	{
		for( int x = 57; x < 64; ++x )
		{
			EXPECT_FALSE( target.picture().lit( x, y ) ) << x << " " << y << "\n" << target.picture();
		}
	}
}

TEST_F( CurvesPrimitiveTest, ACubicCurvePassesThePointsItsBasisGives )
{
	// Control points (8, 8), (8, 56), (56, 56), (56, 8). The Bezier curve passes its end points and
	// (32, 44) at t = 0.5; the B-spline passes (16, 48), (32, 54) and (48, 48). Neither passes the
	// inner control points.
	const std::vector<Imath::V3f> points = { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } };
	struct Case
	{
		const char *name;
		Vorcel::CubicBasisf basis;
		std::vector<Imath::V2i> on;
		std::vector<Imath::V2i> off;
	};
	const Case cases[] = {
		{ "bezier", Vorcel::CubicBasisf::bezier(), { { 8, 8 }, { 32, 44 }, { 56, 8 } }, { { 8, 56 }, { 56, 56 }, { 32, 56 } } },
		{ "b-spline", Vorcel::CubicBasisf::bSpline(), { { 16, 48 }, { 32, 54 }, { 48, 48 } }, { { 8, 8 }, { 8, 56 }, { 32, 44 } } },
	};
	for( const Case &c : cases )
	{
		for( bool lines : { false, true } )
		{
			SCOPED_TRACE( std::string( c.name ) + ( lines ? " lines" : " ribbons" ) );
			CurvesPrimitivePtr curve = curves( c.basis, false, { 4 }, points, 3.0f );
			StatePtr state = flatState( g_red, { new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 3 ) } );
			RenderTarget target( 64, RenderTarget::pixels( 64 ) );
			target.draw( [&] { curve->render( state.get() ); } );
			for( const Imath::V2i &p : c.on )
			{
				EXPECT_TRUE( litNear( target.picture(), p.x, p.y ) ) << p << "\n" << target.picture();
			}
			for( const Imath::V2i &p : c.off )
			{
				EXPECT_FALSE( litNear( target.picture(), p.x, p.y, 2 ) ) << p << "\n" << target.picture();
			}
		}
	}
}

TEST_F( CurvesPrimitiveTest, PeriodicCurvesClose )
{
	// A square of four vertices: only a periodic curve draws the edge back from (16, 48) to (16, 16).
	// The B-spline loop through the same points is closed the same way, so it reaches the left side too.
	const std::vector<Imath::V3f> square = { { 16, 16, 0 }, { 48, 16, 0 }, { 48, 48, 0 }, { 16, 48, 0 } };
	struct Case { const char *name; Vorcel::CubicBasisf basis; Imath::V2i closing; };
	const Case cases[] = {
		{ "linear", Vorcel::CubicBasisf::linear(), { 16, 32 } },
		{ "b-spline", Vorcel::CubicBasisf::bSpline(), { 17, 32 } },
	};
	for( const Case &c : cases )
	{
		for( bool lines : { false, true } )
		{
			for( bool periodic : { false, true } )
			{
				SCOPED_TRACE( std::string( c.name ) + ( lines ? " lines" : " ribbons" ) + ( periodic ? " periodic" : " open" ) );
				CurvesPrimitivePtr loop = curves( c.basis, periodic, { 4 }, square, 3.0f );
				StatePtr state = flatState( g_red, { new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 3 ) } );
				RenderTarget target( 64, RenderTarget::pixels( 64 ) );
				target.draw( [&] { loop->render( state.get() ); } );
				EXPECT_EQ( litNear( target.picture(), c.closing.x, c.closing.y ), periodic ) << target.picture();
			}
		}
	}
}

TEST_F( CurvesPrimitiveTest, AStateGeometryStageForTrianglesDrawsNoCurvesAndLeavesNoGLError )
{
	// GL refuses lines, and the line adjacency of ribbons, through a stage that takes triangles:
	// the curves draw nothing rather than leave the refusal pending (the fixture checks).
	const std::string geometrySource =
		"#version 150\n"
		"layout( triangles ) in;\n"
		"layout( triangle_strip, max_vertices = 3 ) out;\n"
		"void main() { for( int i = 0; i < 3; ++i ) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }\n";
	const std::vector<Imath::V3f> points = { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } };
	for( bool lines : { true, false } )
	{
		SCOPED_TRACE( lines ? "lines" : "ribbons" );
		CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::linear(), false, { 4 }, points, 3.0f );
		StatePtr state = flatState( g_red, {
			constantShader( "", geometrySource, nullptr, glslShaderLoader() ),
			new CurvesPrimitive::UseGLLines( lines ),
		} );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { curve->render( state.get() ); } );
		EXPECT_EQ( pendingErrorCount(), 0u );
		EXPECT_FALSE( litNear( target.picture(), 32, 32 ) ) << target.picture();
	}
}

TEST_F( CurvesPrimitiveTest, GLLinesHonourTheLineWidth )
{
	const std::vector<Imath::V3f> points = { { 8, 32.5f, 0 }, { 56, 32.5f, 0 } };
	for( int width : { 1, 3, 5 } )
	{
		SCOPED_TRACE( width );
		CurvesPrimitivePtr line = curves( Vorcel::CubicBasisf::linear(), false, { 2 }, points );
		StatePtr state = flatState( g_red, { new CurvesPrimitive::UseGLLines( true ), new CurvesPrimitive::GLLineWidth( width ) } );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		HostileHostState hostile;
		target.draw( [&] { line->render( state.get() ); } );
		hostile.expectUntouched();
		int lit = 0;
		for( int y = 0; y < 64; ++y )
		{
			lit += target.picture().lit( 32, y );
		}
		EXPECT_EQ( lit, width ) << target.picture();
	}
}

TEST_F( CurvesPrimitiveTest, WithWireframeOnLinesAreDrawnOnceInTheWireframePass )
{
	// The lines take the wireframe colour, not the solid pass's.
	const std::vector<Imath::V3f> points = { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } };
	for( const Vorcel::CubicBasisf &basis : { Vorcel::CubicBasisf::linear(), Vorcel::CubicBasisf::bezier() } )
	{
		CurvesPrimitivePtr curve = curves( basis, false, { 4 }, points );
		StatePtr state = flatState( g_red, {
			new CurvesPrimitive::UseGLLines( true ), new Primitive::DrawWireframe( true ),
			new WireframeColorStateComponent( g_green )
		} );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { curve->render( state.get() ); } );
		int red = 0, green = 0;
		for( int y = 0; y < 64; ++y )
		{
			for( int x = 0; x < 64; ++x )
			{
				red += target.picture().pixel( x, y ) == g_red;
				green += target.picture().pixel( x, y ) == g_green;
			}
		}
		EXPECT_EQ( red, 0 );
		EXPECT_GT( green, 40 );
	}
}

TEST_F( CurvesPrimitiveTest, IgnoringTheBasisDrawsStraightPiecesOverTheBasissSegments )
{
	// The B-spline's one segment drawn linearly runs straight from the first to the second point.
	const std::vector<Imath::V3f> points = { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } };
	for( bool ignore : { false, true } )
	{
		SCOPED_TRACE( ignore );
		CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::bSpline(), false, { 4 }, points, 3.0f );
		StatePtr state = flatState( g_red, { new CurvesPrimitive::IgnoreBasis( ignore ) } );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { curve->render( state.get() ); } );
		EXPECT_EQ( litNear( target.picture(), 8, 32 ), ignore ) << target.picture();
		EXPECT_EQ( litNear( target.picture(), 32, 54 ), !ignore ) << target.picture();
	}
}

TEST_F( CurvesPrimitiveTest, CubicLinesOfAShaderWithoutFragmentStageAreConstantColoured )
{
	// Under a perspective projection the default fragment stage would darken the lines away from the
	// view axis; cubic lines get the constant one, so every lit pixel has the colour itself.
	const std::vector<Imath::V3f> points = { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } };
	CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::bezier(), false, { 4 }, points );
	const Imath::Color4f magenta( 1, 0, 1, 1 );
	StatePtr state = flatState( magenta, { new CurvesPrimitive::UseGLLines( true ) } );
	state->add( new ShaderStateComponent( glslShaderLoader(), TextureLoader::defaultTextureLoader(), "", "", "", new Vorcel::CompoundObject ) );
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );
	target.draw( [&] {
		glMatrixMode( GL_PROJECTION );
		glLoadIdentity();
		glFrustum( -1, 1, -1, 1, 1, 10 );
		glMatrixMode( GL_MODELVIEW );
		glTranslatef( -2, -2, -2 );
		glScalef( 4.0f / 64, 4.0f / 64, 1 );
		curve->render( state.get() );
	} );
	size_t lit = 0;
	size_t exact = 0;
	for( int y = 0; y < 64; ++y )
	{
		for( int x = 0; x < 64; ++x )
		{
			lit += target.picture().lit( x, y );
			exact += target.picture().pixel( x, y ) == magenta;
		}
	}
	EXPECT_GT( lit, 40u ) << target.picture();
	EXPECT_EQ( exact, lit );
}

TEST_F( CurvesPrimitiveTest, SetUpsFollowTheShaderComponentsValuesNotJustItsShader )
{
	// Two components of the same sources compile to one shader; their "Cs" values differ, and the
	// curves must show each in turn.
	const std::vector<Imath::V3f> points = { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } };
	CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::bezier(), false, { 4 }, points, 6.0f );
	for( const Imath::Color3f &cs : { Imath::Color3f( 0, 1, 0 ), Imath::Color3f( 0, 0, 1 ), Imath::Color3f( 0, 1, 0 ) } )
	{
		StatePtr state = flatState( g_red );
		state->add( constantShader( "", "", constantColor( cs ), glslShaderLoader() ) );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { curve->render( state.get() ); } );
		EXPECT_EQ( target.picture().pixel( 32, 32 ), Imath::Color4f( cs.x, cs.y, cs.z, 1 ) );
	}
}

TEST_F( CurvesPrimitiveTest, CountsThatDoNotFitThePointsDrawOnlyWhatLiesWithinThem )
{
	// Five points: a curve of one vertex, one of three along y 16, one of -1, then one of four that
	// runs past the points. Only the three-vertex curve is drawn; nothing reads past the points
	// (GL errors fail the test).
	const std::vector<Imath::V3f> points = { { 4, 60, 0 }, { 8, 16, 0 }, { 32, 16, 0 }, { 56, 16, 0 }, { 8, 48, 0 } };
	for( bool lines : { false, true } )
	{
		for( bool periodic : { false, true } )
		{
			SCOPED_TRACE( std::string( lines ? "lines" : "ribbons" ) + ( periodic ? " periodic" : " open" ) );
			CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::linear(), periodic, { 1, 3, -1, 4 }, points, 3.0f );
			StatePtr state = flatState( g_red, { new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 3 ) } );
			RenderTarget target( 64, RenderTarget::pixels( 64 ) );
			target.draw( [&] { curve->render( state.get() ); } );
			EXPECT_TRUE( litNear( target.picture(), 20, 16 ) ) << target.picture();
			EXPECT_TRUE( litNear( target.picture(), 44, 16 ) ) << target.picture();
			EXPECT_FALSE( litNear( target.picture(), 4, 58, 2 ) ) << target.picture();
			EXPECT_FALSE( litNear( target.picture(), 30, 48, 2 ) ) << target.picture();
		}
	}
}

TEST_F( CurvesPrimitiveTest, AVariableWithFewerValuesThanTheCurvesVerticesIsRefused )
{
	// Two curves of 4 vertices along y 16 and y 48. Every vertex reads its value from every vertex
	// attribute, so a variable holding fewer values than the counts claim would be read past its
	// end: it is refused with one warning naming it, and the curves are drawn as without it.
	const std::vector<Imath::V3f> points = {
		{ 8, 16, 0 }, { 24, 16, 0 }, { 40, 16, 0 }, { 56, 16, 0 },
		{ 8, 48, 0 }, { 24, 48, 0 }, { 40, 48, 0 }, { 56, 48, 0 },
	};
	const Imath::Color3f green( 0, 1, 0 );
	struct Case
	{
		const char *description;
		Vorcel::CubicBasisf basis;
		PrimitiveVariable variable;
		size_t values;
	};
	const Case cases[] = {
		{ "Vertex colour", Vorcel::CubicBasisf::linear(), PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( { green, green } ) ), 2 },
		{ "empty Vertex colour", Vorcel::CubicBasisf::bezier(), PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData() ), 0 },
		// One value at each end of each cubic segment is Varying's size, but every vertex is read.
		{ "Varying colour", Vorcel::CubicBasisf::bezier(), PrimitiveVariable( PrimitiveVariable::Varying, new Vorcel::Color3fVectorData( { green, green, green, green } ) ), 4 },
		{ "Uniform colour", Vorcel::CubicBasisf::linear(), PrimitiveVariable( PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( { green, green } ) ), 2 },
		{ "Invalid colour", Vorcel::CubicBasisf::bSpline(), PrimitiveVariable( PrimitiveVariable::Invalid, new Vorcel::Color3fVectorData( { green } ) ), 1 },
	};
	for( const Case &c : cases )
	{
		for( bool lines : { false, true } )
		{
			SCOPED_TRACE( std::string( c.description ) + ( lines ? " lines" : " ribbons" ) );
			CurvesPrimitivePtr reference = curves( c.basis, false, { 4, 4 }, points, 4.0f );
			CurvesPrimitivePtr curve = curves( c.basis, false, { 4, 4 }, points, 4.0f );
			{
				CapturedMessages captured;
				curve->addPrimitiveVariable( "Cs", c.variable );
				expectMessages( captured.messages(), { {
					Vorcel::Msg::Warning, "CurvesPrimitive::addPrimitiveVariable",
					"Primitive variable \"Cs\" has " + std::to_string( c.values ) + " of the 8 values it needs; it is ignored."
				} } );
			}
			StatePtr state = flatState( g_red, { new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 3 ) } );
			RenderTarget target( 64, RenderTarget::pixels( 64 ) );
			target.draw( [&] { curve->render( state.get() ); } );
			RenderTarget expected( 64, RenderTarget::pixels( 64 ) );
			expected.draw( [&] { reference->render( state.get() ); } );
			EXPECT_EQ( target.picture(), expected.picture() );
			EXPECT_GT( target.picture().litCount(), 60u );
			size_t red = 0;
			for( int y = 0; y < 64; ++y )
			{
				for( int x = 0; x < 64; ++x )
				{
					red += target.picture().pixel( x, y ) == g_red;
				}
			}
			EXPECT_EQ( red, target.picture().litCount() );
		}
	}
}

TEST_F( CurvesPrimitiveTest, AddingPositionsTwiceBoundsBoth )
{
	CurvesPrimitivePtr curve = curves( Vorcel::CubicBasisf::linear(), false, { 2 }, { { 0, 0, 0 }, { 1, 1, 1 } } );
	curve->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { -1, 2, 0 }, { 0, 0, 3 } } ) ) );
	EXPECT_EQ( curve->bound(), Imath::Box3f( Imath::V3f( -1, 0, 0 ), Imath::V3f( 1, 2, 3 ) ) );
	EXPECT_TRUE( curve->isInstanceOf( "VorcelGL::Primitive" ) );
	EXPECT_TRUE( curve->isInstanceOf( "VorcelGL::Renderable" ) );
	EXPECT_EQ( std::string( curve->typeName() ), "VorcelGL::CurvesPrimitive" );
}

} // namespace

namespace
{

TEST( CurvesPrimitiveSourcesTest, TheGeometryStagesStartWithTheirVersionAndIncludeTheCurvesHeader )
{
	struct Case { const char *name; const std::string &source; size_t length; const char *declaration; };
	const Case cases[] = {
		{ "cubic lines", CurvesPrimitive::cubicLinesGeometrySource(), 385, "VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_LINES_PARAMETERS" },
		{ "cubic ribbons", CurvesPrimitive::cubicRibbonsGeometrySource(), 858, "VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS" },
		{ "linear ribbons", CurvesPrimitive::linearRibbonsGeometrySource(), 594, "VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS" },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( c.source.compare( 0, 27, "#version 150 compatibility\n" ), 0 );
		EXPECT_NE( c.source.find( "#include \"VorcelGL/CurvesPrimitive.h\"" ), std::string::npos );
		EXPECT_NE( c.source.find( c.declaration ), std::string::npos );
		EXPECT_EQ( c.source.size(), c.length );
	}
}

} // namespace
