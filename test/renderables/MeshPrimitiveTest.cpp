#include "CapturedMessages.h"
#include "DrawingTestSupport.h"
#include "GLTestFixture.h"
#include "LargeMeshTestSupport.h"
#include "PrimitiveTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/Selector.h"

#include "Vorcel/TypedData.h"

#include <limits>
#include <map>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class MeshPrimitiveTest : public GLTest
{
};

typedef VorcelScene::PrimitiveVariable PrimitiveVariable;

std::vector<std::string> drawRed( const Primitive &primitive )
{
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	RenderTarget target = primitiveTarget();
	target.draw( [&] { primitive.render( state.get() ); } );
	return target.picture().letters();
}

/// Two squares side by side, four triangles: the left square (columns 8 to 23, rows 24 to 39)
/// first, then the right one (columns 40 to 55).
std::vector<Imath::V3f> twoSquares()
{
	std::vector<Imath::V3f> p = rectangleTriangles( -0.75f, -0.25f, -0.25f, 0.25f );
	const std::vector<Imath::V3f> right = rectangleTriangles( 0.25f, -0.25f, 0.75f, 0.25f );
	p.insert( p.end(), right.begin(), right.end() );
	return p;
}

} // namespace

TEST_F( MeshPrimitiveTest, OnlyTrianglesThatEveryAttributeCoversAreDrawn )
{
	// Attributes shorter than three values per triangle would have the draw read past their
	// buffers: what they do not cover is not drawn.
	struct Case { const char *name; size_t pCount; size_t csCount; bool left; bool right; };
	const Case cases[] = {
		{ "all covered", 12, 12, true, true },
		{ "colours for the left square", 12, 6, true, false },
		{ "colours for the left square and a little more", 12, 8, true, false },
		{ "positions for the left square", 6, 12, true, false },
		{ "too few for one triangle", 12, 2, false, false },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		std::vector<Imath::V3f> p = twoSquares();
		p.resize( c.pCount );
		MeshPrimitivePtr mesh = new MeshPrimitive( 4 );
		mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( p ) ) );
		mesh->addPrimitiveVariable( "Cs", PrimitiveVariable(
			PrimitiveVariable::FaceVarying, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( c.csCount, Imath::Color3f( 0, 0, 1 ) ) )
		) );

		const std::vector<std::string> picture = drawRed( *mesh );
		EXPECT_EQ( letterCount( picture, 'b', 8, 24, 23, 39 ), c.left ? 16 * 16 : 0 ) << show( picture );
		EXPECT_EQ( letterCount( picture, 'b', 40, 24, 55, 39 ), c.right ? 16 * 16 : 0 ) << show( picture );
		EXPECT_EQ( letterCount( picture, '.' ), 64 * 64 - 16 * 16 * ( int( c.left ) + int( c.right ) ) ) << show( picture );
	}
}

TEST_F( MeshPrimitiveTest, FaceVaryingAndConstantVariablesReachTheShader )
{
	// A constant colour is a uniform; a face-varying one an attribute that wins over it.
	MeshPrimitivePtr constant = new MeshPrimitive( 4 );
	constant->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( twoSquares() ) ) );
	constant->addPrimitiveVariable( "Cs", PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::Color3fData( Imath::Color3f( 0, 1, 0 ) ) ) );
	EXPECT_EQ( letterCount( drawRed( *constant ), 'g' ), 2 * 16 * 16 );

	std::vector<Imath::Color3f> colours( 6, Imath::Color3f( 0, 0, 1 ) );
	colours.resize( 12, Imath::Color3f( 1, 1, 1 ) );
	MeshPrimitivePtr varying = new MeshPrimitive( 4 );
	varying->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( twoSquares() ) ) );
	varying->addPrimitiveVariable( "Cs", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::Color3fVectorData( colours ) ) );
	const std::vector<std::string> picture = drawRed( *varying );
	EXPECT_EQ( letterCount( picture, 'b', 8, 24, 23, 39 ), 16 * 16 ) << show( picture );
	EXPECT_EQ( letterCount( picture, 'w', 40, 24, 55, 39 ), 16 * 16 ) << show( picture );
}

