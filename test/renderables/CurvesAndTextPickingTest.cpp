#include "DrawingTestSupport.h"
#include "GLTestFixture.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/TextPrimitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <set>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class CurvesAndTextPickingTest : public GLTest
{
};

const Selector::Mode g_modes[] = { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender };

TEST_F( CurvesAndTextPickingTest, CurvesArePickedAlongTheCurveInEveryModeAsLinesAndAsRibbons )
{
	// A Bezier arch over control points (8, 8), (8, 56), (56, 56), (56, 8): it passes (32, 44) and
	// neither the control polygon's top edge at (32, 56) nor the middle of its hull at (32, 20). GL
	// selection on Mesa would hit the control polygon, so the curve must be drawn along itself there.
	CurvesPrimitivePtr curves = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), 2.0f );
	curves->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } } )
	) );
	for( bool lines : { false, true } )
	{
		const std::string name = lines ? "curveLines" : "curveRibbons";
		ScenePtr scene = namedScene( name, curves, { new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 2 ) } );
		for( Selector::Mode mode : g_modes )
		{
			SCOPED_TRACE( name + " " + std::to_string( int( mode ) ) );
			EXPECT_EQ( pick( *scene, mode, around( 32, 44 ) ), std::set<std::string>( { name } ) );
			EXPECT_EQ( pick( *scene, mode, around( 32, 56 ) ), std::set<std::string>() );
			EXPECT_EQ( pick( *scene, mode, around( 32, 20 ) ), std::set<std::string>() );
		}
	}

	// Linear curves are picked along their polyline.
	CurvesPrimitivePtr polyline = new CurvesPrimitive( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 3 } ), 2.0f );
	polyline->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { 8, 8, 0 }, { 32, 56, 0 }, { 56, 8, 0 } } )
	) );
	for( bool lines : { false, true } )
	{
		ScenePtr scene = namedScene( "polyline", polyline, { new CurvesPrimitive::UseGLLines( lines ) } );
		for( Selector::Mode mode : g_modes )
		{
			SCOPED_TRACE( std::string( lines ? "lines " : "ribbons " ) + std::to_string( int( mode ) ) );
			EXPECT_EQ( pick( *scene, mode, around( 20, 32 ) ), std::set<std::string>( { "polyline" } ) );
			EXPECT_EQ( pick( *scene, mode, around( 32, 20 ) ), std::set<std::string>() );
		}
	}
}

TEST_F( CurvesAndTextPickingTest, TextIsPickedByItsNameInEveryModeAsMeshesAndAsSprites )
{
	FontPtr font = FontLoader::defaultFontLoader()->load( "DejaVuSans.ttf" );
	ASSERT_TRUE( font ) << "VORCEL_FONT_PATHS must reach DejaVu Sans";
	TextPrimitivePtr text = new TextPrimitive( "H", font );
	// "H" at 32 pixels to the em from (16, 16): its stems and bar lie between about x 20 and 40.
	const Imath::M44f transform = Imath::M44f().setScale( Imath::V3f( 32 ) ) * Imath::M44f().setTranslation( Imath::V3f( 16, 16, 0 ) );
	for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
	{
		const std::string name = type == TextPrimitive::Mesh ? "textMeshes" : "textSprites";
		ScenePtr scene = namedScene( name, text, { new TextPrimitive::Type( type ) }, transform );
		for( Selector::Mode mode : g_modes )
		{
			SCOPED_TRACE( name + " " + std::to_string( int( mode ) ) );
			EXPECT_EQ( pick( *scene, mode, Imath::Box2f( Imath::V2f( 0.25f, 0.5f ), Imath::V2f( 0.7f, 0.7f ) ) ), std::set<std::string>( { name } ) );
			EXPECT_EQ( pick( *scene, mode, Imath::Box2f( Imath::V2f( 0.8f, 0.05f ), Imath::V2f( 0.95f, 0.15f ) ) ), std::set<std::string>() );

			// Not selectable: not picked, in no mode.
			ScenePtr hidden = namedScene( name, text, { new TextPrimitive::Type( type ), new Primitive::Selectable( false ) }, transform );
			EXPECT_EQ( pick( *hidden, mode, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ) ), std::set<std::string>() );
		}
	}
}

} // namespace

