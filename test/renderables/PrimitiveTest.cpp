#include "GLTestFixture.h"
#include "PrimitiveTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/Exception.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/State.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/RunTimeTyped.h"

#include "GL/glx.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class PrimitiveTest : public GLTest
{
};

typedef std::vector<StateComponentPtr> Components;

bool onlyNear( const std::vector<std::string> &picture, char c, const std::vector<Imath::V2i> &places, int distance )
{
	for( int y = 0; y < g_primitiveTargetSize; ++y )
	{
		for( int x = 0; x < g_primitiveTargetSize; ++x )
		{
			if( picture[y][x] != c )
			{
				continue;
			}
			bool near = false;
			for( const Imath::V2i &p : places )
			{
				near = near || ( std::abs( x - p.x ) <= distance && std::abs( y - p.y ) <= distance );
			}
			if( !near )
			{
				return false;
			}
		}
	}
	return true;
}

/// True when every pixel of the letter lies within `distance` of an edge of the quad's two
/// triangles: the border of the square of columns and rows 16 to 47, or its diagonal from the
/// lower left to the upper right.
bool onlyOnTheQuadEdges( const std::vector<std::string> &picture, char c, int distance )
{
	for( int y = 0; y < g_primitiveTargetSize; ++y )
	{
		for( int x = 0; x < g_primitiveTargetSize; ++x )
		{
			if( picture[y][x] != c )
			{
				continue;
			}
			const int dx = std::min( std::abs( x - 16 ), std::abs( x - 47 ) );
			const int dy = std::min( std::abs( y - 16 ), std::abs( y - 47 ) );
			const bool inX = x >= 16 - distance && x <= 47 + distance;
			const bool inY = y >= 16 - distance && y <= 47 + distance;
			const bool diagonal = inX && inY && std::abs( x + y - 63 ) <= distance + 1;
			if( !( ( dx <= distance && inY ) || ( dy <= distance && inX ) || diagonal ) )
			{
				return false;
			}
		}
	}
	return true;
}

std::set<std::string> names( const std::vector<HitRecord> &hits )
{
	std::set<std::string> result;
	for( const HitRecord &h : hits )
	{
		result.insert( NameStateComponent::nameFromGLName( h.name ) );
	}
	return result;
}

const Selector::Mode g_modes[] = { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender };

} // namespace

//////////////////////////////////////////////////////////////////////////
// Run-time typing and components
//////////////////////////////////////////////////////////////////////////

