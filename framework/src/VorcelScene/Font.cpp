#include "VorcelScene/Font.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "GL/glu.h"

#include "boost/format.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <vector>

using namespace Vorcel;
using namespace VorcelScene;

namespace
{

// FreeType keeps its error texts out of the library unless built to, so the
// table comes from its own header.
struct FreeTypeErrorText
{
	int code;
	const char *text;
};

#undef FTERRORS_H_
#define FT_ERRORDEF( e, v, s ) { e, s },
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST { 0, nullptr } };
const FreeTypeErrorText g_freeTypeErrors[] =
#include FT_ERRORS_H

std::string freeTypeErrorText( FT_Error error )
{
	for( const FreeTypeErrorText *e = g_freeTypeErrors; e->text; ++e )
	{
		if( e->code == error )
		{
			return e->text;
		}
	}
	return boost::str( boost::format( "FreeType error %d" ) % error );
}

const int g_numCharacters = 128;
// Curves are flattened until no chord strays further than this from its curve (in ems).
const double g_flatteningTolerance = 0.001;
const int g_maxSegmentsPerCurve = 64;

typedef std::vector<Imath::V2d> Contour;

/// Flattens an outline into closed polygons, in font units.
struct OutlineFlattener
{

	explicit OutlineFlattener( double tolerance )
		:	tolerance( tolerance )
	{
	}

	std::vector<Contour> flatten( FT_Outline *outline )
	{
		FT_Outline_Funcs funcs;
		funcs.move_to = moveTo;
		funcs.line_to = lineTo;
		funcs.conic_to = conicTo;
		funcs.cubic_to = cubicTo;
		funcs.shift = 0;
		funcs.delta = 0;
		contours.clear();
		if( FT_Error error = FT_Outline_Decompose( outline, &funcs, this ) )
		{
			throw Exception( freeTypeErrorText( error ) );
		}

		std::vector<Contour> result;
		for( Contour &c : contours )
		{
			// FreeType closes contours implicitly; a closing point that repeats the first,
			// or any repeated point, would give the tessellator degenerate edges.
			c.erase( std::unique( c.begin(), c.end() ), c.end() );
			while( c.size() > 1 && c.back() == c.front() )
			{
				c.pop_back();
			}
			if( c.size() >= 3 )
			{
				result.push_back( std::move( c ) );
			}
		}
		return result;
	}

	private :

		static Imath::V2d point( const FT_Vector *v )
		{
			return Imath::V2d( v->x, v->y );
		}

		int segments( double secondDifference ) const
		{
			// A chord over a parameter step h strays at most |B''| h^2 / 8 from the curve.
			const double n = std::ceil( std::sqrt( secondDifference / ( 8.0 * tolerance ) ) );
			return std::clamp( static_cast<int>( n ), 1, g_maxSegmentsPerCurve );
		}

		static int moveTo( const FT_Vector *to, void *user )
		{
			OutlineFlattener *f = static_cast<OutlineFlattener *>( user );
			f->contours.emplace_back();
			f->contours.back().push_back( point( to ) );
			return 0;
		}

		static int lineTo( const FT_Vector *to, void *user )
		{
			OutlineFlattener *f = static_cast<OutlineFlattener *>( user );
			f->contours.back().push_back( point( to ) );
			return 0;
		}

		static int conicTo( const FT_Vector *control, const FT_Vector *to, void *user )
		{
			OutlineFlattener *f = static_cast<OutlineFlattener *>( user );
			Contour &c = f->contours.back();
			const Imath::V2d p0 = c.back(), p1 = point( control ), p2 = point( to );
			const int n = f->segments( 2.0 * ( p0 - 2.0 * p1 + p2 ).length() );
			for( int i = 1; i < n; ++i )
			{
				const double t = double( i ) / n, s = 1.0 - t;
				c.push_back( s * s * p0 + 2.0 * s * t * p1 + t * t * p2 );
			}
			c.push_back( p2 );
			return 0;
		}

		static int cubicTo( const FT_Vector *control1, const FT_Vector *control2, const FT_Vector *to, void *user )
		{
			OutlineFlattener *f = static_cast<OutlineFlattener *>( user );
			Contour &c = f->contours.back();
			const Imath::V2d p0 = c.back(), p1 = point( control1 ), p2 = point( control2 ), p3 = point( to );
			const double d = std::max( ( p0 - 2.0 * p1 + p2 ).length(), ( p1 - 2.0 * p2 + p3 ).length() );
			const int n = f->segments( 6.0 * d );
			for( int i = 1; i < n; ++i )
			{
				const double t = double( i ) / n, s = 1.0 - t;
				c.push_back( s * s * s * p0 + 3.0 * s * s * t * p1 + 3.0 * s * t * t * p2 + t * t * t * p3 );
			}
			c.push_back( p3 );
			return 0;
		}

