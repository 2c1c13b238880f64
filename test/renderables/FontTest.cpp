#include "DrawingTestSupport.h"
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "../../src/renderables/FontDetail.h"

#include "VorcelGL/Font.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TextPrimitive.h"

#include "VorcelScene/Font.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/TypedData.h"

#include "boost/filesystem.hpp"

#include "gtest/gtest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// DejaVu Sans as fontconfig finds it, else at its Debian path.
std::string fontFile()
{
	static std::string file;
	if( file.empty() )
	{
		if( FILE *p = popen( "fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null", "r" ) )
		{
			char buffer[4096] = { 0 };
			const size_t n = fread( buffer, 1, sizeof( buffer ) - 1, p );
			pclose( p );
			file = std::string( buffer, n );
		}
		if( file.empty() || !boost::filesystem::exists( file ) )
		{
			file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
		}
	}
	return file;
}

std::string fontDirectory()
{
	return boost::filesystem::path( fontFile() ).parent_path().string();
}

std::string fontName()
{
	return boost::filesystem::path( fontFile() ).filename().string();
}

// The default loader reads the variable when first made, so it is set while the program loads;
// a host's own setting is kept.
const bool g_fontPathsSet = setenv( "VORCEL_FONT_PATHS", fontDirectory().c_str(), 0 ) == 0;

FontPtr dejaVu()
{
	FontLoaderPtr loader = new FontLoader( Vorcel::SearchPath( fontDirectory() ) );
	FontPtr font = loader->load( fontName() );
	EXPECT_TRUE( font );
	return font;
}

const Imath::Color4f g_red( 1, 0, 0, 1 );
const float g_scale = 48.0f;

StatePtr textState( TextPrimitive::RenderType type, const std::vector<StateComponentPtr> &components = {} )
{
	StatePtr state = flatState( g_red, components );
	state->add( new TextPrimitive::Type( type ) );
	return state;
}

// Draws the text with its origin at (8, 16), 48 pixels to the em, blended as the base state does.
void drawText( RenderTarget &target, const TextPrimitive &text, State *state )
{
	target.draw( [&] {
		glEnable( GL_BLEND );
		glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
		glTranslatef( 8, 16, 0 );
		glScalef( g_scale, g_scale, g_scale );
		text.render( state );
	} );
}

// Pixel coordinates of a point of the text, in ems from its origin.
Imath::V2i pixelOf( const Imath::V2f &p )
{
	return Imath::V2i( int( 8 + p.x * g_scale ), int( 16 + p.y * g_scale ) );
}

class FontTest : public GLTest
{
};

TEST_F( FontTest, TheLoaderReportsAMissingFontOnceAndSharesEachLoadedOne )
{
	FontLoaderPtr loader = new FontLoader( Vorcel::SearchPath( fontDirectory() ) );
	CapturedMessages captured;
	EXPECT_FALSE( loader->load( "missing.ttf" ) );
	EXPECT_FALSE( loader->load( "missing.ttf" ) );
	expectMessages( captured.messages(), { { Vorcel::Msg::Error, "VorcelGL::FontLoader::load", "Couldn't find \"missing.ttf\"." } } );

	FontPtr a = loader->load( fontName() );
	ASSERT_TRUE( a );
	EXPECT_EQ( loader->load( fontName() ), a );
	EXPECT_TRUE( a->isInstanceOf( "VorcelGL::Font" ) );

	// Another name for the same file is another font.
	FontPtr b = loader->load( fontDirectory() + "/./" + fontName() );
	ASSERT_TRUE( b );
	EXPECT_NE( a, b );

	// Forgetting makes the next load look again.
	loader->clear();
	EXPECT_FALSE( loader->load( "missing.ttf" ) );
	EXPECT_EQ( captured.messages().size(), 2u );
	EXPECT_NE( loader->load( fontName() ), a );
}