TEST_F( MeshPrimitiveTest, VertexAndVaryingVariablesThrowAPlainString )
{
	for( PrimitiveVariable::Interpolation interpolation : { PrimitiveVariable::Vertex, PrimitiveVariable::Varying } )
	{
		SCOPED_TRACE( interpolation );
		MeshPrimitivePtr mesh = new MeshPrimitive( 2 );
		std::string thrown;
		try
		{
			mesh->addPrimitiveVariable( "Cs", PrimitiveVariable( interpolation, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 6 ) ) ) );
		}
		catch( const std::string &s )
		{
			thrown = s;
		}
		EXPECT_EQ( thrown, "VorcelGL::MeshPrimitive : Invalid interpolation for \"Cs\". Must be FaceVarying or Constant." );

		// A "P" of that kind still sets the bound before it throws.
		EXPECT_THROW(
			mesh->addPrimitiveVariable( "P", PrimitiveVariable( interpolation, new Vorcel::V3fVectorData( { Imath::V3f( 1, 2, 3 ), Imath::V3f( -1, 0, 5 ) } ) ) ),
			std::string
		);
		EXPECT_EQ( mesh->bound(), Imath::Box3f( Imath::V3f( -1, 0, 3 ), Imath::V3f( 1, 2, 5 ) ) );
	}
}

TEST_F( MeshPrimitiveTest, UniformAndInvalidVariablesAreDroppedSilently )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 4 );
	CapturedMessages captured;
	mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( twoSquares() ) ) );
	// Neither would cover a single triangle, so either, if kept, would stop the draw.
	mesh->addPrimitiveVariable( "Cs", PrimitiveVariable( PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 1, Imath::Color3f( 1, 1, 1 ) ) ) ) );
	mesh->addPrimitiveVariable( "Cs", PrimitiveVariable( PrimitiveVariable::Invalid, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 1, Imath::Color3f( 1, 1, 1 ) ) ) ) );
	EXPECT_TRUE( captured.messages().empty() );
	EXPECT_EQ( letterCount( drawRed( *mesh ), 'r' ), 2 * 16 * 16 );
}

TEST_F( MeshPrimitiveTest, TheBoundComesFromTheLastV3fPositions )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 0 );
	EXPECT_TRUE( mesh->bound().isEmpty() );

	mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( { Imath::V3f( 0, 0, 0 ), Imath::V3f( 1, 1, 1 ) } ) ) );
	EXPECT_EQ( mesh->bound(), Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1 ) ) );

	// The second "P" alone makes the bound.
	mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( { Imath::V3f( -2, 0, 0 ), Imath::V3f( -1, 0.5f, 0 ) } ) ) );
	EXPECT_EQ( mesh->bound(), Imath::Box3f( Imath::V3f( -2, 0, 0 ), Imath::V3f( -1, 0.5f, 0 ) ) );

	// Double-precision positions are not read for the bound, which is left empty.
	mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3dVectorData( { Imath::V3d( 0, 0, 0 ), Imath::V3d( 1, 1, 1 ) } ) ) );
	EXPECT_TRUE( mesh->bound().isEmpty() );

	// Other names leave it alone.
	mesh->addPrimitiveVariable( "Pref", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( { Imath::V3f( 0, 0, 0 ), Imath::V3f( 1, 1, 1 ) } ) ) );
	EXPECT_TRUE( mesh->bound().isEmpty() );
}

TEST_F( MeshPrimitiveTest, AMeshOfNoTrianglesDrawsNothing )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 0 );
	mesh->addPrimitiveVariable( "P", PrimitiveVariable( PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( twoSquares() ) ) );
	EXPECT_EQ( letterCount( drawRed( *mesh ), '.' ), 64 * 64 );
}

