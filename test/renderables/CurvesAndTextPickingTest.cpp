#include "ChildTestRun.h"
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
#include "VorcelGL/VorcelGL.h"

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

// The one pixel (x, y) of the 64 x 64 view, y up as in the scene.
Imath::Box2f pixelAt( int x, int y )
{
	return Imath::Box2f( Imath::V2f( x / 64.0f, 1 - ( y + 1 ) / 64.0f ), Imath::V2f( ( x + 1 ) / 64.0f, 1 - y / 64.0f ) );
}

// Ribbons of width 10, each with pixels that lie wholly on it and pixels that lie wholly off it.
// GL selection takes no notice of geometry stages, so there the library draws the ribbons itself;
// every mode must hit what the ribbons cover, not only their centre line.
void expectRibbonsHitAcrossTheirWidth()
{
	struct Case
	{
		const char *name;
		Vorcel::CubicBasisf basis;
		std::vector<Imath::V3f> points;
		std::vector<Imath::V2i> on;
		std::vector<Imath::V2i> off;
		bool perspective;
	};
	// Rows 27 to 36 lie within 5 of y 32; rows 26 and 37 touch the edges and are left out.
	const std::vector<Imath::V2i> across = {
		{ 20, 27 }, { 20, 28 }, { 20, 29 }, { 20, 30 }, { 20, 31 }, { 20, 32 }, { 20, 33 }, { 20, 34 }, { 20, 35 }, { 20, 36 }
	};
	const std::vector<Imath::V2i> beside = { { 20, 25 }, { 20, 38 }, { 20, 41 } };
	const std::vector<Imath::V2i> acrossTheAxis = { { 32, 27 }, { 32, 29 }, { 32, 31 }, { 32, 32 }, { 32, 34 }, { 32, 36 } };
	const std::vector<Imath::V2i> besideTheAxis = { { 32, 25 }, { 32, 38 } };
	const Case cases[] = {
		{ "straight linear ribbon", Vorcel::CubicBasisf::linear(), { { 8, 32, 0 }, { 32, 32, 0 }, { 56, 32, 0 } }, across, beside, false },
		{ "straight cubic ribbon", Vorcel::CubicBasisf::bezier(), { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } }, across, beside, false },
		// The outer corner of the mitre at (45, 11), the inner one at (35, 21).
		{
			"linear ribbon round a corner", Vorcel::CubicBasisf::linear(), { { 8, 16, 0 }, { 40, 16, 0 }, { 40, 56, 0 } },
			{ { 24, 11 }, { 24, 20 }, { 44, 11 }, { 36, 20 }, { 36, 40 }, { 44, 40 } },
			{ { 24, 9 }, { 24, 22 }, { 46, 9 }, { 33, 40 }, { 47, 40 }, { 32, 28 } },
			false
		},
		// Its top at (32, 44), where the ribbon runs from y 39 to 49.
		{
			"cubic arch", Vorcel::CubicBasisf::bezier(), { { 8, 8, 0 }, { 8, 56, 0 }, { 56, 56, 0 }, { 56, 8, 0 } },
			{ { 32, 40 }, { 32, 42 }, { 32, 44 }, { 32, 47 } }, { { 32, 36 }, { 32, 51 } }, false
		},
		// Seen in perspective from above the middle of the view: along the axis the ribbon faces the
		// eye as it does in an orthographic view.
		{ "linear ribbon in perspective", Vorcel::CubicBasisf::linear(), { { 8, 32, 0 }, { 32, 32, 0 }, { 56, 32, 0 } }, acrossTheAxis, besideTheAxis, true },
		{ "cubic ribbon in perspective", Vorcel::CubicBasisf::bezier(), { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } }, acrossTheAxis, besideTheAxis, true },
	};
	for( const Case &c : cases )
	{
		CurvesPrimitivePtr ribbon = new CurvesPrimitive( c.basis, false, new Vorcel::IntVectorData( { int( c.points.size() ) } ), 10.0f );
		ribbon->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( c.points ) ) );
		ScenePtr scene = namedScene( c.name, ribbon, {} );
		if( c.perspective )
		{
			// At a distance of 50, a window of 0.64 either side spans the same 64 units.
			scene->setCamera( new Camera(
				Imath::M44f().setTranslation( Imath::V3f( 32, 32, 50 ) ), false, Imath::V2i( 64 ),
				Imath::Box2f( Imath::V2f( -0.64f ), Imath::V2f( 0.64f ) ), Imath::V2f( 1, 100 )
			) );
		}
		for( Selector::Mode mode : g_modes )
		{
			SCOPED_TRACE( std::string( c.name ) + ", mode " + std::to_string( int( mode ) ) );
			for( const Imath::V2i &p : c.on )
			{
				EXPECT_EQ( pick( *scene, mode, pixelAt( p.x, p.y ) ), std::set<std::string>( { c.name } ) ) << p;
			}
			for( const Imath::V2i &p : c.off )
			{
				EXPECT_EQ( pick( *scene, mode, pixelAt( p.x, p.y ) ), std::set<std::string>() ) << p;
			}
		}
	}
}

