/*
 * Converts framework meshes and spheres to their GL counterparts and judges the results by what
 * they draw, their bounds, the messages logged and the errors thrown. Small cases go from cube()
 * through convert() to draw(), which gives a picture of letters; large ones go from gridRows()
 * through convertedPixels(), which gives exact colours, so that one big mesh can be compared with
 * the same rows converted in bands. A shader that paints normals as colours makes it visible which
 * normals a mesh ended up with. Sources are inspected or changed after conversion to show that the
 * two sides do not share data.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "LargeMeshTestSupport.h"
#include "PrimitiveTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/ToGLMeshConverter.h"
#include "VorcelGL/ToGLSphereConverter.h"

#include "VorcelScene/MeshPrimitive.h"
#include "VorcelScene/SpherePrimitive.h"

#include "Vorcel/TypedData.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class MeshAndSphereConverterTest : public GLTest
{
};

typedef VorcelScene::PrimitiveVariable PrimitiveVariable;

/// A cube from -0.5 to 0.5 of six quads wound counter-clockwise seen from outside.
VorcelScene::MeshPrimitivePtr cube( const std::string &interpolation = "linear" )
{
	// Points 0 to 3 lie at z = -0.5 and 4 to 7 at z = 0.5, in the same order around. Eight points
	// serve 24 face corners, and no normals are given.
	const std::vector<Imath::V3f> p = {
		{ -0.5f, -0.5f, -0.5f }, { 0.5f, -0.5f, -0.5f }, { 0.5f, 0.5f, -0.5f }, { -0.5f, 0.5f, -0.5f },
		{ -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { -0.5f, 0.5f, 0.5f },
	};
	// For the +z face, 4 to 5 runs along +x and 5 to 6 along +y, so the winding turns about +z,
	// outwards. Reversing a face would turn its made normal inwards.
	const std::vector<int> ids = {
		4, 5, 6, 7, // +z
		1, 0, 3, 2, // -z
		5, 1, 2, 6, // +x
		0, 4, 7, 3, // -x
		7, 6, 2, 3, // +y
		0, 1, 5, 4, // -y
	};
	return new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( std::vector<int>( 6, 4 ) ), new Vorcel::IntVectorData( ids ), interpolation, new Vorcel::V3fVectorData( p )
	);
}

/// A shader that shows the absolute normal as the colour.
ShaderStateComponentPtr normalShader()
{
	// Old GLSL versions know "varying" instead of "in", so the define lets one source serve both.
	// Interpolation shortens normals, hence the normalize; abs keeps negative components from
	// being clamped to black.
	static const std::string g_fragment =
		"#if __VERSION__ <= 120\n"
		"#define in varying\n"
		"#endif\n"
		"in vec3 fragmentN;\n"
		"void main() { gl_FragColor = vec4( abs( normalize( fragmentN ) ), 1 ); }\n";
	return new ShaderStateComponent(
		ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), "", "", g_fragment, new Vorcel::CompoundObject
	);
}

/// Drawn with depth testing, turned about y by the angle so that two faces show. The colours of
/// the middle row go to `middleRow` when given.
std::vector<std::string> draw( const Primitive &primitive, StatePtr state, float yAngle = 0, std::vector<Imath::Color4f> *middleRow = nullptr )
{
	RenderTarget target = primitiveTarget();
	target.draw( [&] {
		glRotatef( yAngle, 0, 1, 0 );
		primitive.render( state.get() );
	} );
	// Picture rows count from the bottom but letters from the top: in the 64 pixel target, letter
	// row 32 is picture row 63 - 32 = 31.
	if( middleRow )
	{
		// Row 32 from the top.
		*middleRow = target.picture().row( g_primitiveTargetSize - 1 - 32 );
	}
	return target.picture().letters();
}

// A result of another type comes back as a null pointer, so tests that look into the mesh assert
// on it first.
MeshPrimitivePtr convert( const VorcelScene::MeshPrimitive *mesh )
{
	ToGLMeshConverterPtr converter = new ToGLMeshConverter( mesh );
	return Vorcel::runTimeCast<MeshPrimitive>( converter->convert() );
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Mesh converter
//////////////////////////////////////////////////////////////////////////

TEST_F( MeshAndSphereConverterTest, TheRegistryFindsBothConvertersWithTheirDescriptions )
{
	struct Case { Vorcel::ObjectPtr object; Vorcel::TypeId converterType; const char *name; const char *description; Vorcel::TypeId resultType; };
	const Case cases[] = {
		{ cube(), ToGLMeshConverter::staticTypeId(), "VorcelGL::ToGLMeshConverter", "Converts VorcelScene::MeshPrimitive objects to VorcelGL::MeshPrimitive objects.", MeshPrimitive::staticTypeId() },
		{ new VorcelScene::SpherePrimitive(), ToGLSphereConverter::staticTypeId(), "VorcelGL::ToGLSphereConverter", "Converts VorcelScene::SpherePrimitive objects to VorcelGL::SpherePrimitive objects.", SpherePrimitive::staticTypeId() },
	};
	// The numbers are pinned as well as the names: a type id that shifts would go unnoticed by the
	// comparisons below, which use the ids symbolically.
	EXPECT_EQ( unsigned( ToGLMeshConverter::staticTypeId() ), 105053u );
	EXPECT_EQ( unsigned( ToGLSphereConverter::staticTypeId() ), 105082u );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		ToGLConverterPtr converter = ToGLConverter::create( c.object );
		ASSERT_TRUE( converter );
		EXPECT_EQ( converter->typeId(), c.converterType );
		EXPECT_STREQ( converter->typeName(), c.name );
		EXPECT_EQ( converter->description(), c.description );
		for( const char *base : { "VorcelGL::ToGLConverter", "FromCoreConverter", "Converter", "Parameterised" } )
		{
			EXPECT_TRUE( converter->isInstanceOf( base ) ) << base;
		}
		// The list above accepts an ancestor at any distance; this asks that ToGLConverter is the
		// immediate base.
		EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( c.converterType ), ToGLConverter::staticTypeId() );
		// The lookup must also succeed when the caller names the result type it wants.
		EXPECT_TRUE( ToGLConverter::create( c.object, c.resultType ) );
		Vorcel::RunTimeTypedPtr result = converter->convert();
		ASSERT_TRUE( result );
		EXPECT_EQ( result->typeId(), c.resultType );
	}
}

TEST_F( MeshAndSphereConverterTest, AConvertedCubeDrawsItsFaces )
{
	VorcelScene::MeshPrimitivePtr source = cube();
	MeshPrimitivePtr mesh = convert( source.get() );
	ASSERT_TRUE( mesh );
	EXPECT_EQ( mesh->bound(), Imath::Box3f( Imath::V3f( -0.5f ), Imath::V3f( 0.5f ) ) );
	const std::vector<std::string> picture = draw( *mesh, flatState( Imath::Color4f( 1, 0, 0, 1 ) ) );
	// An edge of 1 in a view 2 units wide covers 32 of 64 pixels, columns and rows 16 to 47. The
	// first count shows the square is full, the second that nothing lies outside it.
	EXPECT_EQ( letterCount( picture, 'r', 16, 16, 47, 47 ), 32 * 32 ) << show( picture );
	EXPECT_EQ( letterCount( picture, 'r' ), 32 * 32 ) << show( picture );

	// The source is not changed: it gained no normals.
	EXPECT_EQ( source->variables.count( "N" ), 0u );
	EXPECT_EQ( source->variables.at( "P" ).interpolation, PrimitiveVariable::Vertex );
}

TEST_F( MeshAndSphereConverterTest, NormalsAreMadeOnlyWhenTheMeshHasNone )
{
	// Turned by 30 degrees about y, the front and the left face show. Face normals colour each
	// face in one colour; smooth normals blend across a face; with no normals at all (an "N"
	// without data) the shader's default (0, 0, 1) shows blue everywhere.
	struct Case { const char *name; std::string interpolation; bool nullNormals; };
	const Case cases[] = {
		{ "linear", "linear", false },
		{ "subdivided", "catmullClark", false },
		{ "null normals", "linear", true },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		VorcelScene::MeshPrimitivePtr source = cube( c.interpolation );
		if( c.nullNormals )
		{
			// The variable exists but holds no data. Its presence alone keeps the converter from
			// making normals, and the missing data earns a warning, so the mesh ends up with none.
			source->variables["N"] = PrimitiveVariable( PrimitiveVariable::Vertex, nullptr );
		}
		// Must exist before the conversion, which is when the warning is issued.
		CapturedMessages captured;
		MeshPrimitivePtr mesh = convert( source.get() );
		ASSERT_TRUE( mesh );
		if( c.nullNormals )
		{
			expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "ToGLMeshConverter", "No data given for primvar \"N\"" } } );
		}
		else
		{
			EXPECT_TRUE( captured.messages().empty() );
		}

		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
		state->add( normalShader() );
		std::vector<Imath::Color4f> colours;
		// Turned by 30 degrees, the front face runs from x = -0.433 + 0.25 = -0.183 to 0.683,
		// which is columns 26 to 53. Sampling columns 28 to 49 keeps clear of both edges.
		const std::vector<std::string> picture = draw( *mesh, state, 30, &colours );
		// Across the front face, which covers about columns 26 to 53.
		const std::string middle = picture[32].substr( 28, 22 );
		// A made normal of the front face turns with it to (0.5, 0, 0.87), which is no named
		// colour; only the default normal gives the letter b.
		if( c.nullNormals )
		{
			EXPECT_EQ( middle, std::string( 22, 'b' ) ) << show( picture );
		}
		else
		{
			// Not one pure blue: the front face is turned away from +z.
			EXPECT_EQ( letterCount( picture, 'b' ), 0 ) << show( picture );
		}
		if( !c.nullNormals )
		{
			// Face normals keep one colour across the front face; smooth ones blend towards the
			// neighbouring faces.
			float spread = 0;
			// The spread is the largest summed channel difference from the colour at column 28;
			// alpha is left out. It is near zero for a flat face and grows as smooth normals bend
			// across it.
			for( int x = 28; x < 50; ++x )
			{
				const Imath::Color4f d = colours[x] - colours[28];
				spread = std::max( spread, std::abs( d.r ) + std::abs( d.g ) + std::abs( d.b ) );
			}
			if( c.interpolation == "linear" )
			{
				EXPECT_LT( spread, 1e-3f );
			}
			else
			{
				EXPECT_GT( spread, 0.05f );
			}
		}
	}
}

TEST_F( MeshAndSphereConverterTest, MeshesWithoutVertexV3fPositionsAreRefused )
{
	const std::string expected = "Must specify primitive variable \"P\", of type V3fVectorData and interpolation type Vertex.";
	struct Case { const char *name; std::function<void ( VorcelScene::MeshPrimitive & )> change; };
	const Case cases[] = {
		{ "no P", []( VorcelScene::MeshPrimitive &m ) { m.variables.erase( "P" ); } },
		{ "double P", []( VorcelScene::MeshPrimitive &m ) {
			// Eight values match the cube's eight points, so the element type is the one thing
			// wrong.
			m.variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3dVectorData( std::vector<Imath::V3d>( 8 ) ) );
		} },
		{ "face-varying P", []( VorcelScene::MeshPrimitive &m ) {
			// Twenty-four values are right for six faces of four corners, so the refusal can only
			// come from the interpolation.
			m.variables["P"] = PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 24 ) ) );
		} },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		VorcelScene::MeshPrimitivePtr mesh = cube();
		c.change( *mesh );
		EXPECT_EQ( thrownText( [&] { convert( mesh.get() ); } ), expected );
	}
}

TEST_F( MeshAndSphereConverterTest, TheCacheSharesOneGLMeshPerContent )
{
	VorcelScene::MeshPrimitivePtr a = cube();
	VorcelScene::MeshPrimitivePtr b = cube();
	Vorcel::RunTimeTypedPtr first = CachedConverter::defaultCachedConverter()->convert( a.get() );
	ASSERT_TRUE( Vorcel::runTimeCast<MeshPrimitive>( first.get() ) );
	// Compares pointers: two separate sources with equal content must yield the very same GL
	// object, not merely an equal one.
	EXPECT_EQ( CachedConverter::defaultCachedConverter()->convert( b.get() ), first );
}

namespace
{

/// The framework mesh of the quads of the grid's rows from `firstRow` to `endRow`, over their
/// vertices, with variables that corners share with their neighbours to a different degree.
VorcelScene::MeshPrimitivePtr gridRows( const std::string &kind, int firstRow, int endRow )
{
	// 33 vertices bound the 32 quads of a row.
	const int n = Grid::side + 1;
	// Vertices that no face uses, ahead of the others.
	const int unused = kind.find( "unused vertices" ) != std::string::npos ? 5 : 0;
	// Unused points lie far outside the view with a normal along x, so an index that forgets the
	// offset of five would visibly spoil the drawing.
	std::vector<Imath::V3f> p( unused, Imath::V3f( 7 ) ), normals( unused, Imath::V3f( 1, 0, 0 ) );
	// The end row is included, as quads need the vertices above them; neighbouring bands therefore
	// both hold the row where they meet. Positions use the grid's own row numbers, so each band
	// lands in its place.
	for( int j = firstRow; j <= endRow; ++j )
	{
		for( int i = 0; i < n; ++i )
		{
			p.push_back( Grid::position( i, j ) );
			normals.push_back( Grid::normal( i, j ) );
		}
	}
	std::vector<int> ids, seamIds;
	std::vector<Imath::Color3f> faceColours;
	for( int j = firstRow; j < endRow; ++j )
	{
		for( int i = 0; i < Grid::side; ++i )
		{
			for( const Imath::V2i &v : { Imath::V2i( i, j ), Imath::V2i( i + 1, j ), Imath::V2i( i + 1, j + 1 ), Imath::V2i( i, j + 1 ) } )
			{
				// Counts from the band's first row. In a band starting at row 8 without unused
				// points, the first quad gets 0, 1, 34, 33.
				ids.push_back( unused + ( v.y - firstRow ) * n + v.x );
				// The vertices of column 16 take a second colour in the quads to their right.
				seamIds.push_back( v.y * n + v.x + ( i >= Grid::side / 2 ? n * n : 0 ) );
			}
			// Uses the grid's row and column, not the band's, so a quad has the same colour in a
			// band as in the whole mesh.
			faceColours.push_back( Imath::Color3f( float( i % 7 ) / 7, float( j % 5 ) / 5, 0.5f ) );
		}
	}
	VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( std::vector<int>( ids.size() / 4, 4 ) ), new Vorcel::IntVectorData( ids ), "linear", new Vorcel::V3fVectorData( p )
	);
	// "face normals" matches none of these branches, which leaves the mesh without normals for the
	// converter to make. The last branch matches part of the name, so its variants can be
	// combined.
	if( kind == "smooth normals" )
	{
		mesh->variables["N"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( normals ) );
	}
	else if( kind == "a colour seam" )
	{
		// Two tables of 33 * 33 = 1089 colours for the whole grid, whichever band is built. Vertex
		// 16 of row 0 is entry 16 for the quad on its left and 1089 + 16 = 1105 for the one on its
		// right, the inverted colour, so the corners there cannot share a vertex.
		std::vector<Imath::Color3f> colours;
		for( int side = 0; side < 2; ++side )
		{
			for( int k = 0; k < n * n; ++k )
			{
				const Imath::Color3f c( float( k % n ) / n, float( k / n ) / n, 0.5f );
				colours.push_back( side ? Imath::Color3f( 1 ) - c : c );
			}
		}
		mesh->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::Color3fVectorData( colours ), new Vorcel::IntVectorData( seamIds ) );
	}
	else if( kind == "face colours" )
	{
		// One value per quad: corners that meet at a grid vertex differ wherever their quads'
		// colours do.
		mesh->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( faceColours ) );
	}
	else if( kind.find( "vertex colours" ) != std::string::npos )
	{
		// Unused points need colours too, since there must be one value for each point.
		std::vector<Imath::Color3f> colours( unused, Imath::Color3f( 1, 0, 1 ) );
		for( size_t k = unused; k < p.size(); ++k )
		{
			// Maps x and y from -1..1 to 0..1; z stays within 0.3 of zero, so blue lies between
			// 0.2 and 0.8.
			colours.push_back( Imath::Color3f( p[k].x * 0.5f + 0.5f, p[k].y * 0.5f + 0.5f, p[k].z + 0.5f ) );
		}
		if( kind.find( "indexed" ) != std::string::npos )
		{
			// Every vertex names a colour of its own, in reverse order.
			std::vector<int> indices( colours.size() );
			// Indices and colours are both reversed, which cancels out: with 5 + 1089 points,
			// vertex 0 names entry 1093, where its own colour now sits. A converter that ignored
			// the indices would draw the colours the wrong way round.
			for( size_t k = 0; k < indices.size(); ++k )
			{
				indices[k] = int( indices.size() - 1 - k );
			}
			std::reverse( colours.begin(), colours.end() );
			mesh->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( colours ), new Vorcel::IntVectorData( indices ) );
		}
		else
		{
			// Varying data on this linear mesh has one value per vertex, like the Vertex data of
			// the indexed variant.
			mesh->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Varying, new Vorcel::Color3fVectorData( colours ) );
		}
		mesh->variables["N"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( normals ) );
		if( kind.find( "a face value after P" ) != std::string::npos )
		{
			// Named after "P", it splits the vertices that the variables before it shared.
			std::vector<float> values;
			for( size_t f = 0; f < faceColours.size(); ++f )
			{
				// Runs 0, 1, 2, 0 along a row, so quads side by side disagree at the vertices they
				// share.
				values.push_back( float( f % 3 ) );
			}
			mesh->variables["Q"] = PrimitiveVariable( PrimitiveVariable::Uniform, new Vorcel::FloatVectorData( values ) );
		}
	}
	return mesh;
}

/// The converted mesh drawn at once, its pixels.
std::vector<Imath::Color4f> convertedPixels( const std::vector<VorcelScene::MeshPrimitivePtr> &meshes, const StatePtr &state )
{
	// Everything is converted before drawing starts, and all meshes go into one target, so four
	// bands add up to one picture.
	std::vector<MeshPrimitivePtr> converted;
	for( const VorcelScene::MeshPrimitivePtr &m : meshes )
	{
		converted.push_back( convert( m.get() ) );
	}
	return drawnPixels( [&] {
		for( const MeshPrimitivePtr &m : converted )
		{
			m->render( state.get() );
		}
	} );
}

} // namespace

TEST_F( MeshAndSphereConverterTest, ALargeConvertedMeshDrawsAsItsRowsConvertedApartDo )
{
	// Eight rows at a time make meshes small enough to be drawn as their corners; the whole grid is
	// drawn through its distinct vertices, pixel for pixel the same.
	StatePtr normals = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	normals->add( normalShader() );
	struct Case { const char *kind; StatePtr state; };
	const Case cases[] = {
		{ "face normals", normals },
		{ "smooth normals", normals },
		{ "a colour seam", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "face colours", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "vertex colours", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "vertex colours over unused vertices", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "vertex colours over unused vertices and a face value after P", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "vertex colours over unused vertices and a face value after P", normals },
		{ "indexed vertex colours over unused vertices", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.kind );
		std::vector<VorcelScene::MeshPrimitivePtr> bands;
		// Four bands starting at rows 0, 8, 16 and 24, with 8 * 32 * 2 = 512 triangles each
		// against 2,048 for the whole. The step must divide the grid's side, or the last band
		// would run past it.
		for( int row = 0; row < Grid::side; row += 8 )
		{
			bands.push_back( gridRows( c.kind, row, row + 8 ) );
		}
		VorcelScene::MeshPrimitivePtr whole = gridRows( c.kind, 0, Grid::side );
		const std::vector<Imath::Color4f> expected = convertedPixels( bands, c.state );
		expectSamePixels( convertedPixels( { whole }, c.state ), expected );

		// The GL mesh holds arrays of its own: a source changed after the conversion changes
		// nothing that it draws.
		MeshPrimitivePtr converted = convert( whole.get() );
		// Every point collapses to the origin, so a GL mesh still reading the source's data would
		// draw nothing and fail the comparison at the end.
		static_cast<Vorcel::V3fVectorData *>( whole->variables["P"].data.get() )->writable().assign( ( Grid::side + 1 ) * ( Grid::side + 1 ), Imath::V3f( 0 ) );
		// Looking up a name that this kind lacks adds an empty variable; its null data fails both
		// casts and is skipped. The source is not converted again afterwards.
		for( const char *name : { "N", "Cs" } )
		{
			if( Vorcel::Color3fVectorData *cs = Vorcel::runTimeCast<Vorcel::Color3fVectorData>( whole->variables[name].data.get() ) )
			{
				cs->writable().assign( cs->readable().size(), Imath::Color3f( 1 ) );
			}
			if( Vorcel::V3fVectorData *n = Vorcel::runTimeCast<Vorcel::V3fVectorData>( whole->variables[name].data.get() ) )
			{
				n->writable().assign( n->readable().size(), Imath::V3f( 0, 0, 1 ) );
			}
		}
		// Rendered only now, after the changes, and held against the bands' pixels from before
		// them.
		expectSamePixels( drawnPixels( [&] { converted->render( c.state.get() ); } ), expected );
	}
}

//////////////////////////////////////////////////////////////////////////
// Sphere converter
//////////////////////////////////////////////////////////////////////////

TEST_F( MeshAndSphereConverterTest, SpheresConvertFromTheirFourNumbersAndTheirVariables )
{
	VorcelScene::SpherePrimitivePtr source = new VorcelScene::SpherePrimitive( 0.5f, -1, 1, 360 );
	// Green from the converted variable has to win over the flat state's red; any red pixel would
	// mean the variable was lost.
	source->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::Color3fData( Imath::Color3f( 0, 1, 0 ) ) );
	source->variables["A"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData( std::vector<float>( 3 ) ) );
	source->variables["B"] = PrimitiveVariable( PrimitiveVariable::Constant, nullptr );

	CapturedMessages captured;
	ToGLSphereConverterPtr converter = new ToGLSphereConverter( source );
	SpherePrimitivePtr sphere = Vorcel::runTimeCast<SpherePrimitive>( converter->convert() );
	ASSERT_TRUE( sphere );
	// In name order: "A" is the sphere's to refuse, "B" has no data.
	expectMessages( captured.messages(), {
		{ Vorcel::Msg::Warning, "SpherePrimitive::addPrimitiveVariable", "Primitive variable \"A\" has unsupported interpolation." },
		{ Vorcel::Msg::Warning, "ToGLSphereConverter", "No data given for primvar \"B\"" },
	} );
	// The expected bound comes from a GL sphere built directly from the same four numbers.
	EXPECT_EQ( sphere->bound(), SpherePrimitive( 0.5f, -1, 1, 360 ).bound() );

	const std::vector<std::string> picture = draw( *sphere, flatState( Imath::Color4f( 1, 0, 0, 1 ) ) );
	// A radius of 0.5 is 16 pixels, so the disc has about 804; the margin of 40 allows for the
	// pixels along its edge.
	EXPECT_NEAR( letterCount( picture, 'g' ), M_PI * 16 * 16, 40 ) << show( picture );
	EXPECT_EQ( letterCount( picture, 'r' ), 0 ) << show( picture );

	// A part sphere keeps its part.
	VorcelScene::SpherePrimitivePtr part = new VorcelScene::SpherePrimitive( 2, -0.5f, 0.25f, 90 );
	// All four numbers differ from the first sphere's. The temporary pointer owns the converter
	// until the statement ends; the result holds a reference of its own.
	SpherePrimitivePtr converted = Vorcel::runTimeCast<SpherePrimitive>( ToGLSphereConverterPtr( new ToGLSphereConverter( part ) )->convert() );
	ASSERT_TRUE( converted );
	EXPECT_EQ( converted->bound(), SpherePrimitive( 2, -0.5f, 0.25f, 90 ).bound() );
}