TEST_F( MeshPrimitiveTest, RunTimeTypeIsTheMeshPrimitive )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 1 );
	EXPECT_EQ( unsigned( mesh->typeId() ), 105014u );
	EXPECT_STREQ( mesh->typeName(), "VorcelGL::MeshPrimitive" );
	EXPECT_TRUE( mesh->isInstanceOf( "VorcelGL::MeshPrimitive" ) );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( MeshPrimitive::staticTypeId() ), Primitive::staticTypeId() );
}

//////////////////////////////////////////////////////////////////////////
// Large meshes, drawn through indices over their distinct vertices
//////////////////////////////////////////////////////////////////////////

namespace
{

typedef std::map<std::string, PrimitiveVariable> Variables;

/// The values of corners `begin` to `end` of the array, or as many of them as it holds.
template<typename T>
Vorcel::DataPtr sliced( const T *data, size_t begin, size_t end )
{
	const auto &values = data->readable();
	end = std::min( end, values.size() );
	begin = std::min( begin, end );
	return new T( typename T::ValueType( values.begin() + begin, values.begin() + end ) );
}

Vorcel::DataPtr sliced( const Vorcel::Data *data, size_t begin, size_t end )
{
	if( const auto *p = Vorcel::runTimeCast<const Vorcel::V3fVectorData>( data ) )
	{
		return sliced( p, begin, end );
	}
	if( const auto *c = Vorcel::runTimeCast<const Vorcel::Color3fVectorData>( data ) )
	{
		return sliced( c, begin, end );
	}
	if( const auto *i = Vorcel::runTimeCast<const Vorcel::IntVectorData>( data ) )
	{
		return sliced( i, begin, end );
	}
	ADD_FAILURE() << "no slicing for " << data->typeName();
	return nullptr;
}

/// A mesh of `count` triangles from `first` on: face-varying variables sliced, indexed ones by their
/// indices, constant ones whole.
MeshPrimitivePtr meshOf( const Variables &variables, int first, int count )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( count );
	for( const auto &v : variables )
	{
		PrimitiveVariable variable = v.second;
		if( variable.interpolation == PrimitiveVariable::FaceVarying )
		{
			if( variable.indices )
			{
				variable.indices = Vorcel::runTimeCast<Vorcel::IntVectorData>( sliced( variable.indices.get(), 3 * first, 3 * ( first + count ) ) );
			}
			else
			{
				variable.data = sliced( variable.data.get(), 3 * first, 3 * ( first + count ) );
			}
		}
		mesh->addPrimitiveVariable( v.first, variable );
	}
	return mesh;
}

MeshPrimitivePtr wholeGrid( const Variables &variables )
{
	return meshOf( variables, 0, Grid::triangles );
}

/// The same corners as four meshes of 512 triangles each: small enough to be drawn as corners.
std::vector<MeshPrimitivePtr> gridPieces( const Variables &variables )
{
	std::vector<MeshPrimitivePtr> result;
	for( int first = 0; first < Grid::triangles; first += 512 )
	{
		result.push_back( meshOf( variables, first, 512 ) );
	}
	return result;
}

/// The pixels that the meshes draw one after the other.
std::vector<Imath::Color4f> pixelsOf( const std::vector<MeshPrimitivePtr> &meshes, const StatePtr &state )
{
	return drawnPixels( [&] {
		for( const MeshPrimitivePtr &m : meshes )
		{
			m->render( state.get() );
		}
	} );
}

PrimitiveVariable faceVarying( Vorcel::DataPtr data, Vorcel::IntVectorDataPtr indices = nullptr )
{
	return PrimitiveVariable( PrimitiveVariable::FaceVarying, data, indices );
}

Imath::Color3f vertexColour( const Imath::V2i &v )
{
	return Imath::Color3f( float( v.x ) / Grid::side, float( v.y ) / Grid::side, 0.5f );
}