TEST_F( FontTest, AFileThatIsNoFontIsReportedWithTheFrameworksReasonAndRemembered )
{
	TemporaryDirectory directory;
	const std::string path = directory.write( "broken.ttf", "not a font" ).string();
	std::string reason;
	try
	{
		VorcelScene::Font font( path );
	}
	catch( const std::exception &e )
	{
		reason = e.what();
	}
	ASSERT_NE( reason, "" );

	FontLoaderPtr loader = new FontLoader( Vorcel::SearchPath( directory.path().string() ) );
	CapturedMessages captured;
	EXPECT_FALSE( loader->load( "broken.ttf" ) );
	EXPECT_FALSE( loader->load( "broken.ttf" ) );
	expectMessages( captured.messages(), { { Vorcel::Msg::Error, "VorcelGL::Font::load", "Failed to load \"" + path + "\" ( " + reason + " )." } } );
}

TEST_F( FontTest, TheDefaultLoaderSearchesTheFontPaths )
{
	FontLoader *loader = FontLoader::defaultFontLoader();
	ASSERT_TRUE( loader );
	EXPECT_EQ( FontLoader::defaultFontLoader(), loader );
	EXPECT_TRUE( loader->load( fontName() ) ) << "VORCEL_FONT_PATHS must name " << fontDirectory();
}

TEST_F( FontTest, EachGlyphIsConvertedOnceAndCodesPastTheTableHaveNone )
{
	FontPtr font = dejaVu();
	const MeshPrimitive *a = font->mesh( 'a' );
	ASSERT_TRUE( a );
	EXPECT_EQ( font->mesh( 'a' ), a );
	EXPECT_NE( font->mesh( 'b' ), a );
	EXPECT_FALSE( font->mesh( char( 0xE9 ) ) );
	EXPECT_FALSE( font->mesh( char( 0x80 ) ) );
}

TEST_F( FontTest, GlyphMeshesFillTheOutlineAndLeaveItsHoles )
{
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
	{
		SCOPED_TRACE( type == TextPrimitive::Mesh ? "mesh" : "sprite" );
		StatePtr state = textState( type );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );

		// An "o" has an empty middle between two strokes.
		TextPrimitivePtr o = new TextPrimitive( "o", font );
		{
			// The host leaves another unit active with a texture bound, among other things.
			HostileHostState hostile;
			drawText( target, *o, state.get() );
			hostile.expectUntouched();
		}
		const Imath::V2i oCentre = pixelOf( core.bound( 'o' ).center() );
		EXPECT_FALSE( target.picture().lit( oCentre.x, oCentre.y ) ) << target.picture();
		EXPECT_EQ( target.picture().litRunsInRow( oCentre.y ), 2 ) << target.picture();
		EXPECT_EQ( target.picture().litRunsInColumn( oCentre.x ), 2 ) << target.picture();

		// A "B": crossing both bowls upwards meets the bottom, middle and top bars; across each bowl
		// the stem and the bowl's side.
		TextPrimitivePtr b = new TextPrimitive( "B", font );
		drawText( target, *b, state.get() );
		const Imath::Box2f box = core.bound( 'B' );
		const Imath::V2i centre = pixelOf( box.center() );
		EXPECT_EQ( target.picture().litRunsInColumn( centre.x ), 3 ) << target.picture();
		for( float f : { 0.25f, 0.75f } )
		{
			const Imath::V2i p = pixelOf( Imath::V2f( box.center().x, box.min.y + f * box.size().y ) );
			EXPECT_EQ( target.picture().litRunsInRow( p.y ), 2 ) << target.picture();
		}
	}
}

