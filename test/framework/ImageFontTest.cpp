#include "TemporaryDirectory.h"

#include "VorcelImage/Font.h"

#include "VorcelScene/Font.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

using namespace Vorcel;

namespace
{

const char *g_fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// One cell of the atlas, addressed in pixels from its top left corner.
class Cell
{

	public :

		Cell( const VorcelImage::ImagePrimitive *atlas, const Imath::Box2f &bound, int code )
			:	m_bound( bound )
		{
			const Imath::Box2i &window = atlas->getDataWindow();
			m_width = window.size().x + 1;
			m_cellWidth = m_width / 16;
			m_cellHeight = ( window.size().y + 1 ) / 8;
			m_x0 = ( code % 16 ) * m_cellWidth;
			m_y0 = ( code / 16 ) * m_cellHeight;
			m_values = &atlas->getChannel<float>( "Y" )->readable();
		}

		int width() const { return m_cellWidth; }
		int height() const { return m_cellHeight; }

		float operator()( int x, int y ) const
		{
			return (*m_values)[( m_y0 + y ) * m_width + m_x0 + x];
		}

		/// The area that pixel (x, y) covers, in ems; the cell spans the whole bound.
		Imath::Box2f pixelBox( int x, int y ) const
		{
			const Imath::V2f size = m_bound.size();
			const float left = m_bound.min.x + size.x * x / m_cellWidth;
			const float top = m_bound.max.y - size.y * y / m_cellHeight;
			return Imath::Box2f( Imath::V2f( left, top - size.y / m_cellHeight ), Imath::V2f( left + size.x / m_cellWidth, top ) );
		}

	private :

		Imath::Box2f m_bound;
		int m_width;
		int m_cellWidth;
		int m_cellHeight;
		int m_x0;
		int m_y0;
		const std::vector<float> *m_values;

};

bool inside( const Imath::Box2f &inner, const Imath::Box2f &outer )
{
	return outer.intersects( inner.min ) && outer.intersects( inner.max );
}

} // namespace

TEST( ImageFontTest, TheAtlasIsSixteenByEightCellsOfOneFloatChannel )
{
	VorcelImage::FontPtr font = new VorcelImage::Font( g_fontFile );
	VorcelImage::ConstImagePrimitivePtr atlas = font->image();
	ASSERT_TRUE( atlas );
	EXPECT_EQ( font->image(), atlas );

	const Imath::Box2i &window = atlas->getDataWindow();
	EXPECT_EQ( window.min, Imath::V2i( 0 ) );
	EXPECT_EQ( atlas->getDisplayWindow(), window );
	EXPECT_EQ( ( window.size().x + 1 ) % 16, 0 );
	EXPECT_EQ( ( window.size().y + 1 ) % 8, 0 );
	EXPECT_GT( window.size().x, 16 * 16 );
	EXPECT_TRUE( atlas->getChannel<float>( "Y" ) );
	EXPECT_EQ( atlas->channels.size(), 1u );
}

TEST( ImageFontTest, TheBoundIsTheSceneFontsBound )
{
	// Quads of the scene font's bound are mapped onto the cells, so the two must agree.
	VorcelImage::FontPtr imageFont = new VorcelImage::Font( g_fontFile );
	VorcelScene::FontPtr sceneFont = new VorcelScene::Font( g_fontFile );
	const Imath::Box2f a = imageFont->bound();
	const Imath::Box2f b = sceneFont->bound();
	ASSERT_FALSE( a.isEmpty() );
	// The scene font flattens curves to a thousandth of an em.
	for( int i = 0; i < 2; ++i )
	{
		EXPECT_NEAR( a.min[i], b.min[i], 0.002f );
		EXPECT_NEAR( a.max[i], b.max[i], 0.002f );
	}
}