TEST_F( PrimitiveTest, ThePassComponentsRegisterWithTheirNamesAndDefaults )
{
	struct Case { Vorcel::TypeId id; const char *name; };
	const Case cases[] = {
		{ Primitive::DrawBound::staticTypeId(), "Primitive::DrawBound" },
		{ Primitive::DrawWireframe::staticTypeId(), "Primitive::DrawWireframe" },
		{ Primitive::WireframeWidth::staticTypeId(), "Primitive::WireframeWidth" },
		{ Primitive::DrawSolid::staticTypeId(), "Primitive::DrawSolid" },
		{ Primitive::DrawOutline::staticTypeId(), "Primitive::DrawOutline" },
		{ Primitive::OutlineWidth::staticTypeId(), "Primitive::OutlineWidth" },
		{ Primitive::DrawPoints::staticTypeId(), "Primitive::DrawPoints" },
		{ Primitive::PointWidth::staticTypeId(), "Primitive::PointWidth" },
		{ Primitive::Selectable::staticTypeId(), "Primitive::Selectable" },
		{ Primitive::TransparencySort::staticTypeId(), "Primitive::TransparencySort" },
	};
	const unsigned ids[] = { 105002, 105003, 105020, 105004, 105005, 105021, 105022, 105023, 105080, 105034 };
	for( size_t i = 0; i < std::size( cases ); ++i )
	{
		EXPECT_EQ( unsigned( cases[i].id ), ids[i] );
		EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( cases[i].id ), cases[i].name );
		EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( cases[i].id ), StateComponent::staticTypeId() );
		EXPECT_TRUE( State::creators().count( cases[i].id ) ) << cases[i].name;
	}

	ConstStatePtr state = State::defaultState();
	EXPECT_FALSE( static_cast<const Primitive::DrawBound *>( state->get( Primitive::DrawBound::staticTypeId() ) )->value() );
	EXPECT_FALSE( static_cast<const Primitive::DrawWireframe *>( state->get( Primitive::DrawWireframe::staticTypeId() ) )->value() );
	EXPECT_TRUE( static_cast<const Primitive::DrawSolid *>( state->get( Primitive::DrawSolid::staticTypeId() ) )->value() );
	EXPECT_FALSE( static_cast<const Primitive::DrawOutline *>( state->get( Primitive::DrawOutline::staticTypeId() ) )->value() );
	EXPECT_FALSE( static_cast<const Primitive::DrawPoints *>( state->get( Primitive::DrawPoints::staticTypeId() ) )->value() );
	EXPECT_TRUE( static_cast<const Primitive::Selectable *>( state->get( Primitive::Selectable::staticTypeId() ) )->value() );
	EXPECT_TRUE( static_cast<const Primitive::TransparencySort *>( state->get( Primitive::TransparencySort::staticTypeId() ) )->value() );
	EXPECT_EQ( static_cast<const Primitive::WireframeWidth *>( state->get( Primitive::WireframeWidth::staticTypeId() ) )->value(), 1.0f );
	EXPECT_EQ( static_cast<const Primitive::OutlineWidth *>( state->get( Primitive::OutlineWidth::staticTypeId() ) )->value(), 1.0f );
	EXPECT_EQ( static_cast<const Primitive::PointWidth *>( state->get( Primitive::PointWidth::staticTypeId() ) )->value(), 1.0f );
}

TEST_F( PrimitiveTest, PrimitivesAnswerForTheirBasesByIdAndName )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 0 );
	EXPECT_TRUE( mesh->isInstanceOf( Primitive::staticTypeId() ) );
	EXPECT_TRUE( mesh->isInstanceOf( Renderable::staticTypeId() ) );
	EXPECT_TRUE( mesh->isInstanceOf( "VorcelGL::Primitive" ) );
	EXPECT_TRUE( mesh->isInstanceOf( "VorcelGL::Renderable" ) );
	EXPECT_TRUE( mesh->isInstanceOf( "RunTimeTyped" ) );
	EXPECT_EQ( unsigned( Renderable::staticTypeId() ), 105006u );
	EXPECT_EQ( unsigned( Primitive::staticTypeId() ), 105011u );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Primitive::staticTypeId() ), Renderable::staticTypeId() );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Renderable::staticTypeId() ), Vorcel::RunTimeTyped::staticTypeId() );
}

//////////////////////////////////////////////////////////////////////////
// Passes
//////////////////////////////////////////////////////////////////////////

TEST_F( PrimitiveTest, TheDefaultPassesDrawTheSolidShapeInTheStateColour )
{
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );

	RenderTarget target = primitiveTarget();
	target.draw( [&] { quad->render( state.get() ); } );
	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_EQ( letterCount( picture, 'r', 16, 16, 47, 47 ), 32 * 32 ) << show( picture );
	EXPECT_EQ( letterCount( picture, '.' ), 64 * 64 - 32 * 32 ) << show( picture );
}

