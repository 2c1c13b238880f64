/*
 * Checks the meshes, bounds, advances and line spacing that Font gives against values read from
 * the same font file directly through FreeType. ReferenceFace divides font units by the units per
 * em, so its numbers compare directly with Font's. The fixture's tests share one Font, made before
 * the first of them runs, while each test gets its own ReferenceFace because gtest builds a new
 * fixture object per test. The test that changes the kerning makes its own Font, so the shared one
 * keeps its state. The final test needs no fixture and gives Font paths that hold no font.
 */
#include "TemporaryDirectory.h"

#include "VorcelScene/Font.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <stdexcept>
#include <string>

using namespace Vorcel;
using namespace VorcelScene;

namespace
{

const char *g_dejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

/// The same font read straight through FreeType, to measure glyphs independently
/// of the code under test: exact outline areas by Green's theorem over the line
/// and conic segments, and the metrics in ems.
class ReferenceFace
{

	public :

		ReferenceFace()
		{
			// Both calls return zero on success, and || stops at the first failure, so a face is
			// opened only with an initialised library.
			if( FT_Init_FreeType( &m_library ) || FT_New_Face( m_library, g_dejaVuSans, 0, &m_face ) )
			{
				throw std::runtime_error( std::string( "cannot open " ) + g_dejaVuSans );
			}
		}

		~ReferenceFace()
		{
			// The face goes first: FT_Done_FreeType destroys the faces still open in the library,
			// which would leave m_face dangling.
			FT_Done_Face( m_face );
			FT_Done_FreeType( m_library );
		}

		struct Outline
		{
			// Twice the signed area, summed over contours: holes wind against their outer contour.
			double twiceArea = 0.0;
			// The length of the control polygon, which is at least the outline's length.
			double length = 0.0;
			// The pen position. Each callback starts its segment here and must leave its end point
			// here for the next one.
			FT_Vector current = { 0, 0 };
			// Set when a cubic segment turns up. Those add nothing to the area or length, so the
			// totals mean something only while this is false.
			bool cubic = false;
		};

		/// The filled area in square ems and the length of the control polygon in ems.
		Outline outline( char c )
		{
			load( c );
			FT_Outline_Funcs funcs = { moveTo, lineTo, conicTo, cubicTo, 0, 0 };
			Outline result;
			// FreeType closes each contour with a segment back to its start, which the area sum
			// needs, as Green's theorem holds for closed paths.
			FT_Outline_Decompose( &m_face->glyph->outline, &funcs, &result );
			const double em = m_face->units_per_EM;
			// The sign only tells the winding direction, so it is dropped. With 2048 units per em,
			// a 1024 by 1024 square sums to 2 * 1048576 and becomes 0.5, twice its area of 0.25
			// square ems.
			result.twiceArea = std::abs( result.twiceArea ) / ( em * em );
			result.length /= em;
			return result;
		}

		double advance( char c )
		{
			load( c );
			return double( m_face->glyph->advance.x ) / m_face->units_per_EM;
		}

		double kerning( char a, char b )
		{
			FT_Vector k;
			// FT_Get_Kerning takes glyph indices rather than characters, and the unscaled mode
			// answers in font units, like the advances.
			FT_Get_Kerning( m_face, FT_Get_Char_Index( m_face, a ), FT_Get_Char_Index( m_face, b ), FT_KERNING_UNSCALED, &k );
			return double( k.x ) / m_face->units_per_EM;
		}

		double lineHeight() const
		{
			return double( m_face->height ) / m_face->units_per_EM;
		}

	private :

		void load( char c )
		{
			// Without scaling, the outline and advance stay in font units and no size has to be
			// set. The face has one current glyph slot, so each load replaces the glyph before it.
			if( FT_Load_Char( m_face, c, FT_LOAD_NO_SCALE ) )
			{
				throw std::runtime_error( "cannot load a glyph" );
			}
		}

		static double cross( const FT_Vector &a, const FT_Vector &b )
		{
			return double( a.x ) * b.y - double( a.y ) * b.x;
		}

		static double distance( const FT_Vector &a, const FT_Vector &b )
		{
			return std::hypot( double( b.x - a.x ), double( b.y - a.y ) );
		}

		static int moveTo( const FT_Vector *to, void *user )
		{
			// Starting a contour only moves the pen, so the jump between contours adds no area or
			// length. Returning 0 lets the decomposition go on.
			static_cast<Outline *>( user )->current = *to;
			return 0;
		}

		static int lineTo( const FT_Vector *to, void *user )
		{
			Outline *o = static_cast<Outline *>( user );
			o->twiceArea += cross( o->current, *to );
			o->length += distance( o->current, *to );
			o->current = *to;
			return 0;
		}