		double tolerance;
		std::vector<Contour> contours;

};

/// Fills the contours with the non-zero rule (TrueType's and PostScript's alike,
/// whichever way round a font winds its holes) through GLU's tessellator, which
/// needs no GL context.
class Tessellator
{

	public :

		Tessellator()
			:	m_tess( gluNewTess() )
		{
			if( !m_tess )
			{
				throw Exception( "Unable to create a GLU tessellator." );
			}
			gluTessCallback( m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>( begin ) );
			gluTessCallback( m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>( vertex ) );
			gluTessCallback( m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>( combine ) );
			gluTessCallback( m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>( error ) );
			// With an edge-flag callback the tessellator emits separate triangles only,
			// never fans or strips.
			gluTessCallback( m_tess, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>( edgeFlag ) );
			gluTessProperty( m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO );
			gluTessNormal( m_tess, 0, 0, 1 );
		}

		~Tessellator()
		{
			gluDeleteTess( m_tess );
		}

		Tessellator( const Tessellator & ) = delete;
		Tessellator &operator=( const Tessellator & ) = delete;

		/// Triangles as a shared point list and three ids per triangle, every one
		/// counter-clockwise seen from +z and of non-zero area, every point used.
		/// Throws on a tessellator error.
		void tessellate( const std::vector<Contour> &contours, double scale, std::vector<Imath::V3f> &points, std::vector<int> &ids )
		{
			m_vertices.clear();
			m_ids.clear();
			m_error = 0;

			gluTessBeginPolygon( m_tess, this );
			for( const Contour &contour : contours )
			{
				gluTessBeginContour( m_tess );
				for( const Imath::V2d &p : contour )
				{
					m_vertices.push_back( Vertex{ { p.x * scale, p.y * scale, 0.0 }, int( m_vertices.size() ) } );
					gluTessVertex( m_tess, m_vertices.back().coords, &m_vertices.back() );
				}
				gluTessEndContour( m_tess );
			}
			gluTessEndPolygon( m_tess );

			if( m_error )
			{
				const GLubyte *text = m_error > 0 ? gluErrorString( m_error ) : nullptr;
				throw Exception( text ? reinterpret_cast<const char *>( text ) : "out of memory" );
			}

			// Keep only the vertices that triangles use, in order of first use.
			std::vector<int> remap( m_vertices.size(), -1 );
			points.clear();
			ids.clear();
			for( size_t i = 0; i + 2 < m_ids.size(); i += 3 )
			{
				std::array<int, 3> t = { { m_ids[i], m_ids[i+1], m_ids[i+2] } };
				std::array<Imath::V3f, 3> p;
				for( int k = 0; k < 3; ++k )
				{
					const double *c = m_vertices[t[k]].coords;
					p[k] = Imath::V3f( float( c[0] ), float( c[1] ), 0.0f );
				}
				// Orientation from the points as stored, so that what callers measure agrees.
				const double area =
					( double( p[1].x ) - p[0].x ) * ( double( p[2].y ) - p[0].y ) -
					( double( p[1].y ) - p[0].y ) * ( double( p[2].x ) - p[0].x )
				;
				if( area == 0.0 )
				{
					continue;
				}
				if( area < 0.0 )
				{
					std::swap( t[1], t[2] );
					std::swap( p[1], p[2] );
				}
				for( int k = 0; k < 3; ++k )
				{
					int &r = remap[t[k]];
					if( r < 0 )
					{
						r = int( points.size() );
						points.push_back( p[k] );
					}
					ids.push_back( r );
				}
			}
		}

	private :

		struct Vertex
		{
			GLdouble coords[3];
			int index;
		};

		// The callbacks run inside GLU's C code, so nothing may be thrown through them.

		static void GLAPIENTRY begin( GLenum type, void *user )
		{
		}

		static void GLAPIENTRY edgeFlag( GLboolean flag, void *user )
		{
		}