TEST_F( PrimitiveTest, EachLineAndPointPassDrawsTheShapeInItsOwnColour )
{
	// The solid pass is off, so each pass alone is what the picture shows.
	const Imath::Color4f green( 0, 1, 0, 1 );
	const std::vector<Imath::V2i> corners = { { 16, 16 }, { 47, 16 }, { 47, 47 }, { 16, 47 } };
	struct Case
	{
		const char *name;
		Components components;
		// Where the pass may draw: on the border of the quad, or near its corners only.
		bool cornersOnly;
		int distance;
	};
	const Case cases[] = {
		{ "wireframe", { new Primitive::DrawWireframe( true ), new WireframeColorStateComponent( green ) }, false, 1 },
		{ "points", { new Primitive::DrawPoints( true ), new Primitive::PointWidth( 3 ), new PointColorStateComponent( green ) }, true, 2 },
		{ "outline", { new Primitive::DrawOutline( true ), new OutlineColorStateComponent( green ) }, false, 2 },
		{ "bound", { new Primitive::DrawBound( true ), new BoundColorStateComponent( green ) }, false, 1 },
	};
	// The bound is a box: it has no diagonal.
	const std::vector<Imath::V2i> diagonal = { { 28, 35 }, { 32, 31 }, { 35, 28 } };

	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		Components components = c.components;
		components.push_back( new Primitive::DrawSolid( false ) );
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), components );

		RenderTarget target = primitiveTarget();
		target.draw( [&] { quad->render( state.get() ); } );
		const std::vector<std::string> picture = target.picture().letters();
		EXPECT_GT( letterCount( picture, 'g' ), 3 ) << show( picture );
		EXPECT_EQ( letterCount( picture, 'r' ), 0 ) << show( picture );
		// Inside the quad only the diagonal edge may be drawn.
		EXPECT_EQ( letterCount( picture, '.', 20, 20, 27, 27 ), 8 * 8 ) << show( picture );
		EXPECT_EQ( letterCount( picture, '.', 36, 36, 43, 43 ), 8 * 8 ) << show( picture );
		if( c.cornersOnly )
		{
			EXPECT_TRUE( onlyNear( picture, 'g', corners, c.distance ) ) << show( picture );
		}
		else
		{
			EXPECT_TRUE( onlyOnTheQuadEdges( picture, 'g', c.distance ) ) << show( picture );
		}
		if( std::string( c.name ) == "bound" )
		{
			for( const Imath::V2i &p : diagonal )
			{
				EXPECT_EQ( picture[p.y][p.x], '.' ) << show( picture );
			}
		}
	}
}

// Records the fragment stage of the program that is current when each pass is drawn.
class FragmentStageRecorder : public Primitive
{

	public :

		using Primitive::render;

		Imath::Box3f bound() const override
		{
			return Imath::Box3f( Imath::V3f( -0.5f ), Imath::V3f( 0.5f ) );
		}

		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override
		{
			Primitive::addPrimitiveVariable( name, primVar );
		}

		void render( const State *currentState, Vorcel::TypeId style ) const override
		{
			GLint program = 0;
			glGetIntegerv( GL_CURRENT_PROGRAM, &program );
			GLuint shaders[3] = { 0, 0, 0 };
			GLsizei count = 0;
			glGetAttachedShaders( GLuint( program ), 3, &count, shaders );
			for( GLsizei i = 0; i < count; ++i )
			{
				GLint type = 0, length = 0;
				glGetShaderiv( shaders[i], GL_SHADER_TYPE, &type );
				glGetShaderiv( shaders[i], GL_SHADER_SOURCE_LENGTH, &length );
				if( type == GL_FRAGMENT_SHADER && length > 0 )
				{
					std::string source( size_t( length ), '\0' );
					glGetShaderSource( shaders[i], length, nullptr, &source[0] );
					source.resize( size_t( length - 1 ) );
					fragmentStages[style] = source;
				}
			}
		}

		void renderInstances( size_t numInstances ) const override
		{
		}

		mutable std::map<Vorcel::TypeId, std::string> fragmentStages;

};