TEST_F( FontTest, SpritesAndMeshesCoverNearlyTheSamePixels )
{
	// The atlas is a raster of the same outlines; filtered and thresholded at half coverage it may
	// differ from the exact outline by about a pixel along the edges, which stays under 15 percent of
	// the pixels either draws for strokes this size.
	FontPtr font = dejaVu();
	TextPrimitivePtr text = new TextPrimitive( "Hag", font );
	RenderTarget meshes( 200, RenderTarget::pixels( 200 ) ), sprites( 200, RenderTarget::pixels( 200 ) );
	drawText( meshes, *text, textState( TextPrimitive::Mesh ).get() );
	drawText( sprites, *text, textState( TextPrimitive::Sprite ).get() );
	size_t either = 0, differ = 0;
	for( int y = 0; y < 200; ++y )
	{
		for( int x = 0; x < 200; ++x )
		{
			either += meshes.picture().lit( x, y ) || sprites.picture().lit( x, y );
			differ += meshes.picture().lit( x, y ) != sprites.picture().lit( x, y );
		}
	}
	EXPECT_GT( either, 1000u );
	EXPECT_LT( double( differ ) / either, 0.15 ) << meshes.picture() << sprites.picture();

	// Under a depth test, as in any 3-D scene, the overlapping quads must not cut each other's glyphs.
	RenderTarget depthTested( 200, RenderTarget::pixels( 200 ) );
	depthTested.draw( [&] {
		glEnable( GL_DEPTH_TEST );
		glEnable( GL_BLEND );
		glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
		glTranslatef( 8, 16, 0 );
		glScalef( g_scale, g_scale, g_scale );
		text->render( textState( TextPrimitive::Sprite ).get() );
	} );
	EXPECT_EQ( depthTested.picture().litCount(), sprites.picture().litCount() ) << depthTested.picture();
}

TEST_F( FontTest, SpritesMapEachCharacterOntoItsAtlasCell )
{
	std::vector<Imath::V2f> positions, texCoords;
	FontPtr font = dejaVu();
	Detail::fontSpriteQuads( *font->coreFont(), "A", positions, texCoords );
	ASSERT_EQ( texCoords.size(), 4u );
	EXPECT_NEAR( texCoords[0].x, 0.0635f, 1e-6 );
	EXPECT_NEAR( texCoords[0].y, 0.376f, 1e-6 );
	EXPECT_NEAR( texCoords[2].x, 0.1240f, 1e-6 );
	EXPECT_NEAR( texCoords[2].y, 0.499f, 1e-6 );
	// Every quad is the whole font's box at its pen position.
	const Imath::Box2f &b = font->coreFont()->bound();
	EXPECT_EQ( positions[0], b.min );
	EXPECT_EQ( positions[2], b.max );
}

TEST_F( FontTest, CharactersPastTheTableDrawNothingButMoveThePen )
{
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
	{
		SCOPED_TRACE( type == TextPrimitive::Mesh ? "mesh" : "sprite" );
		StatePtr state = textState( type );
		RenderTarget alone( 200, RenderTarget::pixels( 200 ) ), after( 200, RenderTarget::pixels( 200 ) );
		drawText( alone, TextPrimitive( "\xE9", font ), state.get() );
		EXPECT_EQ( alone.picture().litCount(), 0u );

		// "\xE9l" draws the "l" one advance to the right: its stem's column is lit there and not at x 0.
		drawText( after, TextPrimitive( "\xE9l", font ), state.get() );
		const float advance = core.advance( char( 0xE9 ), 'l' ).x;
		ASSERT_GT( advance, 0.1f );
		const Imath::Box2f l = core.bound( 'l' );
		const Imath::V2i moved = pixelOf( Imath::V2f( advance + l.center().x, l.center().y ) );
		const Imath::V2i home = pixelOf( l.center() );
		EXPECT_TRUE( after.picture().lit( moved.x, moved.y ) ) << after.picture();
		EXPECT_FALSE( after.picture().lit( home.x, home.y ) ) << after.picture();
	}
}

TEST_F( FontTest, TextDrawsOnlyInTheTwoDrawingTypesAndSpritesFollowTheSolidPass )
{
	FontPtr font = dejaVu();
	TextPrimitivePtr text = new TextPrimitive( "o", font );
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );

	drawText( target, *text, textState( TextPrimitive::RenderType( 3 ) ).get() );
	EXPECT_EQ( target.picture().litCount(), 0u );
	drawText( target, *text, textState( TextPrimitive::Sprite, { new Primitive::DrawSolid( false ) } ).get() );
	EXPECT_EQ( target.picture().litCount(), 0u );
	drawText( target, TextPrimitive( "\n", font ), textState( TextPrimitive::Mesh ).get() );
	EXPECT_EQ( target.picture().litCount(), 0u );
	drawText( target, TextPrimitive( "", font ), textState( TextPrimitive::Sprite ).get() );
	EXPECT_EQ( target.picture().litCount(), 0u );
}