		static void GLAPIENTRY vertex( void *vertexData, void *user )
		{
			Tessellator *t = static_cast<Tessellator *>( user );
			try
			{
				t->m_ids.push_back( static_cast<Vertex *>( vertexData )->index );
			}
			catch( ... )
			{
				t->m_error = -1;
			}
		}

		static void GLAPIENTRY combine( GLdouble coords[3], void *vertexData[4], GLfloat weight[4], void **outData, void *user )
		{
			Tessellator *t = static_cast<Tessellator *>( user );
			try
			{
				t->m_vertices.push_back( Vertex{ { coords[0], coords[1], 0.0 }, int( t->m_vertices.size() ) } );
				*outData = &t->m_vertices.back();
			}
			catch( ... )
			{
				t->m_error = -1;
				*outData = vertexData[0];
			}
		}

		static void GLAPIENTRY error( GLenum errorNumber, void *user )
		{
			static_cast<Tessellator *>( user )->m_error = int( errorNumber );
		}

		GLUtesselator *m_tess;
		// A deque, so that the addresses handed to the tessellator stay valid as it grows.
		std::deque<Vertex> m_vertices;
		std::vector<int> m_ids;
		int m_error;

};

struct Glyph
{
	ConstMeshPrimitivePtr mesh;
	Imath::Box2f bound;
	float advance = 0.0f;
	// 0 for blank glyphs: they take part in no kerning pair.
	FT_UInt index = 0;
};

MeshPrimitivePtr makeMesh( const std::vector<Imath::V3f> &points, const std::vector<int> &ids )
{
	IntVectorDataPtr verticesPerFace = new IntVectorData( std::vector<int>( ids.size() / 3, 3 ) );
	IntVectorDataPtr vertexIds = new IntVectorData( ids );
	V3fVectorDataPtr p = new V3fVectorData( points );
	p->setInterpretation( GeometricData::Point );
	return new MeshPrimitive( verticesPerFace, vertexIds, "linear", p );
}

struct FreeTypeLibrary
{

	FreeTypeLibrary()
	{
		if( FT_Error error = FT_Init_FreeType( &library ) )
		{
			throw Exception( "Unable to initialise FreeType: " + freeTypeErrorText( error ) );
		}
	}

	~FreeTypeLibrary()
	{
		if( face )
		{
			FT_Done_Face( face );
		}
		FT_Done_FreeType( library );
	}

	FreeTypeLibrary( const FreeTypeLibrary & ) = delete;
	FreeTypeLibrary &operator=( const FreeTypeLibrary & ) = delete;

	FT_Library library = nullptr;
	FT_Face face = nullptr;

};

bool isControl( int c )
{
	return c < 32 || c == 127;
}

} // namespace

struct Font::MemberData
{
	std::string fileName;
	std::array<Glyph, g_numCharacters> glyphs;
	Glyph missing;
	Imath::Box2f bound;
	float lineSpacing = 1.0f;
	// Unscaled pair kerning in ems, first character major; empty when the font has none.
	std::vector<float> kerningTable;
	std::atomic<float> kerning{ 1.0f };

	const Glyph &glyph( char c ) const
	{
		const unsigned char u = static_cast<unsigned char>( c );
		return u < g_numCharacters ? glyphs[u] : missing;
	}

	void loadGlyph( FT_Face face, FT_UInt index, const std::string &what, Tessellator &tessellator, Glyph &glyph )
	{
		glyph.index = index;
		const double scale = 1.0 / face->units_per_EM;
		try
		{
			if( FT_Error error = FT_Load_Glyph( face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP ) )
			{
				throw Exception( freeTypeErrorText( error ) );
			}
			glyph.advance = float( face->glyph->advance.x * scale );
			if( face->glyph->format != FT_GLYPH_FORMAT_OUTLINE )
			{
				throw Exception( "the glyph is not an outline" );
			}

			OutlineFlattener flattener( g_flatteningTolerance / scale );
			const std::vector<Contour> contours = flattener.flatten( &face->glyph->outline );
			std::vector<Imath::V3f> points;
			std::vector<int> ids;
			tessellator.tessellate( contours, scale, points, ids );

			for( const Imath::V3f &p : points )
			{
				glyph.bound.extendBy( Imath::V2f( p.x, p.y ) );
			}
			glyph.mesh = makeMesh( points, ids );
		}
		catch( const std::exception &e )
		{
			// One broken glyph shouldn't lose the rest of the font.
			msg(
				Msg::Warning, "VorcelScene::Font",
				boost::format( "Unable to read the outline of %s from \"%s\" (%s)." ) % what % fileName % e.what()
			);
			glyph.mesh = makeMesh( {}, {} );
			glyph.bound.makeEmpty();
			glyph.index = 0;
		}
	}

};