TEST_F( PrimitiveTest, TheLineAndPointPassesDrawWithTheFlatColourStage )
{
	// The state's stages are compiled as given, and its fragment stage is one no other test has:
	// flat set-ups are kept for the process by the content of the state's shader.
	static int run = 0;
	const Vorcel::SearchPath noPaths( "" );
	ShaderStateComponentPtr shader = new ShaderStateComponent(
		new ShaderLoader( noPaths ), TextureLoader::defaultTextureLoader(), "", "",
		"void main() { gl_FragColor = vec4( 1 ); } // the flat stage's recorder, run " + std::to_string( ++run ),
		new Vorcel::CompoundObject
	);
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), {
		shader, new Primitive::DrawSolid( false ),
		new Primitive::DrawWireframe( true ), new Primitive::DrawPoints( true ), new Primitive::DrawOutline( true )
	} );
	boost::intrusive_ptr<FragmentStageRecorder> recorder = new FragmentStageRecorder;
	RenderTarget target = primitiveTarget();
	target.draw( [&] { recorder->render( state.get() ); } );

	const std::string flat = "uniform vec3 Cs;void main(){\tgl_FragColor = vec4( Cs, 1 );}";
	EXPECT_EQ( flat.size(), 59u );
	for( Vorcel::TypeId style : { Primitive::DrawWireframe::staticTypeId(), Primitive::DrawPoints::staticTypeId(), Primitive::DrawOutline::staticTypeId() } )
	{
		SCOPED_TRACE( Vorcel::RunTimeTyped::typeNameFromTypeId( style ) );
		ASSERT_EQ( recorder->fragmentStages.count( style ), 1u );
		// The loader hands GL every text it was given followed by a newline.
		EXPECT_EQ( recorder->fragmentStages[style], flat + "\n" );
	}
	EXPECT_EQ( recorder->fragmentStages.size(), 3u );
}

TEST_F( PrimitiveTest, LinePassesOverTheSolidPassFollowTheirWidths )
{
	// Across the left edge of the quad in a row near the top, over the solid red surface: the wireframe
	// is pulled in front of it and shows whole; the outline is twice its width but pushed behind,
	// so only its outer half shows.
	struct Case { const char *name; Components components; int expectedWidth; };
	const Imath::Color4f blue( 0, 0, 1, 1 );
	const Case cases[] = {
		{ "wireframe 1", { new Primitive::DrawWireframe( true ), new WireframeColorStateComponent( blue ) }, 1 },
		{ "wireframe 3", { new Primitive::DrawWireframe( true ), new Primitive::WireframeWidth( 3 ), new WireframeColorStateComponent( blue ) }, 3 },
		{ "outline 1", { new Primitive::DrawOutline( true ), new OutlineColorStateComponent( blue ) }, 1 },
		{ "outline 2", { new Primitive::DrawOutline( true ), new Primitive::OutlineWidth( 2 ), new OutlineColorStateComponent( blue ) }, 2 },
	};
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), c.components );
		RenderTarget target = primitiveTarget();
		target.draw( [&] { quad->render( state.get() ); } );
		const std::vector<std::string> picture = target.picture().letters();
		const std::string &row = picture[20];
		EXPECT_EQ( std::count( row.begin(), row.begin() + 24, 'b' ), c.expectedWidth ) << show( picture );
		EXPECT_EQ( row.substr( 20, 16 ), std::string( 16, 'r' ) ) << show( picture );
	}
}