		static int conicTo( const FT_Vector *control, const FT_Vector *to, void *user )
		{
			// The integral of x dy - y dx along a quadratic Bezier curve.
			Outline *o = static_cast<Outline *>( user );
			// From (0,0) with control (1,0) to (1,1), only cross( control, to ) = 1 is left,
			// giving 2 / 3. A control point midway between the ends gives cross( current, to ),
			// the same as lineTo.
			o->twiceArea += ( 2.0 * ( cross( o->current, *control ) + cross( *control, *to ) ) + cross( o->current, *to ) ) / 3.0;
			o->length += distance( o->current, *control ) + distance( *control, *to );
			o->current = *to;
			return 0;
		}

		static int cubicTo( const FT_Vector *, const FT_Vector *, const FT_Vector *to, void *user )
		{
			Outline *o = static_cast<Outline *>( user );
			o->cubic = true;
			o->current = *to;
			return 0;
		}

		FT_Library m_library = nullptr;
		FT_Face m_face = nullptr;

};

const V3fVectorData *positions( const MeshPrimitive *mesh )
{
	return mesh->variableData<V3fVectorData>( "P", PrimitiveVariable::Vertex );
}

double signedTwiceArea( const Imath::V3f &a, const Imath::V3f &b, const Imath::V3f &c )
{
	// Positive when a, b, c run counter-clockwise seen from +z: (0,0), (1,0), (0,1) gives 1 * 1 -
	// 0 * 0 = 1. Converting before subtracting keeps float rounding out.
	return ( double( b.x ) - a.x ) * ( double( c.y ) - a.y ) - ( double( b.y ) - a.y ) * ( double( c.x ) - a.x );
}

class SceneFontTest : public testing::Test
{

	protected :

		static void SetUpTestSuite()
		{
			// Shared by all tests of the fixture, so none of them may change it.
			s_font = new Font( g_dejaVuSans );
		}

		static void TearDownTestSuite()
		{
			s_font = nullptr;
		}

		static FontPtr s_font;
		ReferenceFace m_reference;

};

FontPtr SceneFontTest::s_font;

TEST_F( SceneFontTest, GlyphTrianglesCoverExactlyTheOutlineHolesIncluded )
{
	// Holes, several holes, separate pieces, and both together.
	for( char c : { 'o', 'B', '8', 'A', 'i', '%', 'I' } )
	{
		SCOPED_TRACE( std::string( "character " ) + c );
		const ReferenceFace::Outline outline = m_reference.outline( c );
		ASSERT_FALSE( outline.cubic );

		ConstMeshPrimitivePtr mesh = s_font->mesh( c );
		const std::vector<Imath::V3f> &p = positions( mesh.get() )->readable();
		const std::vector<int> &ids = mesh->vertexIds()->readable();
		double twiceArea = 0.0;
		for( size_t i = 0; i < ids.size(); i += 3 )
		{
			// The areas are signed, so a filled hole or a doubled triangle raises the sum and a
			// flipped triangle lowers it.
			twiceArea += signedTwiceArea( p[ids[i]], p[ids[i+1]], p[ids[i+2]] );
		}

		// Flattening may shave at most a thousandth of an em off the outline along its length.
		EXPECT_GT( outline.twiceArea, 0.0 );
		EXPECT_NEAR( twiceArea / 2.0, outline.twiceArea / 2.0, 0.001 * outline.length );
	}
}

TEST_F( SceneFontTest, EveryGlyphIsALinearTriangleMeshWoundCounterClockwise )
{
	// The counter is an int because a signed char cannot reach 128, and the loop would not end.
	for( int c = 0; c < 128; ++c )
	{
		SCOPED_TRACE( "character " + std::to_string( c ) );
		ConstMeshPrimitivePtr mesh = s_font->mesh( char( c ) );
		ASSERT_TRUE( mesh );
		EXPECT_EQ( mesh->interpolation(), "linear" );
		const V3fVectorData *p = positions( mesh.get() );
		ASSERT_TRUE( p );
		EXPECT_NO_THROW( mesh->validate() );

		for( int n : mesh->verticesPerFace()->readable() )
		{
			ASSERT_EQ( n, 3 );
		}
		const std::vector<int> &ids = mesh->vertexIds()->readable();
		for( size_t i = 0; i < ids.size(); i += 3 )
		{
			// Strictly above zero also refuses triangles that have collapsed to a line.
			ASSERT_GT( signedTwiceArea( p->readable()[ids[i]], p->readable()[ids[i+1]], p->readable()[ids[i+2]] ), 0.0 ) << "triangle " << i / 3;
		}
		for( const Imath::V3f &v : p->readable() )
		{
			ASSERT_EQ( v.z, 0.0f );
			// The box counts its edges as inside, so the outermost vertices pass. An empty box
			// contains no point, so a blank character's mesh may not have any vertices.
			ASSERT_TRUE( s_font->bound( char( c ) ).intersects( Imath::V2f( v.x, v.y ) ) );
		}
		// Codes 33 to 126 need faces. Control characters, space (32) and delete (127) still need a
		// mesh, but one without faces.
		const bool printable = c > 32 && c < 127;
		EXPECT_EQ( mesh->numFaces() > 0, printable );
	}
}

TEST_F( SceneFontTest, AdvanceAddsThePairKerningScaledByTheKerningFactor )
{
	const double kernAV = m_reference.kerning( 'A', 'V' );
	// The cases need one pair that kerns and one that does not, so both are first confirmed in the
	// font itself.
	ASSERT_LT( kernAV, 0.0 );
	ASSERT_EQ( m_reference.kerning( 'A', 'H' ), 0.0 );

	struct Case
	{
		float kerning;
		char first;
		char second;
		double expected;
	};
	const double advanceA = m_reference.advance( 'A' );
	const Case cases[] = {
		{ 1.0f, 'A', 'V', advanceA + kernAV },
		{ 0.0f, 'A', 'V', advanceA },
		{ 0.5f, 'A', 'V', advanceA + 0.5 * kernAV },
		{ 1.0f, 'A', 'H', advanceA },
		// Blank characters and characters outside the table take part in no pair.
		{ 1.0f, 'A', '\n', advanceA },
		{ 1.0f, 'A', char( 200 ), advanceA },
		{ 1.0f, '\n', 'V', 0.0 },
	};

	FontPtr font = new Font( g_dejaVuSans );
	EXPECT_EQ( font->getKerning(), 1.0f );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( "kerning " + std::to_string( c.kerning ) + " " + std::to_string( int( c.first ) ) + " " + std::to_string( int( c.second ) ) );
		// One font runs through every factor, so an advance remembered from an earlier factor
		// would fail here.
		font->setKerning( c.kerning );
		EXPECT_EQ( font->getKerning(), c.kerning );
		const Imath::V2f a = font->advance( c.first, c.second );
		EXPECT_NEAR( a.x, c.expected, 1e-6 );
		EXPECT_EQ( a.y, 0.0f );
	}
}

