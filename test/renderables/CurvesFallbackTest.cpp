#include "ChildTestRun.h"
#include "DrawingTestSupport.h"
#include "GLTestFixture.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// The fallback needs a context that reports GLSL 1.40, below what geometry stages need, which a
// driver decides once per process: in any other process, each test runs itself again in a child
// process whose Mesa reports GLSL 1.40, and passes when the child passes.
class CurvesFallbackTest : public GLTest, public GLSLVersionInChild
{

	protected :

		void SetUp() override
		{
			GLTest::SetUp();
			if( !HasFatalFailure() )
			{
				require( 140, glslVersion() );
			}
		}

};

TEST_F( CurvesFallbackTest, EveryCurveIsDrawnAsLinearGLLinesWhateverTheStateAsks )
{
	if( ranInChild() )
	{
		return;
	}
	// Bezier control points (8, 8), (8, 56), (56, 56), (56, 8), asked for as ribbons 10 wide, with the
	// basis honoured: the lines run straight through the control points, 3 pixels wide, and the
	// curve's own middle (32, 44) stays clear.
	CurvesPrimitivePtr curve = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), 10.0f );
	curve->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { 8.5f, 8, 0 }, { 8.5f, 56.5f, 0 }, { 56, 56.5f, 0 }, { 56, 8, 0 } } )
	) );
	for( bool useGLLines : { false, true } )
	{
		SCOPED_TRACE( useGLLines );
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), {
			new CurvesPrimitive::UseGLLines( useGLLines ), new CurvesPrimitive::IgnoreBasis( false ), new CurvesPrimitive::GLLineWidth( 3 )
		} );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		HostileHostState hostile;
		target.draw( [&] { curve->render( state.get() ); } );
		hostile.expectUntouched();
		EXPECT_EQ( target.picture().pixel( 8, 32 ), Imath::Color4f( 1, 0, 0, 1 ) ) << target.picture();
		EXPECT_EQ( target.picture().litRunsInRow( 32 ), 2 ) << target.picture();
		EXPECT_FALSE( target.picture().lit( 32, 44 ) ) << target.picture();
		int across = 0;
		for( int y = 0; y < 64; ++y )
		{
			across += target.picture().lit( 32, y );
		}
		EXPECT_EQ( across, 3 ) << target.picture();
	}
}

} // namespace

namespace
{

TEST_F( CurvesFallbackTest, TheLinesArePickedByTheirNameInEveryMode )
{
	if( ranInChild() )
	{
		return;
	}
	// What is drawn is the polyline through the control points, so that is where the curve is hit.
	CurvesPrimitivePtr curve = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), 10.0f );
	curve->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } } )
	) );
	ScenePtr scene = namedScene( "fallbackCurve", curve, { new CurvesPrimitive::GLLineWidth( 2 ) } );
	for( Selector::Mode mode : { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender } )
	{
		SCOPED_TRACE( int( mode ) );
		EXPECT_EQ( pick( *scene, mode, around( 32, 56 ) ), std::set<std::string>( { "fallbackCurve" } ) );
		EXPECT_EQ( pick( *scene, mode, around( 32, 30 ) ), std::set<std::string>() );
	}
}

} // namespace