TEST_F( PrimitiveTest, TheBoundPassColourReachesTheProgramThatDrawsIt )
{
	// A state vertex stage with uniforms of its own ahead of "Cs" places "Cs" elsewhere in the flat
	// shader than in the constant shader that draws the bound.
	std::string vertexSource = Shader::defaultVertexSource();
	const std::string marker = "uniform vec3 Cs";
	vertexSource.replace(
		vertexSource.find( marker ), 0,
		"uniform vec4 offsetA = vec4( 0 );\nuniform vec4 offsetB = vec4( 0 );\nuniform vec4 offsetC = vec4( 0 );\n"
	);
	const std::string use = "gl_Position = gl_ProjectionMatrix * pCamera;";
	vertexSource.replace( vertexSource.find( use ) + use.size(), 0, "\n\tgl_Position += 0.0 * ( offsetA + offsetB + offsetC );" );

	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), {
		new Primitive::DrawSolid( false ), new Primitive::DrawBound( true ),
		new BoundColorStateComponent( Imath::Color4f( 0, 0, 1, 1 ) )
	} );
	state->add( constantShader( vertexSource ) );

	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	RenderTarget target = primitiveTarget();
	target.draw( [&] { quad->render( state.get() ); } );
	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_GT( letterCount( picture, 'b' ), 100 ) << show( picture );
	EXPECT_EQ( letterCount( picture, '?' ) + letterCount( picture, 'w' ), 0 ) << show( picture );
}

TEST_F( PrimitiveTest, AnEmptyBoundDrawsNoBoundPass )
{
	// The corners of an empty bound lie at the largest floats: the lines between them are clipped
	// away, so only the primitives GL was handed show that none were drawn.
	MeshPrimitivePtr empty = new MeshPrimitive( 0 );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), {
		new Primitive::DrawBound( true ), new BoundColorStateComponent( Imath::Color4f( 0, 1, 0, 1 ) )
	} );
	GLuint query = 0;
	glGenQueries( 1, &query );
	RenderTarget target = primitiveTarget();
	target.draw( [&] {
		glBeginQuery( GL_PRIMITIVES_GENERATED, query );
		empty->render( state.get() );
		glEndQuery( GL_PRIMITIVES_GENERATED );
	} );
	GLuint primitives = 1;
	glGetQueryObjectuiv( query, GL_QUERY_RESULT, &primitives );
	glDeleteQueries( 1, &query );
	EXPECT_EQ( primitives, 0u );
	EXPECT_EQ( letterCount( target.picture().letters(), '.' ), 64 * 64 );
}

TEST_F( PrimitiveTest, DepthIsWrittenUnlessSortingForTransparencyIsAsked )
{
	// A red quad in front, then a green one behind it: the green shows only where the red wrote no
	// depth. The host's own depth mask decides nothing, and is its own again after the draw.
	struct Case { bool sort; bool transparent; GLboolean hostMask; char expected; };
	const Case cases[] = {
		{ true, false, GL_TRUE, 'r' },
		{ false, true, GL_TRUE, 'r' },
		{ true, true, GL_TRUE, 'g' },
		{ false, false, GL_FALSE, 'r' },
		{ true, true, GL_FALSE, 'g' },
	};
	MeshPrimitivePtr front = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f, 0.5f );
	MeshPrimitivePtr back = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f, -0.5f );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( std::string( "sort " ) + ( c.sort ? "on" : "off" ) + ", transparent " + ( c.transparent ? "on" : "off" ) + ", host mask " + ( c.hostMask ? "on" : "off" ) );
		StatePtr frontState = flatState( Imath::Color4f( 1, 0, 0, 1 ), {
			new Primitive::TransparencySort( c.sort ), new TransparentShadingStateComponent( c.transparent )
		} );
		StatePtr backState = flatState( Imath::Color4f( 0, 1, 0, 1 ) );
		EXPECT_EQ( front->depthSortRequested( frontState.get() ), c.expected == 'g' );

		RenderTarget target = primitiveTarget();
		target.draw( [&] {
			glDepthMask( c.hostMask );
			front->render( frontState.get() );
			GLboolean mask = !c.hostMask;
			glGetBooleanv( GL_DEPTH_WRITEMASK, &mask );
			EXPECT_EQ( mask, c.hostMask );
			glDepthMask( GL_TRUE );
			back->render( backState.get() );
		} );
		EXPECT_EQ( target.picture().letters()[32][32], c.expected );
	}
}