TEST_F( SceneFontTest, BoundsAndLineSpacingMatchTheFontsMetrics )
{
	const Imath::Box2f all = s_font->bound();
	for( int c = 0; c < 128; ++c )
	{
		const Imath::Box2f b = s_font->bound( char( c ) );
		// An empty box has its min above its max, so its corners cannot be tested for lying
		// inside.
		if( !b.isEmpty() )
		{
			EXPECT_TRUE( all.intersects( b.min ) && all.intersects( b.max ) ) << "character " << c;
		}
	}
	EXPECT_TRUE( s_font->bound( ' ' ).isEmpty() );
	EXPECT_TRUE( s_font->bound( '\n' ).isEmpty() );

	// The letters sit on the baseline and below one em.
	const Imath::Box2f h = s_font->bound( 'H' );
	EXPECT_NEAR( h.min.y, 0.0f, 1e-6 );
	EXPECT_GT( h.max.y, 0.5f );
	EXPECT_LT( h.max.y, 1.0f );

	// Callers step lines by the bound's height times the line spacing: the font's own line height.
	EXPECT_NEAR( all.size().y * s_font->getLineSpacing(), m_reference.lineHeight(), 1e-5 );
}

TEST_F( SceneFontTest, CharactersOutsideTheTableGetTheMissingGlyph )
{
	// Where char is signed, 200 becomes -56, so the lookup has to cope with negative values too.
	ConstMeshPrimitivePtr missing = s_font->mesh( char( 200 ) );
	EXPECT_GT( missing->numFaces(), 0u );
	EXPECT_FALSE( s_font->bound( char( 200 ) ).isEmpty() );
	EXPECT_GT( s_font->advance( char( 200 ), 'a' ).x, 0.0f );
	// This compares pointers: both characters must share one mesh object, not two equal ones.
	EXPECT_EQ( s_font->mesh( char( -1 ) ), missing );
}

TEST( SceneFontFileTest, UnreadableFilesThrowIOExceptionsNamingTheFile )
{
	const VorcelGLTest::TemporaryDirectory directory;
	const std::string text = directory.write( "notAFont.ttf", "This is not a font.\n" ).string();
	const std::string empty = directory.write( "empty.ttf", "" ).string();

	// The last two are a name nothing was written to and the directory itself, which exists but is
	// no file.
	for( const std::string &fileName : { text, empty, directory.fileName( "missing.ttf" ), directory.path().string() } )
	{
		SCOPED_TRACE( fileName );
		try
		{
			Font font( fileName );
			ADD_FAILURE() << "no exception";
		}
		catch( const IOException &e )
		{
			EXPECT_NE( std::string( e.what() ).find( "\"" + fileName + "\"" ), std::string::npos ) << e.what();
		}
	}
}

} // namespace