TEST_F( CurvesAndTextPickingTest, RibbonsArePickedAcrossTheirWholeWidthInEveryMode )
{
	expectRibbonsHitAcrossTheirWidth();
}

TEST_F( CurvesAndTextPickingTest, RibbonsPickedInGLSelectionLeaveTheTransformsAndTheHostsStateAsTheyWere )
{
	// The ribbons are drawn in camera space with the model-view matrix set aside: the curve moved by
	// its group, and a second curve drawn after it under the same matrix, are each hit where they are
	// drawn, and a sibling group after both too.
	auto ribbon = []( const Imath::V3f &from, const Imath::V3f &to ) {
		CurvesPrimitivePtr result = new CurvesPrimitive( Vorcel::CubicBasisf::linear(), false, new Vorcel::IntVectorData( { 2 } ), 6.0f );
		result->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { from, to } ) ) );
		return result;
	};
	ScenePtr scene = namedScene( "movedRibbons", ribbon( Imath::V3f( 0, 0, 0 ), Imath::V3f( 40, 0, 0 ) ), {}, Imath::M44f().setTranslation( Imath::V3f( 12, 16, 0 ) ) );
	GroupPtr moved = Vorcel::runTimeCast<Group>( scene->root()->children().front() );
	ASSERT_TRUE( moved );
	moved->addChild( ribbon( Imath::V3f( 0, 16, 0 ), Imath::V3f( 40, 16, 0 ) ) );
	GroupPtr sibling = new Group;
	sibling->getState()->add( new NameStateComponent( "sibling" ) );
	sibling->setTransform( Imath::M44f().setTranslation( Imath::V3f( 32, 48, 0 ) ) );
	sibling->addChild( ribbon( Imath::V3f( -8, 0, 0 ), Imath::V3f( 8, 0, 0 ) ) );
	scene->root()->addChild( sibling );

	struct Case { Imath::V2i pixel; std::set<std::string> names; };
	const Case cases[] = {
		{ { 30, 18 }, { "movedRibbons" } },
		{ { 50, 14 }, { "movedRibbons" } },
		{ { 30, 33 }, { "movedRibbons" } },
		{ { 30, 40 }, {} },
		{ { 8, 32 }, {} },
		{ { 35, 50 }, { "sibling" } },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.pixel );
		std::vector<HitRecord> hits;
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		HostileHostState hostile;
		target.draw( [&] { scene->select( Selector::GLSelect, pixelAt( c.pixel.x, c.pixel.y ), hits ); } );
		hostile.expectUntouched();
		std::set<std::string> names;
		for( const HitRecord &h : hits )
		{
			names.insert( NameStateComponent::nameFromGLName( h.name ) );
		}
		EXPECT_EQ( names, c.names );
	}
}

TEST_F( CurvesAndTextPickingTest, VariablesOfNoValuesArePickedPastInGLSelection )
{
	// Mesa crashes drawing in GL selection mode from an attribute array of no values.
	CurvesPrimitivePtr curves = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), 4.0f );
	curves->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
		VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { 8, 32, 0 }, { 24, 32, 0 }, { 40, 32, 0 }, { 56, 32, 0 } } )
	) );
	curves->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData() ) );
	for( bool lines : { false, true } )
	{
		SCOPED_TRACE( lines ? "lines" : "ribbons" );
		ScenePtr scene = namedScene( "emptyColours", curves, { new CurvesPrimitive::UseGLLines( lines ) } );
		for( Selector::Mode mode : g_modes )
		{
			EXPECT_EQ( pick( *scene, mode, around( 32, 32 ) ), std::set<std::string>( { "emptyColours" } ) ) << "mode " << mode;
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


namespace
{

// Runs in a process whose context reports GLSL 1.50 (a child of its own in any other process): ribbons are drawn by geometry
// stages, but ID picking falls back to GL selection, so there too ribbons are hit across their width.
class CurvesPickingFallbackTest : public GLTest, public GLSLVersionInChild
{

	protected :

		void SetUp() override
		{
			GLTest::SetUp();
			if( !HasFatalFailure() )
			{
				require( 150, glslVersion() );
			}
		}

};

TEST_F( CurvesPickingFallbackTest, RibbonsArePickedAcrossTheirWholeWidthInEveryMode )
{
	if( ranInChild() )
	{
		return;
	}
	expectRibbonsHitAcrossTheirWidth();
}

} // namespace