/// Variable sets of the grid: positions, and colours or normals that corners share with their
/// neighbours to a different degree.
Variables gridVariables( const std::string &kind )
{
	Variables v;
	v["P"] = faceVarying( new Vorcel::V3fVectorData( Grid::positions() ) );
	if( kind == "shared colours" )
	{
		v["Cs"] = faceVarying( new Vorcel::Color3fVectorData( Grid::perCorner<Imath::Color3f>( []( int, const Imath::V2i &c ) { return vertexColour( c ); } ) ) );
	}
	else if( kind == "hard-edged colours" )
	{
		v["Cs"] = faceVarying( new Vorcel::Color3fVectorData( Grid::perCorner<Imath::Color3f>( []( int q, const Imath::V2i & ) {
			return Imath::Color3f( float( q % 7 ) / 7, float( q % 5 ) / 5, float( q % 3 ) / 3 );
		} ) ) );
	}
	else if( kind == "a colour seam" )
	{
		// The vertices of column 16 take one colour in the quads to their left, another to their right.
		v["Cs"] = faceVarying( new Vorcel::Color3fVectorData( Grid::perCorner<Imath::Color3f>( []( int q, const Imath::V2i &c ) {
			return q % Grid::side < Grid::side / 2 ? vertexColour( c ) : Imath::Color3f( 1 ) - vertexColour( c );
		} ) ) );
	}
	else if( kind == "indexed colours" )
	{
		std::vector<Imath::Color3f> palette;
		for( int k = 0; k < 8; ++k )
		{
			palette.push_back( Imath::Color3f( float( k & 1 ), float( ( k >> 1 ) & 1 ), float( k >> 2 ) * 0.5f + 0.25f ) );
		}
		v["Cs"] = faceVarying(
			new Vorcel::Color3fVectorData( palette ),
			new Vorcel::IntVectorData( Grid::perCorner<int>( []( int, const Imath::V2i &c ) { return ( 7 * c.x + 3 * c.y ) % 8; } ) )
		);
	}
	else if( kind == "a colour for every corner" )
	{
		unsigned seed = 1;
		v["Cs"] = faceVarying( new Vorcel::Color3fVectorData( Grid::perCorner<Imath::Color3f>( [&seed]( int, const Imath::V2i & ) {
			seed = seed * 1103515245u + 12345u;
			return Imath::Color3f( float( seed >> 24 ) / 255, float( ( seed >> 16 ) & 255 ) / 255, float( ( seed >> 8 ) & 255 ) / 255 );
		} ) ) );
	}
	else if( kind == "colours for the first 1500 triangles" )
	{
		std::vector<Imath::Color3f> cs = Grid::perCorner<Imath::Color3f>( []( int, const Imath::V2i &c ) { return vertexColour( c ); } );
		cs.resize( 3 * 1500 );
		v["Cs"] = faceVarying( new Vorcel::Color3fVectorData( cs ) );
	}
	else if( kind == "smooth normals" )
	{
		v["N"] = faceVarying( new Vorcel::V3fVectorData( Grid::perCorner<Imath::V3f>( []( int, const Imath::V2i &c ) { return Grid::normal( c.x, c.y ); } ) ) );
	}
	else if( kind == "hard-edged normals" )
	{
		v["N"] = faceVarying( new Vorcel::V3fVectorData( Grid::perCorner<Imath::V3f>( []( int q, const Imath::V2i & ) {
			return Grid::normal( q % Grid::side, q / Grid::side );
		} ) ) );
	}
	else if( kind == "a constant colour" )
	{
		v["Cs"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::Color3fData( Imath::Color3f( 0, 0.5f, 1 ) ) );
	}
	return v;
}

/// The default shader, which shades by the normals.
StatePtr shadedState()
{
	StatePtr state = new State( true );
	state->add( new Color( Imath::Color4f( 1, 0.8f, 0.6f, 1 ) ) );
	return state;
}

