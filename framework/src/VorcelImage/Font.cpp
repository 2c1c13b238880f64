#include "VorcelImage/Font.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cmath>
#include <mutex>

using namespace Vorcel;
using namespace VorcelImage;

namespace
{

const int g_numCharacters = 128;
const int g_columns = 16;
const int g_rows = 8;
// Square power-of-two cells make a 1024 x 512 atlas, which GL takes without rescaling.
const int g_cellWidth = 64;
const int g_cellHeight = 64;

// Outlines in font units, unhinted: the atlas is scaled to the em, not to a pixel grid.
const FT_Int32 g_loadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

} // namespace

struct Font::MemberData
{

	MemberData( const std::string &fileName )
		:	fileName( fileName ), library( nullptr ), face( nullptr )
	{
		if( FT_Init_FreeType( &library ) )
		{
			throw IOException( "Unable to initialise FreeType." );
		}
		if( FT_New_Face( library, fileName.c_str(), 0, &face ) )
		{
			FT_Done_FreeType( library );
			throw IOException( boost::str( boost::format( "Unable to load font \"%s\"." ) % fileName ) );
		}
		if( !FT_IS_SCALABLE( face ) || face->units_per_EM == 0 )
		{
			FT_Done_Face( face );
			FT_Done_FreeType( library );
			throw IOException( boost::str( boost::format( "Font \"%s\" has no outlines." ) % fileName ) );
		}
		// Character codes are Unicode; a font without a Unicode map keeps its default one.
		FT_Select_Charmap( face, FT_ENCODING_UNICODE );

		for( int c = 0; c < g_numCharacters; ++c )
		{
			if( const FT_Outline *outline = loadOutline( c ) )
			{
				FT_BBox box;
				FT_Outline_Get_BBox( const_cast<FT_Outline *>( outline ), &box );
				const float em = face->units_per_EM;
				bound.extendBy( Imath::V2f( box.xMin / em, box.yMin / em ) );
				bound.extendBy( Imath::V2f( box.xMax / em, box.yMax / em ) );
			}
		}
	}

	~MemberData()
	{
		FT_Done_Face( face );
		FT_Done_FreeType( library );
	}

	/// The outline of a character in font units, in the face's glyph slot (valid
	/// until the next load); null for blank characters. As the scene font does,
	/// control characters are blank and a printable character the font lacks gets
	/// its missing-character glyph, so that sprites and glyph meshes agree.
	FT_Outline *loadOutline( int c )
	{
		if( c < 32 || c == 127 )
		{
			return nullptr;
		}
		const FT_UInt glyphIndex = FT_Get_Char_Index( face, c );
		if( FT_Load_Glyph( face, glyphIndex, g_loadFlags ) )
		{
			return nullptr;
		}
		FT_GlyphSlot slot = face->glyph;
		if( slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points == 0 )
		{
			return nullptr;
		}
		return &slot->outline;
	}

	ImagePrimitivePtr render()
	{
		const int width = g_columns * g_cellWidth;
		const int height = g_rows * g_cellHeight;
		const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( width - 1, height - 1 ) );
		ImagePrimitivePtr result = new ImagePrimitive( window, window );
		FloatVectorDataPtr y = result->createChannel<float>( "Y" );
		std::vector<float> &pixels = y->writable();

		const Imath::V2f size = bound.size();
		if( bound.isEmpty() || size.x <= 0.0f || size.y <= 0.0f )
		{
			return result;
		}

		// Em units to 26.6 pixel units of a cell: bound.min at the cell's corner,
		// bound.max at the opposite one.
		const double em = face->units_per_EM;
		const double scaleX = 64.0 * g_cellWidth / ( size.x * em );
		const double scaleY = 64.0 * g_cellHeight / ( size.y * em );
		const double offsetX = bound.min.x * em;
		const double offsetY = bound.min.y * em;

		std::vector<unsigned char> cell( g_cellWidth * g_cellHeight );
		for( int c = 0; c < g_numCharacters; ++c )
		{
			FT_Outline *outline = loadOutline( c );
			if( !outline )
			{
				continue;
			}
			for( int i = 0; i < outline->n_points; ++i )
			{
				FT_Vector &p = outline->points[i];
				p.x = std::lround( ( p.x - offsetX ) * scaleX );
				p.y = std::lround( ( p.y - offsetY ) * scaleY );
			}

			std::fill( cell.begin(), cell.end(), 0 );
			// A positive pitch puts the cell's top row first, as the image holds it.
			FT_Bitmap bitmap = FT_Bitmap();
			bitmap.rows = g_cellHeight;
			bitmap.width = g_cellWidth;
			bitmap.pitch = g_cellWidth;
			bitmap.buffer = cell.data();
			bitmap.num_grays = 256;
			bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
			if( FT_Outline_Get_Bitmap( library, outline, &bitmap ) )
			{
				continue;
			}

			const int x0 = ( c % g_columns ) * g_cellWidth;
			const int y0 = ( c / g_columns ) * g_cellHeight;
			for( int row = 0; row < g_cellHeight; ++row )
			{
				for( int column = 0; column < g_cellWidth; ++column )
				{
					pixels[( y0 + row ) * width + x0 + column] = cell[row * g_cellWidth + column] / 255.0f;
				}
			}
		}
		return result;
	}

	const std::string fileName;
	FT_Library library;
	FT_Face face;
	Imath::Box2f bound;

	// Guards the face and the lazily made atlas.
	std::mutex mutex;
	ConstImagePrimitivePtr image;

};

Font::Font( const std::string &fileName )
	:	m_data( new MemberData( fileName ) )
{
}

Font::~Font()
{
}

const std::string &Font::fileName() const
{
	return m_data->fileName;
}

const Imath::Box2f &Font::bound() const
{
	return m_data->bound;
}

ConstImagePrimitivePtr Font::image() const
{
	std::lock_guard<std::mutex> lock( m_data->mutex );
	if( !m_data->image )
	{
		m_data->image = m_data->render();
	}
	return m_data->image;
}
