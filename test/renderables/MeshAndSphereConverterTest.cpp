#include "CapturedMessages.h"
#include "GLTestFixture.h"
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
	const std::vector<Imath::V3f> p = {
		{ -0.5f, -0.5f, -0.5f }, { 0.5f, -0.5f, -0.5f }, { 0.5f, 0.5f, -0.5f }, { -0.5f, 0.5f, -0.5f },
		{ -0.5f, -0.5f, 0.5f }, { 0.5f, -0.5f, 0.5f }, { 0.5f, 0.5f, 0.5f }, { -0.5f, 0.5f, 0.5f },
	};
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
	if( middleRow )
	{
		// Row 32 from the top.
		*middleRow = target.picture().row( g_primitiveTargetSize - 1 - 32 );
	}
	return target.picture().letters();
}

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
		EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( c.converterType ), ToGLConverter::staticTypeId() );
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
			source->variables["N"] = PrimitiveVariable( PrimitiveVariable::Vertex, nullptr );
		}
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
		const std::vector<std::string> picture = draw( *mesh, state, 30, &colours );
		// Across the front face, which covers about columns 26 to 53.
		const std::string middle = picture[32].substr( 28, 22 );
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
			m.variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3dVectorData( std::vector<Imath::V3d>( 8 ) ) );
		} },
		{ "face-varying P", []( VorcelScene::MeshPrimitive &m ) {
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
	EXPECT_EQ( CachedConverter::defaultCachedConverter()->convert( b.get() ), first );
}

//////////////////////////////////////////////////////////////////////////
// Sphere converter
//////////////////////////////////////////////////////////////////////////

TEST_F( MeshAndSphereConverterTest, SpheresConvertFromTheirFourNumbersAndTheirVariables )
{
	VorcelScene::SpherePrimitivePtr source = new VorcelScene::SpherePrimitive( 0.5f, -1, 1, 360 );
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
	EXPECT_EQ( sphere->bound(), SpherePrimitive( 0.5f, -1, 1, 360 ).bound() );

	const std::vector<std::string> picture = draw( *sphere, flatState( Imath::Color4f( 1, 0, 0, 1 ) ) );
	EXPECT_NEAR( letterCount( picture, 'g' ), M_PI * 16 * 16, 40 ) << show( picture );
	EXPECT_EQ( letterCount( picture, 'r' ), 0 ) << show( picture );

	// A part sphere keeps its part.
	VorcelScene::SpherePrimitivePtr part = new VorcelScene::SpherePrimitive( 2, -0.5f, 0.25f, 90 );
	SpherePrimitivePtr converted = Vorcel::runTimeCast<SpherePrimitive>( ToGLSphereConverterPtr( new ToGLSphereConverter( part ) )->convert() );
	ASSERT_TRUE( converted );
	EXPECT_EQ( converted->bound(), SpherePrimitive( 2, -0.5f, 0.25f, 90 ).bound() );
}