StatePtr allPassesState()
{
	return flatState( Imath::Color4f( 1, 0, 0, 1 ), {
		new Primitive::DrawWireframe( true ), new WireframeColorStateComponent( Imath::Color4f( 0, 1, 0, 1 ) ),
		new Primitive::DrawPoints( true ), new Primitive::PointWidth( 2 ), new PointColorStateComponent( Imath::Color4f( 0, 0, 1, 1 ) ),
		new Primitive::DrawOutline( true ), new OutlineColorStateComponent( Imath::Color4f( 1, 1, 1, 1 ) ),
	} );
}

} // namespace

TEST_F( MeshPrimitiveTest, LargeMeshesDrawExactlyWhatTheirCornersDraw )
{
	// Against the same corners drawn as small meshes, pixel for pixel, in every pass.
	struct Case { const char *variables; StatePtr state; };
	const Case cases[] = {
		{ "positions alone", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "shared colours", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "hard-edged colours", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "a colour seam", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "indexed colours", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "a colour for every corner", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "colours for the first 1500 triangles", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "a constant colour", flatState( Imath::Color4f( 1, 0, 0, 1 ) ) },
		{ "smooth normals", shadedState() },
		{ "hard-edged normals", shadedState() },
		{ "shared colours", allPassesState() },
		{ "hard-edged colours", allPassesState() },
		{ "a colour seam", allPassesState() },
		{ "hard-edged normals", allPassesState() },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.variables );
		const Variables variables = gridVariables( c.variables );
		expectSamePixels( pixelsOf( { wholeGrid( variables ) }, c.state ), pixelsOf( gridPieces( variables ), c.state ) );
	}
}

TEST_F( MeshPrimitiveTest, ALargeMeshDrawsTheSameAgainAndUnderEveryShader )
{
	// The first draw makes the distinct vertices' buffers; later draws and other shaders reuse them.
	const Variables variables = gridVariables( "a colour seam" );
	MeshPrimitivePtr mesh = wholeGrid( variables );
	const std::vector<MeshPrimitivePtr> pieces = gridPieces( variables );
	for( const StatePtr &state : { flatState( Imath::Color4f( 1, 0, 0, 1 ) ), shadedState(), flatState( Imath::Color4f( 0, 1, 0, 1 ) ), shadedState() } )
	{
		expectSamePixels( pixelsOf( { mesh }, state ), pixelsOf( pieces, state ) );
	}
}

TEST_F( MeshPrimitiveTest, VariablesAddedToALargeMeshAfterADrawReachOnlyNewSetUps )
{
	// As for every primitive: a set-up keeps the variables it was made with, and a shorter
	// attribute given later still limits what is drawn.
	const Variables positions = gridVariables( "positions alone" );
	const Variables colours = gridVariables( "a colour seam" );
	const Variables shortColours = gridVariables( "colours for the first 1500 triangles" );
	MeshPrimitivePtr mesh = wholeGrid( positions );
	std::vector<MeshPrimitivePtr> pieces = gridPieces( positions );
	auto add = [&]( const Variables &variables, const char *name ) {
		mesh->addPrimitiveVariable( name, variables.at( name ) );
		for( size_t i = 0; i < pieces.size(); ++i )
		{
			PrimitiveVariable variable = variables.at( name );
			variable.data = sliced( variable.data.get(), 3 * 512 * i, 3 * 512 * ( i + 1 ) );
			pieces[i]->addPrimitiveVariable( name, variable );
		}
	};

	const StatePtr first = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	// A vertex stage of different text is another shader, whose set-up is made afresh.
	const StatePtr second = flatState( Imath::Color4f( 1, 0, 0, 1 ), { constantShader( Shader::defaultVertexSource() + "\n" ) } );
	expectSamePixels( pixelsOf( { mesh }, first ), pixelsOf( pieces, first ) );
	add( colours, "Cs" );
	expectSamePixels( pixelsOf( { mesh }, first ), pixelsOf( pieces, first ) );
	expectSamePixels( pixelsOf( { mesh }, second ), pixelsOf( pieces, second ) );
	add( shortColours, "Cs" );
	for( const StatePtr &state : { first, second, shadedState() } )
	{
		expectSamePixels( pixelsOf( { mesh }, state ), pixelsOf( pieces, state ) );
	}
}