Font::Font( const std::string &fileName )
	:	m_data( new MemberData )
{
	m_data->fileName = fileName;

	FreeTypeLibrary ft;
	if( FT_Error error = FT_New_Face( ft.library, fileName.c_str(), 0, &ft.face ) )
	{
		ft.face = nullptr;
		throw IOException( boost::str( boost::format( "Unable to read font \"%s\" (%s)." ) % fileName % freeTypeErrorText( error ) ) );
	}
	if( !FT_IS_SCALABLE( ft.face ) || ft.face->units_per_EM == 0 )
	{
		throw IOException( boost::str( boost::format( "Unable to read font \"%s\" (not a scalable font)." ) % fileName ) );
	}
	// Character codes are looked up as Unicode; an error only means the font has no
	// Unicode map, and then every character gets the missing glyph.
	FT_Select_Charmap( ft.face, FT_ENCODING_UNICODE );

	Tessellator tessellator;
	const ConstMeshPrimitivePtr blank = makeMesh( {}, {} );
	m_data->loadGlyph( ft.face, 0, "the missing-character glyph", tessellator, m_data->missing );
	// The missing glyph is never kerned.
	m_data->missing.index = 0;

	for( int c = 0; c < g_numCharacters; ++c )
	{
		Glyph &glyph = m_data->glyphs[c];
		if( isControl( c ) )
		{
			glyph.mesh = blank;
			continue;
		}
		const FT_UInt index = FT_Get_Char_Index( ft.face, c );
		if( !index )
		{
			glyph = m_data->missing;
		}
		else
		{
			m_data->loadGlyph( ft.face, index, boost::str( boost::format( "character %d" ) % c ), tessellator, glyph );
		}
		m_data->bound.extendBy( glyph.bound );
	}

	if( FT_HAS_KERNING( ft.face ) )
	{
		const double scale = 1.0 / ft.face->units_per_EM;
		m_data->kerningTable.assign( g_numCharacters * g_numCharacters, 0.0f );
		for( int a = 0; a < g_numCharacters; ++a )
		{
			const FT_UInt left = m_data->glyphs[a].index;
			for( int b = 0; left && b < g_numCharacters; ++b )
			{
				const FT_UInt right = m_data->glyphs[b].index;
				FT_Vector k;
				if( right && !FT_Get_Kerning( ft.face, left, right, FT_KERNING_UNSCALED, &k ) )
				{
					m_data->kerningTable[a * g_numCharacters + b] = float( k.x * scale );
				}
			}
		}
	}

	// Lines step by the font's own baseline distance; callers multiply the line
	// spacing by the height of the glyph bound, so it is given relative to that.
	const double lineHeight = ft.face->height > 0 ? ft.face->height : ft.face->ascender - ft.face->descender;
	const float boundHeight = m_data->bound.isEmpty() ? 0.0f : m_data->bound.size().y;
	if( lineHeight > 0 && boundHeight > 0 )
	{
		m_data->lineSpacing = float( lineHeight / ft.face->units_per_EM / boundHeight );
	}
}

Font::~Font()
{
}

const std::string &Font::fileName() const
{
	return m_data->fileName;
}

void Font::setKerning( float kerning )
{
	m_data->kerning = kerning;
}

float Font::getKerning() const
{
	return m_data->kerning;
}

float Font::getLineSpacing() const
{
	return m_data->lineSpacing;
}

ConstMeshPrimitivePtr Font::mesh( char c ) const
{
	return m_data->glyph( c ).mesh;
}

const Imath::Box2f &Font::bound() const
{
	return m_data->bound;
}

const Imath::Box2f &Font::bound( char c ) const
{
	return m_data->glyph( c ).bound;
}

Imath::V2f Font::advance( char c, char next ) const
{
	float result = m_data->glyph( c ).advance;
	const unsigned char a = static_cast<unsigned char>( c ), b = static_cast<unsigned char>( next );
	if( !m_data->kerningTable.empty() && a < g_numCharacters && b < g_numCharacters )
	{
		result += m_data->kerning * m_data->kerningTable[a * g_numCharacters + b];
	}
	return Imath::V2f( result, 0.0f );
}
