/*
 * Draws text from one font in two ways: as a GL mesh per glyph, or as quads textured from a glyph
 * atlas. Meshes and the atlas texture are made when first asked for and kept with the font. Both
 * ways step the pen alike, so text lands in the same place; a change to one layout must be made in
 * the other. The sprite path issues only vertices and texture coordinates, so the caller binds the
 * texture first.
 */
#include "VorcelGL/Font.h"

#include "FontDetail.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/ToGLMeshConverter.h"

#include "VorcelImage/Font.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include <vector>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Font )

namespace
{

// Both the size of the mesh cache and the 16 by 8 cells of the atlas.
const int g_numGlyphs = 128;

// Characters are used as signed values, so codes of 128 and above come out negative.
bool hasGlyph( char c )
{
	return c >= 0 && int( c ) < g_numGlyphs;
}

float lineHeight( const VorcelScene::Font &font )
{
	const Imath::Box2f &b = font.bound();
	// An empty box has its minimum above its maximum, and subtracting would give a huge negative
	// height.
	if( b.min.x > b.max.x || b.min.y > b.max.y )
	{
		return 0.0f;
	}
	return b.max.y - b.min.y;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Detail
//////////////////////////////////////////////////////////////////////////

std::vector<Imath::V2f> VorcelGL::Detail::fontPenPositions( const VorcelScene::Font &font, const std::string &text )
{
	std::vector<Imath::V2f> positions;
	positions.reserve( text.size() );
	Imath::V2f pen( 0.0f );
	for( size_t i = 0; i < text.size(); ++i )
	{
		// Pushed for newlines and undrawable characters too, so that an index into the text is
		// also an index into the positions.
		positions.push_back( pen );
		if( text[i] == '\n' )
		{
			pen.x = 0.0f;
			pen.y -= lineHeight( font ) * font.getLineSpacing();
		}
		else if( i + 1 < text.size() )
		{
			// The advance depends on the pair of characters, so the last one has none.
			pen += font.advance( text[i], text[i + 1] );
		}
	}
	return positions;
}

void VorcelGL::Detail::fontSpriteQuads( const VorcelScene::Font &font, const std::string &text, std::vector<Imath::V2f> &positions, std::vector<Imath::V2f> &texCoords )
{
	const Imath::Box2f &b = font.bound();
	const std::vector<Imath::V2f> pens = fontPenPositions( font, text );
	for( size_t i = 0; i < text.size(); ++i )
	{
		const char c = text[i];
		if( c == '\n' || !hasGlyph( c ) )
		{
			continue;
		}

		// 'A' is 65: column 1, row 4, so s runs from 0.0635 to 0.124 and t from 0.376 to 0.499.
		// Rows count down from the top of the texture, hence the 7 - row.
		const int column = c % 16;
		const int row = c / 16;
		// Inset, so that linear filtering does not reach into the neighbouring cells.
		const float s0 = column * 0.0625f + 0.001f;
		const float s1 = ( column + 1 ) * 0.0625f - 0.001f;
		const float t0 = ( 7 - row ) * 0.125f + 0.001f;
		const float t1 = ( 8 - row ) * 0.125f - 0.001f;
		texCoords.insert( texCoords.end(), { { s0, t0 }, { s1, t0 }, { s1, t1 }, { s0, t1 } } );
		const Imath::V2f &pen = pens[i];
		// Each quad is the font's whole box rather than the glyph's own, moved to the pen. Corners
		// go in the same order as the texture coordinates above.
		positions.insert( positions.end(), {
			{ pen.x + b.min.x, pen.y + b.min.y }, { pen.x + b.max.x, pen.y + b.min.y },
			{ pen.x + b.max.x, pen.y + b.max.y }, { pen.x + b.min.x, pen.y + b.max.y }
		} );
	}
}

AlphaTexturePtr VorcelGL::Detail::fontAtlasTexture( const VorcelImage::ImagePrimitive *image )
{
	const Vorcel::FloatVectorData *y = image ? image->getChannel<float>( "Y" ) : nullptr;
	if( !y )
	{
		throw Vorcel::Exception( "VorcelGL::Font::texture : the glyph atlas image has no float channel \"Y\"." );
	}

	const Imath::Box2i &window = image->getDataWindow();
	unsigned width = 1;
	unsigned height = 1;
	// The window's maximum is inclusive: 0 to 511 is 512 pixels.
	if( !window.isEmpty() )
	{
		width = window.max.x - window.min.x + 1;
		height = window.max.y - window.min.y + 1;
	}
	return new AlphaTexture( width, height, y, true );
}

//////////////////////////////////////////////////////////////////////////
// Font
//////////////////////////////////////////////////////////////////////////

struct Font::MemberData
{

	MemberData( VorcelScene::FontPtr font )
		:	coreFont( font ), imageFont( new VorcelImage::Font( font->fileName() ) ), meshes( g_numGlyphs )
	{
	}

	VorcelScene::FontPtr coreFont;
	VorcelImage::FontPtr imageFont;
	std::vector<ConstMeshPrimitivePtr> meshes;
	AlphaTexturePtr texture;

};

Font::Font( VorcelScene::FontPtr font )
	:	m_memberData( new MemberData( font ) )
{
}

Font::~Font()
{
}

VorcelScene::Font *Font::coreFont()
{
	return m_memberData->coreFont.get();
}

const MeshPrimitive *Font::mesh( char c ) const
{
	if( !hasGlyph( c ) )
	{
		return nullptr;
	}

	// A reference into the cache, so the assignment below fills it. If the conversion throws, the
	// entry stays null and the next call tries again.
	ConstMeshPrimitivePtr &entry = m_memberData->meshes[int( c )];
	if( entry )
	{
		return entry.get();
	}

	ToGLMeshConverterPtr converter = new ToGLMeshConverter( m_memberData->coreFont->mesh( c ) );
	entry = Vorcel::runTimeCast<const MeshPrimitive>( Vorcel::ConstRunTimeTypedPtr( converter->convert() ) );
	return entry.get();
}

void Font::renderMeshes( const std::string &text, State *state ) const
{
	const VorcelScene::Font &font = *m_memberData->coreFont;

	// Scoped, so that a glyph that throws leaves the matrix as it was.
	Detail::ScopedModelViewMatrix modelView;

	float lineX = 0.0f;
	for( size_t i = 0; i < text.size(); ++i )
	{
		const char c = text[i];
		if( c == '\n' )
		{
			// Translations accumulate, so the x travelled on this line is taken back before
			// dropping to the next.
			glTranslatef( -lineX, -lineHeight( font ) * font.getLineSpacing(), 0.0f );
			lineX = 0.0f;
			continue;
		}

		if( const MeshPrimitive *glyph = mesh( c ) )
		{
			glyph->render( state );
		}

		// Done for characters without a mesh too, which leave a gap as wide as their advance.
		if( i + 1 < text.size() )
		{
			const Imath::V2f a = font.advance( c, text[i + 1] );
			glTranslatef( a.x, a.y, 0.0f );
			lineX += a.x;
		}
	}
}

void Font::renderSprites( const std::string &text ) const
{
	std::vector<Imath::V2f> positions;
	std::vector<Imath::V2f> texCoords;
	Detail::fontSpriteQuads( *m_memberData->coreFont, text, positions, texCoords );

	glBegin( GL_QUADS );
	for( size_t i = 0; i < positions.size(); ++i )
	{
		glTexCoord2f( texCoords[i].x, texCoords[i].y );
		glVertex2f( positions[i].x, positions[i].y );
	}
	glEnd();
}

const AlphaTexture *Font::texture() const
{
	if( !m_memberData->texture )
	{
		// Assigned only once the texture is made, so a throw leaves it null and a later call
		// retries.
		m_memberData->texture = Detail::fontAtlasTexture( m_memberData->imageFont->image().get() );
	}
	return m_memberData->texture.get();
}