TEST_F( PrimitiveTest, DrawsThatThrowLeaveGLStateAsTheyFoundIt )
{
	// A fragment stage that does not compile fails the solid pass; a vertex stage that does not
	// compile fails the flat set-up of the line passes. Neither is kept, so each draw throws again.
	struct Case { const char *name; std::string vertex; std::string fragment; Components components; };
	const Case cases[] = {
		{ "solid pass", "", "void main() { not glsl }", {} },
		{ "wireframe pass", "void main() { not glsl }", "", { new Primitive::DrawSolid( false ), new Primitive::DrawWireframe( true ) } },
		{ "bound pass", "void main() { not glsl }", "", { new Primitive::DrawSolid( false ), new Primitive::DrawBound( true ) } },
	};
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), c.components );
		state->add( new ShaderStateComponent(
			ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), c.vertex, "", c.fragment, new Vorcel::CompoundObject
		) );
		RenderTarget target = primitiveTarget();
		for( int attempt = 0; attempt < 2; ++attempt )
		{
			target.draw( [&] {
				EXPECT_THROW( quad->render( state.get() ), VorcelGL::Exception );
			} );
		}
		EXPECT_EQ( letterCount( target.picture().letters(), '.' ), 64 * 64 );
	}
}

TEST_F( PrimitiveTest, EachShaderGetsOneSetUpOfThePrimitive )
{
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	const Shader *a = Shader::constant();
	const Shader *b = Shader::facingRatio();
	const Shader::Setup *setupA = quad->shaderSetup( a, state.get() );
	const Shader::Setup *setupB = quad->shaderSetup( b, state.get() );
	EXPECT_NE( setupA, setupB );
	EXPECT_EQ( setupA->shader(), a );
	EXPECT_EQ( setupB->shader(), b );
	EXPECT_EQ( quad->shaderSetup( a, state.get() ), setupA );
	EXPECT_EQ( quad->shaderSetup( b, state.get() ), setupB );
}

TEST_F( PrimitiveTest, VariablesAddedToAPrimitiveAreItsOwnCopies )
{
	// The caller changes its data after adding it; the primitive still draws what it was given.
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData( rectangleTriangles( -0.5f, -0.5f, 0.5f, 0.5f ) );
	Vorcel::Color3fVectorDataPtr cs = new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 6, Imath::Color3f( 0, 0, 1 ) ) );
	MeshPrimitivePtr quad = new MeshPrimitive( 2 );
	quad->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, p ) );
	quad->addPrimitiveVariable( "Cs", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, cs ) );
	p->writable() = rectangleTriangles( -1, -1, -0.9f, -0.9f );
	cs->writable().assign( 6, Imath::Color3f( 1, 1, 1 ) );

	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	RenderTarget target = primitiveTarget();
	target.draw( [&] { quad->render( state.get() ); } );
	EXPECT_EQ( letterCount( target.picture().letters(), 'b', 16, 16, 47, 47 ), 32 * 32 );
}

//////////////////////////////////////////////////////////////////////////
// Selection
//////////////////////////////////////////////////////////////////////////

namespace
{

/// Two quads, "primitiveA" upper left and "primitiveB" lower right, and a sphere, "primitiveC",
/// upper right, drawn under one state, picked in a region.
std::set<std::string> pick( Selector::Mode mode, const Imath::Box2f &region, const Components &components )
{
	MeshPrimitivePtr a = rectangleMesh( -0.75f, 0.25f, -0.25f, 0.75f );
	MeshPrimitivePtr b = rectangleMesh( 0.25f, -0.75f, 0.75f, -0.25f );
	SpherePrimitivePtr c = new SpherePrimitive( 0.2f );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), components );
	std::vector<HitRecord> hits;
	RenderTarget target = primitiveTarget();
	target.draw( [&] {
		Selector selector( region, mode, hits );
		selector.loadName( NameStateComponent::glNameFromName( "primitiveA" ) );
		a->render( state.get() );
		selector.loadName( NameStateComponent::glNameFromName( "primitiveB" ) );
		b->render( state.get() );
		selector.loadName( NameStateComponent::glNameFromName( "primitiveC" ) );
		glPushMatrix();
		glTranslatef( 0.5f, 0.5f, 0 );
		c->render( state.get() );
		glPopMatrix();
	} );
	// Occlusion queries draw as usual; the other two modes leave the colour buffer alone.
	if( mode != Selector::OcclusionQuery )
	{
		EXPECT_EQ( letterCount( target.picture().letters(), '.' ), 64 * 64 );
	}
	return names( hits );
}