TEST_F( FontTest, ANewlineStartsTheNextLineBelowAtTheOrigin )
{
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	const float lineHeight = core.bound().size().y * core.getLineSpacing();
	for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
	{
		SCOPED_TRACE( type == TextPrimitive::Mesh ? "mesh" : "sprite" );
		RenderTarget target( 200, RenderTarget::pixels( 200 ) );
		target.draw( [&] {
			glEnable( GL_BLEND );
			glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
			glTranslatef( 8, 150, 0 );
			glScalef( g_scale, g_scale, g_scale );
			TextPrimitive( "ll\nl", font ).render( textState( type ).get() );
		} );
		// The third "l" stands below the first.
		const Imath::Box2f l = core.bound( 'l' );
		EXPECT_TRUE( target.picture().lit( int( 8 + l.center().x * g_scale ), int( 150 + ( l.center().y - lineHeight ) * g_scale ) ) ) << target.picture();
	}
}

TEST_F( FontTest, TheBoundCoversEveryCharacterAtItsPenPosition )
{
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	EXPECT_TRUE( TextPrimitive( "", font ).bound().isEmpty() );

	const Imath::Box3f b = TextPrimitive( "ab", font ).bound();
	const Imath::Box2f a = core.bound( 'a' );
	Imath::Box2f second = core.bound( 'b' );
	second.min += core.advance( 'a', 'b' );
	second.max += core.advance( 'a', 'b' );
	Imath::Box2f expected = a;
	expected.extendBy( second );
	EXPECT_EQ( b, Imath::Box3f( Imath::V3f( expected.min.x, expected.min.y, 0 ), Imath::V3f( expected.max.x, expected.max.y, 0 ) ) );
	EXPECT_TRUE( TextPrimitive( "ab", font ).isInstanceOf( "VorcelGL::Primitive" ) );
}

TEST_F( FontTest, TheBoundHoldsEveryLineWhereTheDrawingPutsIt )
{
	// The renderer culls text by its bound, so every line must lie in it: each character's box at
	// its pen position, a newline starting the next line at x 0, the font's line height lower.
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	const float lineHeight = core.bound().size().y * core.getLineSpacing();
	for( const std::string &text : { std::string( "Hg\nWy" ), std::string( "a\n\nb" ), std::string( "\nTo\n" ), std::string( "Wy\nl" ) } )
	{
		SCOPED_TRACE( text );
		Imath::Box2f expected;
		Imath::V2f pen( 0 );
		for( size_t i = 0; i < text.size(); ++i )
		{
			if( text[i] == '\n' )
			{
				pen = Imath::V2f( 0, pen.y - lineHeight );
				continue;
			}
			const Imath::Box2f c = core.bound( text[i] );
			expected.extendBy( Imath::Box2f( c.min + pen, c.max + pen ) );
			if( i + 1 < text.size() )
			{
				pen += core.advance( text[i], text[i + 1] );
			}
		}
		const Imath::Box3f bound = TextPrimitive( text, font ).bound();
		EXPECT_EQ( bound, Imath::Box3f( Imath::V3f( expected.min.x, expected.min.y, 0 ), Imath::V3f( expected.max.x, expected.max.y, 0 ) ) );

		// And what is drawn lies in it, in both drawing types (the atlas raster may reach a pixel
		// past the outline).
		for( TextPrimitive::RenderType type : { TextPrimitive::Mesh, TextPrimitive::Sprite } )
		{
			SCOPED_TRACE( type == TextPrimitive::Mesh ? "mesh" : "sprite" );
			RenderTarget target( 200, RenderTarget::pixels( 200 ) );
			target.draw( [&] {
				glEnable( GL_BLEND );
				glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
				glTranslatef( 8, 150, 0 );
				glScalef( g_scale, g_scale, g_scale );
				TextPrimitive( text, font ).render( textState( type ).get() );
			} );
			const float slack = type == TextPrimitive::Mesh ? 0.0f : 1.0f;
			size_t outside = 0;
			for( int y = 0; y < target.size(); ++y )
			{
				for( int x = 0; x < target.size(); ++x )
				{
					// The pixel's centre, in ems from the text's origin.
					const Imath::V2f p( ( x + 0.5f - 8 ) / g_scale, ( y + 0.5f - 150 ) / g_scale );
					const bool inside =
						p.x >= bound.min.x - slack / g_scale && p.x <= bound.max.x + slack / g_scale &&
						p.y >= bound.min.y - slack / g_scale && p.y <= bound.max.y + slack / g_scale;
					outside += target.picture().lit( x, y ) && !inside;
				}
			}
			EXPECT_GT( target.picture().litCount(), 100u ) << target.picture();
			EXPECT_EQ( outside, 0u ) << target.picture();
		}
	}
}