TEST( ImageFontTest, TheCellOfIIsLitWhereTheGlyphIsAndDarkElsewhere )
{
	VorcelImage::FontPtr font = new VorcelImage::Font( g_fontFile );
	VorcelScene::FontPtr sceneFont = new VorcelScene::Font( g_fontFile );
	VorcelImage::ConstImagePrimitivePtr atlas = font->image();

	// "I" is a plain bar, so its glyph box is exactly what is filled.
	const Imath::Box2f glyph = sceneFont->bound( 'I' );
	ASSERT_FALSE( glyph.isEmpty() );
	const Cell cell( atlas.get(), font->bound(), 'I' );

	// Pixels wholly inside the bar are lit, those wholly a pixel or more away dark;
	// a little slack for the scene font's bound being measured on flattened curves.
	const Imath::V2f pixelSize = cell.pixelBox( 0, 0 ).size();
	const Imath::Box2f inner( glyph.min + pixelSize * 0.15f, glyph.max - pixelSize * 0.15f );
	const Imath::Box2f outer( glyph.min - pixelSize, glyph.max + pixelSize );

	int lit = 0;
	for( int y = 0; y < cell.height(); ++y )
	{
		for( int x = 0; x < cell.width(); ++x )
		{
			const Imath::Box2f pixel = cell.pixelBox( x, y );
			if( inside( pixel, inner ) )
			{
				EXPECT_GT( cell( x, y ), 0.99f ) << x << " " << y;
				++lit;
			}
			else if( !inside( pixel, outer ) )
			{
				EXPECT_EQ( cell( x, y ), 0.0f ) << x << " " << y;
			}
		}
	}
	// The bar is some 6 pixels wide and 45 tall at this size.
	EXPECT_GT( lit, 100 );
}

TEST( ImageFontTest, GlyphsReachEveryEdgeOfTheCells )
{
	// The cells span the union of the glyph boxes: some glyph touches each side,
	// and none is cut off (its box fits the bound by construction).
	VorcelImage::FontPtr font = new VorcelImage::Font( g_fontFile );
	VorcelImage::ConstImagePrimitivePtr atlas = font->image();

	bool left = false, right = false, top = false, bottom = false;
	for( int code = 0; code < 128; ++code )
	{
		const Cell cell( atlas.get(), font->bound(), code );
		for( int i = 0; i < cell.height(); ++i )
		{
			left = left || cell( 0, i ) > 0.0f;
			right = right || cell( cell.width() - 1, i ) > 0.0f;
		}
		for( int i = 0; i < cell.width(); ++i )
		{
			top = top || cell( i, 0 ) > 0.0f;
			bottom = bottom || cell( i, cell.height() - 1 ) > 0.0f;
		}
	}
	EXPECT_TRUE( left );
	EXPECT_TRUE( right );
	EXPECT_TRUE( top );
	EXPECT_TRUE( bottom );
}

TEST( ImageFontTest, BlankCharactersHaveDarkCells )
{
	VorcelImage::FontPtr font = new VorcelImage::Font( g_fontFile );
	VorcelImage::ConstImagePrimitivePtr atlas = font->image();
	for( int code : { 0, 9, 10, 31, 32, 127 } )
	{
		const Cell cell( atlas.get(), font->bound(), code );
		float sum = 0.0f;
		for( int y = 0; y < cell.height(); ++y )
		{
			for( int x = 0; x < cell.width(); ++x )
			{
				sum += cell( x, y );
			}
		}
		EXPECT_EQ( sum, 0.0f ) << code;
	}
}

TEST( ImageFontTest, UnreadableFilesThrowIOExceptions )
{
	const VorcelGLTest::TemporaryDirectory directory;
	const std::string text = directory.write( "notAFont.ttf", "not a font" ).string();

	for( const std::string &fileName : { text, directory.fileName( "missing.ttf" ) } )
	{
		try
		{
			VorcelImage::FontPtr font = new VorcelImage::Font( fileName );
			ADD_FAILURE() << fileName;
		}
		catch( const IOException &e )
		{
			EXPECT_EQ( std::string( e.what() ), "Unable to load font \"" + fileName + "\"." );
		}
	}
}