const Imath::Box2f g_regionOfA( Imath::V2f( 0.1f, 0.1f ), Imath::V2f( 0.4f, 0.4f ) );
const Imath::Box2f g_wholeRegion( Imath::V2f( 0, 0 ), Imath::V2f( 1, 1 ) );
const Imath::Box2f g_emptyCorner( Imath::V2f( 0.45f, 0.0f ), Imath::V2f( 0.55f, 0.1f ) );
const Imath::Box2f g_regionOfC( Imath::V2f( 0.7f, 0.2f ), Imath::V2f( 0.8f, 0.3f ) );
const std::set<std::string> g_all = { "primitiveA", "primitiveB", "primitiveC" };

} // namespace

TEST_F( PrimitiveTest, EveryModePicksWhatIsDrawnInTheRegion )
{
	struct Case { const char *name; Components components; Imath::Box2f region; std::set<std::string> expected; };
	const Case cases[] = {
		{ "solid, region of A", {}, g_regionOfA, { "primitiveA" } },
		{ "solid, whole view", {}, g_wholeRegion, g_all },
		{ "solid, region of the sphere", {}, g_regionOfC, { "primitiveC" } },
		{ "solid, empty region", {}, g_emptyCorner, {} },
		{ "all passes", { new Primitive::DrawWireframe( true ), new Primitive::DrawPoints( true ), new Primitive::DrawOutline( true ), new Primitive::DrawBound( true ) }, g_regionOfA, { "primitiveA" } },
		{ "wireframe only", { new Primitive::DrawSolid( false ), new Primitive::DrawWireframe( true ), new Primitive::WireframeWidth( 3 ) }, g_wholeRegion, g_all },
		{ "not selectable", { new Primitive::Selectable( false ) }, g_wholeRegion, {} },
	};
	for( Selector::Mode mode : g_modes )
	{
		for( const Case &c : cases )
		{
			SCOPED_TRACE( std::string( c.name ) + ", mode " + std::to_string( mode ) );
			EXPECT_EQ( pick( mode, c.region, c.components ), c.expected );
		}
	}
}

TEST_F( PrimitiveTest, TheBoundAloneIsPickedExceptWhenRenderingIDs )
{
	// IDs are rendered without the bound pass: the bound is no part of what a person picks.
	const Components boundOnly = { new Primitive::DrawSolid( false ), new Primitive::DrawBound( true ) };
	EXPECT_EQ( pick( Selector::GLSelect, g_wholeRegion, boundOnly ), g_all );
	EXPECT_EQ( pick( Selector::OcclusionQuery, g_wholeRegion, boundOnly ), g_all );
	EXPECT_EQ( pick( Selector::IDRender, g_wholeRegion, boundOnly ), std::set<std::string>() );
}

TEST_F( PrimitiveTest, PicksThatThrowLeaveGLStateAsTheyFoundIt )
{
	// A vertex stage that does not compile fails the flat set-ups of every mode; the selector
	// still ends cleanly afterwards and GL state is as it was.
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { new Primitive::DrawWireframe( true ) } );
	state->add( new ShaderStateComponent(
		ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), "void main() { not glsl }", "", "", new Vorcel::CompoundObject
	) );
	for( Selector::Mode mode : g_modes )
	{
		SCOPED_TRACE( mode );
		std::vector<HitRecord> hits;
		RenderTarget target = primitiveTarget();
		target.draw( [&] {
			Selector selector( g_wholeRegion, mode, hits );
			selector.loadName( NameStateComponent::glNameFromName( "throws" ) );
			EXPECT_THROW( quad->render( state.get() ), VorcelGL::Exception );
		} );
		EXPECT_EQ( Selector::currentSelector(), nullptr );
		EXPECT_TRUE( hits.empty() );
	}
}