TEST_F( MeshPrimitiveTest, AShaderThatNumbersItsVerticesIsGivenTheCorners )
{
	// The corner's place in its triangle, from its number: only the corners as they are numbered
	// give each triangle its three colours.
	const std::string vertexSource =
		"#version 130\n"
		"in vec3 vertexP;\n"
		"out vec3 fragmentCs;\n"
		"void main()\n"
		"{\n"
		"	gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1 );\n"
		"	int k = gl_VertexID % 3;\n"
		"	fragmentCs = vec3( k == 0, k == 1, k == 2 );\n"
		"}\n";
	const StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { constantShader( vertexSource ) } );
	const Variables variables = gridVariables( "shared colours" );
	expectSamePixels( pixelsOf( { wholeGrid( variables ) }, state ), pixelsOf( gridPieces( variables ), state ) );
}

namespace
{

/// The pixels drawn by renderInstances under the set-up given (the flat state's own when null),
/// bound by hand as a host would bind it.
std::vector<Imath::Color4f> renderInstancesPixels( const MeshPrimitive &mesh, const State &state, const Shader::Setup *own )
{
	const Shader::Setup *stateSetup = static_cast<const ShaderStateComponent *>( state.get( ShaderStateComponent::staticTypeId() ) )->shaderSetup();
	return drawnPixels( [&] {
		Shader::Setup::ScopedBinding stateBinding( *stateSetup );
		Shader::Setup::ScopedBinding ownBinding( *own );
		mesh.renderInstances( 1 );
	} );
}

/// The set-ups a host may bind itself for the state's shader: the mesh's own, asked for outside
/// its passes, and one of the host's filled with the mesh's variables.
std::vector<Shader::SetupPtr> hostSetUps( const MeshPrimitive &mesh, State &state )
{
	const Shader *shader = static_cast<const ShaderStateComponent *>( state.get( ShaderStateComponent::staticTypeId() ) )->shaderSetup()->shader();
	Shader::SetupPtr filled = new Shader::Setup( Shader::ConstPtr( shader ) );
	mesh.addPrimitiveVariablesToShaderSetup( filled.get() );
	return { const_cast<Shader::Setup *>( mesh.shaderSetup( shader, &state ) ), filled };
}

} // namespace

TEST_F( MeshPrimitiveTest, SetUpsThatAHostBindsItselfDrawTheCornersWithRenderInstances )
{
	// After the mesh's own passes have drawn it through its distinct vertices, a host that binds
	// a set-up itself and calls renderInstances still draws every corner.
	const Variables variables = gridVariables( "a colour seam" );
	const StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	const std::vector<Imath::Color4f> expected = pixelsOf( gridPieces( variables ), state );
	MeshPrimitivePtr mesh = wholeGrid( variables );
	expectSamePixels( pixelsOf( { mesh }, state ), expected );
	for( const Shader::SetupPtr &setup : hostSetUps( *mesh, *state ) )
	{
		expectSamePixels( renderInstancesPixels( *mesh, *state, setup.get() ), expected );
	}
}