TEST_F( FontTest, SpritesDrawInTheStatesColourAndGiveTheHostItsCurrentValuesBack )
{
	// Sprites draw with the fixed-function pipeline, which takes the current colour: whatever a host
	// or an earlier draw left current, they draw in the state's colour, and leave the host's current.
	FontPtr font = dejaVu();
	const VorcelScene::Font &core = *font->coreFont();
	TextPrimitivePtr text = new TextPrimitive( "l", font );
	const Imath::Box2f l = core.bound( 'l' );
	const Imath::V2i stem = pixelOf( l.center() );
	for( const Imath::Color4f &hostColor : { Imath::Color4f( 0, 0, 0, 0 ), Imath::Color4f( 0.3f, 0.9f, 0.1f, 0.25f ), Imath::Color4f( 1 ) } )
	{
		SCOPED_TRACE( "host colour " + std::to_string( hostColor.r ) + " " + std::to_string( hostColor.a ) );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		Imath::Color4f colorAfter;
		GLfloat texCoordAfter[4] = {};
		target.draw( [&] {
			glColor4fv( hostColor.getValue() );
			glTexCoord4f( 0.7f, 0.2f, 0.5f, 2.0f );
			glTranslatef( 8, 16, 0 );
			glScalef( g_scale, g_scale, g_scale );
			text->render( textState( TextPrimitive::Sprite ).get() );
			glGetFloatv( GL_CURRENT_COLOR, colorAfter.getValue() );
			glGetFloatv( GL_CURRENT_TEXTURE_COORDS, texCoordAfter );
		} );
		const Imath::Color4f p = target.picture().pixel( stem.x, stem.y );
		EXPECT_NEAR( p.r, 1, 0.01 ) << target.picture();
		EXPECT_NEAR( p.g, 0, 0.01 );
		EXPECT_NEAR( p.a, 1, 0.01 );
		EXPECT_EQ( colorAfter, hostColor );
		EXPECT_EQ( std::vector<GLfloat>( texCoordAfter, texCoordAfter + 4 ), std::vector<GLfloat>( { 0.7f, 0.2f, 0.5f, 2.0f } ) );
	}
}

TEST_F( FontTest, AnAtlasImageWithoutItsChannelThrowsRatherThanUploadNothing )
{
	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ) );
	EXPECT_EQ(
		thrownText( [&] { Detail::fontAtlasTexture( image.get() ); } ),
		"VorcelGL::Font::texture : the glyph atlas image has no float channel \"Y\"."
	);
	image->channels["Y"] = new Vorcel::FloatVectorData( std::vector<float>( 4, 1.0f ) );
	EXPECT_TRUE( Detail::fontAtlasTexture( image.get() ) );
	FontPtr font = dejaVu();
	EXPECT_TRUE( font->texture() );
	EXPECT_EQ( font->texture(), font->texture() );
}

} // namespace