TEST_F( PrimitiveTest, AnUnselectablePrimitiveTouchesNoGLStateWhilePicking )
{
	MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	// A state whose shader does not even compile: drawing would throw.
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { new Primitive::Selectable( false ) } );
	state->add( new ShaderStateComponent(
		ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), "", "", "void main() { not glsl }", new Vorcel::CompoundObject
	) );
	for( Selector::Mode mode : g_modes )
	{
		SCOPED_TRACE( mode );
		std::vector<HitRecord> hits;
		RenderTarget target = primitiveTarget();
		target.draw( [&] {
			Selector selector( g_wholeRegion, mode, hits );
			selector.loadName( NameStateComponent::glNameFromName( "unselectable" ) );
			EXPECT_NO_THROW( quad->render( state.get() ) );
		} );
		EXPECT_TRUE( hits.empty() );
	}

	// Outside a pick it draws as usual, and so throws.
	RenderTarget target = primitiveTarget();
	target.draw( [&] { EXPECT_THROW( quad->render( state.get() ), VorcelGL::Exception ); } );
}

//////////////////////////////////////////////////////////////////////////
// Process exit
//////////////////////////////////////////////////////////////////////////

TEST_F( PrimitiveTest, AHostsAttributePopStillRestoresTheColourItSetBeforeADraw )
{
	// A host pushes its attributes, sets a colour and draws, or picks: the draw's own attribute
	// level, pushed before that colour reached the context, must not keep the host's pop (or the
	// picking pass's) from restoring it.
	MeshPrimitivePtr mesh = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
	for( Selector::Mode mode : { Selector::Mode( 0 ), Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender } )
	{
		SCOPED_TRACE( "mode " + std::to_string( int( mode ) ) );
		Imath::Color4f before, after;
		RenderTarget target = primitiveTarget();
		target.draw( [&] {
			glGetFloatv( GL_CURRENT_COLOR, before.getValue() );
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			if( mode )
			{
				std::vector<HitRecord> hits;
				Selector selector( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), mode, hits );
				glColor4f( 0.3f, 0.9f, 0.1f, 0.25f );
				mesh->render( state.get() );
			}
			else
			{
				glColor4f( 0.3f, 0.9f, 0.1f, 0.25f );
				mesh->render( state.get() );
			}
			glPopAttrib();
			glGetFloatv( GL_CURRENT_COLOR, after.getValue() );
		} );
		EXPECT_EQ( after, before );
	}
}

TEST_F( PrimitiveTest, CachedFlatSetUpsOutliveTheContextAtExit )
{
	// The flat set-ups are shared by every primitive for the life of the process. The host may
	// tear its context down first: the process must still end cleanly.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	EXPECT_EXIT(
		{
			MeshPrimitivePtr quad = rectangleMesh( -0.5f, -0.5f, 0.5f, 0.5f );
			StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { new Primitive::DrawWireframe( true ), new Primitive::DrawBound( true ) } );
			RenderTarget target = primitiveTarget();
			target.draw( [&] { quad->render( state.get() ); } );
			quad = nullptr;
			state = nullptr;
			Display *display = glXGetCurrentDisplay();
			GLXContext context = glXGetCurrentContext();
			glXMakeContextCurrent( display, None, None, nullptr );
			glXDestroyContext( display, context );
			std::exit( 0 );
		},
		::testing::ExitedWithCode( 0 ), ""
	);
}