TEST_F( MeshPrimitiveTest, ALargeMeshKeepsCopiesOfTheCallersData )
{
	// The caller changes its data after adding it; the mesh draws what it was given, through its
	// distinct vertices and through its corners alike.
	Variables variables = gridVariables( "shared colours" );
	const StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	const std::vector<Imath::Color4f> expected = pixelsOf( gridPieces( variables ), state );
	MeshPrimitivePtr mesh = new MeshPrimitive( Grid::triangles );
	for( auto &v : variables )
	{
		mesh->addPrimitiveVariable( v.first, v.second );
	}
	static_cast<Vorcel::Color3fVectorData *>( variables["Cs"].data.get() )->writable().assign( 3 * Grid::triangles, Imath::Color3f( 1 ) );
	static_cast<Vorcel::V3fVectorData *>( variables["P"].data.get() )->writable().assign( 3 * Grid::triangles, Imath::V3f( 0 ) );
	expectSamePixels( pixelsOf( { mesh }, state ), expected );
	for( const Shader::SetupPtr &setup : hostSetUps( *mesh, *state ) )
	{
		expectSamePixels( renderInstancesPixels( *mesh, *state, setup.get() ), expected );
	}
}

TEST_F( MeshPrimitiveTest, ALargeMeshWithDataNoBufferTakesDrawsItsCornersAndWarnsAsBefore )
{
	// Strings can reach no buffer: the set-up refuses them with its own message, once per shader,
	// and the mesh draws its corners.
	const std::string vertexSource =
		"#version 120\n"
		"attribute vec3 vertexP;\n"
		"attribute float vertexlabel;\n"
		"varying vec3 fragmentCs;\n"
		"void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1 ); fragmentCs = vec3( 1, vertexlabel, 0 ); }\n";
	const StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { constantShader( vertexSource ) } );
	Variables variables = gridVariables( "shared colours" );
	MeshPrimitivePtr mesh = wholeGrid( variables );
	mesh->addPrimitiveVariable( "label", faceVarying( new Vorcel::StringVectorData( std::vector<std::string>( 3 * Grid::triangles, "x" ) ) ) );

	std::vector<Imath::Color4f> drawn;
	{
		CapturedMessages captured;
		drawn = pixelsOf( { mesh }, state );
		expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "Shader::Setup::addVertexAttribute", "Vertex attribute \"vertexlabel\" has unsuitable data type StringVectorData\"" } } );
	}
	expectSamePixels( drawn, pixelsOf( gridPieces( variables ), state ) );
}

TEST_F( MeshPrimitiveTest, EveryModePicksALargeMeshInEveryPass )
{
	// The grid covers x from 32 to 64 and y from 16 to 48 of the scene's view.
	const Imath::M44f transform = Imath::M44f().scale( Imath::V3f( 16, 16, 1 ) ) * Imath::M44f().setTranslation( Imath::V3f( 48, 32, 0 ) );
	struct Case { const char *name; std::vector<StateComponentPtr> components; };
	const Case cases[] = {
		{ "solid", {} },
		{ "all passes", { new Primitive::DrawWireframe( true ), new Primitive::DrawPoints( true ), new Primitive::DrawOutline( true ) } },
		{ "wireframe alone", { new Primitive::DrawSolid( false ), new Primitive::DrawWireframe( true ) } },
		{ "points alone", { new Primitive::DrawSolid( false ), new Primitive::DrawPoints( true ), new Primitive::PointWidth( 2 ) } },
		{ "outline alone", { new Primitive::DrawSolid( false ), new Primitive::DrawOutline( true ) } },
	};
	const Variables variables = gridVariables( "a colour seam" );
	for( const Case &c : cases )
	{
		const ScenePtr scene = namedScene( "grid", wholeGrid( variables ), c.components, transform );
		for( Selector::Mode mode : { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender } )
		{
			SCOPED_TRACE( std::string( c.name ) + ", mode " + std::to_string( mode ) );
			EXPECT_EQ( pick( *scene, mode, around( 48, 32 ) ), std::set<std::string>( { "grid" } ) );
			EXPECT_EQ( pick( *scene, mode, around( 40, 20 ) ), std::set<std::string>( { "grid" } ) );
			EXPECT_EQ( pick( *scene, mode, around( 16, 32 ) ), std::set<std::string>() );
			EXPECT_EQ( pick( *scene, mode, around( 48, 56 ) ), std::set<std::string>() );
		}
	}
}
