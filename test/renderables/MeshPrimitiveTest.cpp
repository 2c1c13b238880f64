#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "PrimitiveTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/MeshPrimitive.h"

#include "Vorcel/TypedData.h"

#include <limits>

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
