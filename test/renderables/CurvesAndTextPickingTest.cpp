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
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/Font.h"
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

TEST_F( CurvesAndTextPickingTest, OnlyWhatTheGlyphsCoverIsPickedInEveryMode )
{
	// Every sprite quad spans the whole font's box, so most of it is transparent texels: the gap
	// between the two "i"s of "i  i" is such a part of the quads around it, and no hit, whether the
	// text is drawn as sprites or as meshes. A stem of an "i" is a hit, also in a colour of no
	// opacity, which hides the sprites from the eye but not from picking, as it hides no mesh.
	FontPtr font = FontLoader::defaultFontLoader()->load( "DejaVuSans.ttf" );
	ASSERT_TRUE( font ) << "VORCEL_FONT_PATHS must reach DejaVu Sans";
	const VorcelScene::Font &core = *font->coreFont();
	const std::string text = "i  i";
	float secondX = 0;
	for( size_t i = 0; i + 1 < text.size(); ++i )
	{
		secondX += core.advance( text[i], text[i + 1] ).x;
	}
	const Imath::Box2f i = core.bound( 'i' );
	// 48 pixels to the em from (8, 16).
	const float scale = 48;
	const Imath::M44f transform = Imath::M44f().setScale( Imath::V3f( scale ) ) * Imath::M44f().setTranslation( Imath::V3f( 8, 16, 0 ) );
	const Imath::V2f gap( 8 + scale * ( i.max.x + secondX + i.min.x ) / 2, 16 + scale * i.center().y );
	const Imath::V2f stem( 8 + scale * i.center().x, 16 + scale * ( i.min.y + 0.25f * i.size().y ) );
	ASSERT_GT( scale * ( secondX + i.min.x - i.max.x ), 16 ) << "the gap must be wider than a region and the filtering either side";

	struct Case
	{
		TextPrimitive::RenderType type;
		Imath::Color4f color;
	};
	const Case cases[] = {
		{ TextPrimitive::Mesh, Imath::Color4f( 1 ) },
		{ TextPrimitive::Sprite, Imath::Color4f( 1 ) },
		{ TextPrimitive::Mesh, Imath::Color4f( 1, 1, 1, 0 ) },
		{ TextPrimitive::Sprite, Imath::Color4f( 1, 1, 1, 0 ) },
	};
	for( const Case &c : cases )
	{
		const std::string name = c.type == TextPrimitive::Mesh ? "gapMeshes" : "gapSprites";
		ScenePtr scene = namedScene( name, new TextPrimitive( text, font ), { new TextPrimitive::Type( c.type ), new Color( c.color ) }, transform );
		for( Selector::Mode mode : g_modes )
		{
			SCOPED_TRACE( name + " opacity " + std::to_string( c.color.a ) + " mode " + std::to_string( int( mode ) ) );
			EXPECT_EQ( pick( *scene, mode, around( gap.x, gap.y ) ), std::set<std::string>() );
			const Imath::Box2f stemRegion( Imath::V2f( stem.x - 0.5f, 64 - stem.y - 0.5f ) / 64.0f, Imath::V2f( stem.x + 0.5f, 64 - stem.y + 0.5f ) / 64.0f );
			EXPECT_EQ( pick( *scene, mode, stemRegion ), std::set<std::string>( { name } ) );
		}
	}
}

} // namespace

