// A scene's drawing keeps what its bindings restore and issues only what differs, just before
// something reads GL. These tests draw the same scene twice: as a host does, and from inside a
// renderable of another scene, where it draws without deferral, binding by binding. Both must give
// the same pixels, and whatever a host's renderable inside the scene sees of GL must be the same.

#include "SceneTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/QuadPrimitive.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

const Imath::Color4f g_red( 1, 0, 0, 1 );
const Imath::Color4f g_green( 0, 1, 0, 1 );
const Imath::Color4f g_blue( 0, 0, 1, 1 );
const int g_size = 64;

/// A square of side 2h about the origin, facing +z, as two face-varying triangles with normals.
MeshPrimitivePtr square( float h )
{
	MeshPrimitivePtr mesh = new MeshPrimitive( 2 );
	mesh->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( {
		{ -h, -h, 0 }, { h, -h, 0 }, { h, h, 0 }, { -h, -h, 0 }, { h, h, 0 }, { -h, h, 0 }
	} ) ) );
	mesh->addPrimitiveVariable( "N", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData(
		std::vector<Imath::V3f>( 6, Imath::V3f( 0, 0, 1 ) )
	) ) );
	return mesh;
}

/// The programs whose uniforms a scene's bindings set and restore, and the uniforms to watch.
struct WatchedProgram
{
	ConstShaderPtr shader;
	std::vector<std::string> uniforms;
};

std::vector<WatchedProgram> &watchedPrograms()
{
	static std::vector<WatchedProgram> g_programs;
	return g_programs;
}

void watch( const Shader *shader )
{
	watchedPrograms().push_back( { ConstShaderPtr( shader ), { "Cs", "vertexNActive", "vertexPActive", "vertexCsActive", "tint" } } );
}

/// What a renderable may see of GL, stack depths counted from where the host called the scene and
/// the host's own objects named -1: the library's programs' uniforms, the arrays, and the rest.
struct GLView
{
	GLStateSnapshot state;
	std::map<std::string, std::vector<float>> programs;
	std::map<std::string, std::vector<float>> arrays;
	std::map<std::string, std::vector<float>> more;
};

std::ostream &operator<<( std::ostream &o, const GLView &v )
{
	o << v.state;
	for( const auto *map : { &v.programs, &v.arrays, &v.more } )
	{
		for( const auto &m : *map )
		{
			o << " " << m.first << ":";
			for( float f : m.second )
			{
				o << " " << f;
			}
		}
	}
	return o;
}

bool operator==( const GLView &a, const GLView &b )
{
	return a.state == b.state && a.programs == b.programs && a.arrays == b.arrays && a.more == b.more;
}

/// Stack depths and bindings where the host called the scene.
struct Base
{
	GLint attribStackDepth = 0;
	GLint modelViewStackDepth = 0;
	GLint arrayBuffer = 0;
	GLint elementArrayBuffer = 0;
	GLint frameBuffer = 0;
};

Base g_base;

GLView glView()
{
	GLView v;
	v.state.attribStackDepth -= g_base.attribStackDepth;
	v.state.modelViewStackDepth -= g_base.modelViewStackDepth;
	for( GLint *name : { &v.state.arrayBuffer, &v.state.elementArrayBuffer } )
	{
		*name = *name == g_base.arrayBuffer ? -1 : *name == g_base.elementArrayBuffer ? -2 : *name;
	}
	for( GLint *name : { &v.state.drawFrameBuffer, &v.state.readFrameBuffer } )
	{
		*name = *name == g_base.frameBuffer ? -1 : *name;
	}

	GLint maxAttributes = 0;
	glGetIntegerv( GL_MAX_VERTEX_ATTRIBS, &maxAttributes );
	for( GLint i = 0; i < maxAttributes; ++i )
	{
		GLint buffer = 0, divisor = 0, size = 0, type = 0;
		glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer );
		glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor );
		glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_SIZE, &size );
		glGetVertexAttribiv( i, GL_VERTEX_ATTRIB_ARRAY_TYPE, &type );
		v.arrays["array " + std::to_string( i )] = { float( buffer ), float( divisor ), float( size ), float( type ) };
	}
	GLboolean depthMask = GL_FALSE;
	glGetBooleanv( GL_DEPTH_WRITEMASK, &depthMask );
	v.more["depth mask"] = { float( depthMask ) };
	v.more["depth test"] = { float( glIsEnabled( GL_DEPTH_TEST ) ) };
	v.more["blend"] = { float( glIsEnabled( GL_BLEND ) ) };
	GLfloat pointSize = 0, lineWidth = 0;
	glGetFloatv( GL_POINT_SIZE, &pointSize );
	glGetFloatv( GL_LINE_WIDTH, &lineWidth );
	v.more["point size and line width"] = { pointSize, lineWidth };
	GLint polygonMode[2] = {};
	glGetIntegerv( GL_POLYGON_MODE, polygonMode );
	v.more["polygon mode"] = { float( polygonMode[0] ), float( polygonMode[1] ) };
	Imath::M44f modelView = Camera::matrix();
	v.more["model-view"] = std::vector<float>( modelView.getValue(), modelView.getValue() + 16 );

	for( const WatchedProgram &p : watchedPrograms() )
	{
		for( const std::string &name : p.uniforms )
		{
			if( const Shader::Parameter *parameter = p.shader->uniformParameter( name ) )
			{
				GLfloat values[16] = {};
				glGetUniformfv( p.shader->program(), parameter->location, values );
				v.programs[std::to_string( p.shader->program() ) + " " + name] = std::vector<float>( values, values + 4 );
			}
		}
	}
	return v;
}

/// A host's renderable: records what it sees of GL, and draws a small blue square with the
/// fixed-function pipeline in the current colour.
class Spy : public Renderable
{

	public :

		void render( State *currentState ) const override
		{
			views.push_back( glView() );
			GLint program = 0;
			glGetIntegerv( GL_CURRENT_PROGRAM, &program );
			glUseProgram( 0 );
			glBegin( GL_QUADS );
			glVertex3f( -1, -1, 1 );
			glVertex3f( 1, -1, 1 );
			glVertex3f( 1, 1, 1 );
			glVertex3f( -1, 1, 1 );
			glEnd();
			glUseProgram( program );
		}

		Imath::Box3f bound() const override
		{
			return Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 1 ) );
		}

		mutable std::vector<GLView> views;

};

VORCEL_DECLAREPTR( Spy )

/// A host's own mesh class: the library draws it, the host's draw call records what it sees.
class SpyMesh : public MeshPrimitive
{

	public :

		SpyMesh()
			:	MeshPrimitive( 2 )
		{
			addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::FaceVarying, new Vorcel::V3fVectorData( {
				{ -3, -3, 0 }, { 3, -3, 0 }, { 3, 3, 0 }, { -3, -3, 0 }, { 3, 3, 0 }, { -3, 3, 0 }
			} ) ) );
		}

		void renderInstances( size_t numInstances ) const override
		{
			views.push_back( glView() );
			MeshPrimitive::renderInstances( numInstances );
		}

		mutable std::vector<GLView> views;

};

VORCEL_DECLAREPTR( SpyMesh )

GroupPtr leaf( RenderablePtr child, float x, float y, StatePtr state )
{
	GroupPtr group = new Group;
	group->setTransform( translation( x, y, 0 ) );
	group->setState( state );
	group->addChild( child );
	return group;
}

StatePtr with( const std::vector<StateComponentPtr> &components )
{
	StatePtr state = new State( false );
	for( const StateComponentPtr &c : components )
	{
		state->add( c );
	}
	return state;
}

ShaderStateComponentPtr shaderComponent( const std::string &vertexSource, const std::string &fragmentSource, Vorcel::CompoundObjectPtr parameters = new Vorcel::CompoundObject )
{
	// A loader of its own, so that its programs go with the test.
	ShaderLoaderPtr loader = new ShaderLoader( Vorcel::SearchPath( "" ) );
	return new ShaderStateComponent( loader, TextureLoader::defaultTextureLoader(), vertexSource, "", fragmentSource, parameters );
}

/// Draws the current colour, which only the fixed-function colour attribute carries.
const char *g_currentColourVertexSource =
	"#version 120\n"
	"attribute vec3 vertexP;\n"
	"varying vec3 colour;\n"
	"void main() { gl_Position = gl_ModelViewProjectionMatrix * vec4( vertexP, 1 ); colour = gl_Color.rgb; }\n";
const char *g_currentColourFragmentSource =
	"#version 120\n"
	"varying vec3 colour;\n"
	"void main() { gl_FragColor = vec4( colour, 1 ); }\n";

/// Draws "Cs" times a tint parameter.
const char *g_tintFragmentSource =
	"#version 120\n"
	"uniform vec3 tint;\n"
	"varying vec3 fragmentCs;\n"
	"void main() { gl_FragColor = vec4( fragmentCs * tint, 1 ); }\n";

struct Drawing
{
	std::vector<float> pixels;
	std::vector<std::vector<GLView>> spyViews;
	GLView after;
	GLStateSnapshot hostBefore;
	GLStateSnapshot hostAfter;
};

/// Every channel of every pixel, bottom row first, as GL reads them.
std::vector<float> pixelValues( const Picture &picture )
{
	std::vector<float> values;
	for( int y = 0; y < picture.height(); ++y )
	{
		for( int x = 0; x < picture.width(); ++x )
		{
			const Imath::Color4f c = picture.pixel( x, y );
			values.insert( values.end(), { c.r, c.g, c.b, c.a } );
		}
	}
	return values;
}

/// Draws a scene whose leaves include spies, into a fresh target under hostile host state: as a
/// host does, or from inside another scene's renderable.
class Drawer : public Renderable
{

	public :

		Drawer( ConstScenePtr scene, std::vector<const std::vector<GLView> *> spies )
			:	m_scene( scene ), m_spies( spies )
		{
		}

		Drawing draw( bool nested )
		{
			RenderTarget target( g_size );
			target.draw( [&] {
				if( nested )
				{
					ScenePtr outer = new Scene;
					outer->root()->addChild( this );
					outer->render();
					// The outer scene holds this through its root.
					outer->root()->clearChildren();
				}
				else
				{
					render( nullptr );
				}
			} );
			m_drawing.pixels = pixelValues( target.picture() );
			return m_drawing;
		}

		void render( State * ) const override
		{
			for( const std::vector<GLView> *views : m_spies )
			{
				const_cast<std::vector<GLView> *>( views )->clear();
			}
			glGetIntegerv( GL_ATTRIB_STACK_DEPTH, &g_base.attribStackDepth );
			glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &g_base.modelViewStackDepth );
			glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &g_base.arrayBuffer );
			glGetIntegerv( GL_ELEMENT_ARRAY_BUFFER_BINDING, &g_base.elementArrayBuffer );
			glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &g_base.frameBuffer );
			m_drawing.hostBefore = GLStateSnapshot();
			m_scene->render();
			m_drawing.hostAfter = GLStateSnapshot();
			m_drawing.after = glView();
			m_drawing.spyViews.clear();
			for( const std::vector<GLView> *views : m_spies )
			{
				m_drawing.spyViews.push_back( *views );
			}
		}

		Imath::Box3f bound() const override
		{
			return Imath::Box3f();
		}

	private :

		ConstScenePtr m_scene;
		std::vector<const std::vector<GLView> *> m_spies;
		mutable Drawing m_drawing;

};

class SceneDeferralTest : public SceneGLTest
{

	protected :

		void SetUp() override
		{
			SceneGLTest::SetUp();
			watchDefaultProgramOnly();
		}

		static void watchDefaultProgramOnly()
		{
			watchedPrograms().clear();
			watch( static_cast<const ShaderStateComponent *>( State::defaultState()->get( ShaderStateComponent::staticTypeId() ) )->shaderSetup()->shader() );
		}

		void TearDown() override
		{
			watchedPrograms().clear();
			SceneGLTest::TearDown();
		}

};

/// The parts of a scene of a case: leaves to add to the root, spies to read.
struct Case
{
	std::string name;
	std::function<void ( Group &root, std::vector<const std::vector<GLView> *> &spies )> build;
};

} // namespace

TEST_F( SceneDeferralTest, ASceneDrawsAndShowsItsHostsRenderablesWhatItWouldBindingByBinding )
{
	const std::vector<Case> cases = {
		{ "leaves of one mesh in colours of their own, a host's renderable between them", []( Group &root, auto &spies ) {
			MeshPrimitivePtr mesh = square( 3 );
			root.addChild( leaf( mesh, -20, -20, colorState( g_red ) ) );
			root.addChild( leaf( mesh, -10, -20, colorState( g_green ) ) );
			SpyPtr spy = new Spy;
			root.addChild( leaf( spy, 0, -20, colorState( g_blue ) ) );
			spies.push_back( &spy->views );
			root.addChild( leaf( mesh, 10, -20, new State( false ) ) );
			root.addChild( leaf( spy, 20, -20, new State( false ) ) );
		} },
		{ "leaves switching between shaders, meshes and a host's own mesh class", []( Group &root, auto &spies ) {
			ShaderStateComponentPtr constant = shaderComponent( "", Shader::constantFragmentSource() );
			Vorcel::CompoundObjectPtr tintParameters = new Vorcel::CompoundObject;
			tintParameters->members()["tint"] = new Vorcel::Color3fData( Imath::Color3f( 0.5f, 1, 0.25f ) );
			ShaderStateComponentPtr tint = shaderComponent( "", g_tintFragmentSource, tintParameters );
			watch( constant->shaderSetup()->shader() );
			watch( tint->shaderSetup()->shader() );
			SpyMeshPtr spyMesh = new SpyMesh;
			spies.push_back( &spyMesh->views );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			for( int i = 0; i < 6; ++i )
			{
				const std::vector<StateComponentPtr> shaders = { constant, tint, new Color( g_green ) };
				root.addChild( leaf( i % 2 ? square( 2 + i * 0.5f ) : square( 3 ), -25 + 9 * i, 0, with( { shaders[i % 3], new Color( Imath::Color4f( 0.2f * i, 1 - 0.1f * i, 0.5f, 1 ) ) } ) ) );
				root.addChild( leaf( spyMesh, -25 + 9 * i, 8, with( { shaders[( i + 1 ) % 3] } ) ) );
				root.addChild( leaf( spy, -25 + 9 * i, -8, with( { shaders[( i + 2 ) % 3] } ) ) );
			}
		} },
		{ "passes over the surface, transparency, a depth mask off, a sphere and a quad", []( Group &root, auto &spies ) {
			MeshPrimitivePtr mesh = square( 3 );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			root.addChild( leaf( mesh, -20, 20, with( { new Color( g_red ), new Primitive::DrawWireframe( true ) } ) ) );
			root.addChild( leaf( spy, -20, 12, new State( false ) ) );
			root.addChild( leaf( mesh, -10, 20, with( { new Color( g_green ), new Primitive::DrawBound( true ), new Primitive::DrawOutline( true ) } ) ) );
			root.addChild( leaf( mesh, 0, 20, with( { new TransparentShadingStateComponent( true ), new Color( Imath::Color4f( 0, 0, 1, 0.5f ) ) } ) ) );
			root.addChild( leaf( spy, 0, 12, new State( false ) ) );
			GroupPtr noDepthWrites = leaf( mesh, 10, 20, with( { new DepthMaskStateComponent( false ) } ) );
			noDepthWrites->addChild( spy );
			root.addChild( noDepthWrites );
			root.addChild( leaf( new SpherePrimitive( 3 ), 20, 20, colorState( g_red ) ) );
			root.addChild( leaf( new QuadPrimitive( 6, 6 ), 20, 10, with( { new Color( g_green ), new Primitive::DrawPoints( true ) } ) ) );
			root.addChild( leaf( spy, 20, 0, new State( false ) ) );
		} },
		{ "points and curves, which derive programs of their own, between meshes", []( Group &root, auto &spies ) {
			MeshPrimitivePtr mesh = square( 3 );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			for( PointsPrimitive::Type type : { PointsPrimitive::Disk, PointsPrimitive::Point } )
			{
				PointsPrimitivePtr points = new PointsPrimitive( type );
				points->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { -2, 0, 0 }, { 2, 0, 0 } } ) ) );
				points->addPrimitiveVariable( "width", VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Constant, new Vorcel::FloatData( 2 ) ) );
				root.addChild( leaf( points, -20 + 20 * type, -20, with( { new Color( g_green ), new PointsPrimitive::GLPointWidth( 3 ) } ) ) );
				root.addChild( leaf( mesh, -15 + 20 * type, -20, colorState( g_red ) ) );
				root.addChild( leaf( spy, -10 + 20 * type, -20, new State( false ) ) );
			}
			for( bool lines : { false, true } )
			{
				CurvesPrimitivePtr curves = new CurvesPrimitive( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), 2.0f );
				curves->addPrimitiveVariable( "P", VorcelScene::PrimitiveVariable(
					VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( { { -6, -6, 0 }, { -6, 6, 0 }, { 6, 6, 0 }, { 6, -6, 0 } } )
				) );
				root.addChild( leaf( curves, -16 + 32 * lines, 16, with( { new Color( g_blue ), new CurvesPrimitive::UseGLLines( lines ), new CurvesPrimitive::GLLineWidth( 3 ) } ) ) );
				root.addChild( leaf( mesh, -8 + 32 * lines, 16, colorState( g_green ) ) );
				root.addChild( leaf( spy, -4 + 32 * lines, 16, new State( false ) ) );
			}
		} },
		{ "nested groups turned, scaled and moved, with a host's renderable at every depth", []( Group &root, auto &spies ) {
			// Turns and uneven scales, so that every product rounds: the matrices a draw gets must
			// be the ones GL's own multiplications make, to the last bit.
			MeshPrimitivePtr mesh = square( 2 );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			Group *parent = &root;
			for( int depth = 0; depth < 6; ++depth )
			{
				GroupPtr group = new Group;
				Imath::M44f m;
				m.setTranslation( Imath::V3f( 3.1f - depth, 1.7f * ( depth % 3 ), 0.3f ) );
				m.rotate( Imath::V3f( 0, 0, 0.37f * ( depth + 1 ) ) );
				m.scale( Imath::V3f( 1.13f, 0.91f + 0.01f * depth, 1 ) );
				group->setTransform( m );
				group->addChild( leaf( mesh, 4, 0, colorState( depth % 2 ? g_red : g_green ) ) );
				group->addChild( spy );
				group->addChild( leaf( spy, -4, 0, new State( false ) ) );
				// An identity between them pushes nothing either way.
				GroupPtr identity = new Group;
				group->addChild( identity );
				parent->addChild( group );
				parent = identity.get();
			}
		} },
		{ "groups nested deeper than GL's matrix stack, with a host's renderable at the bottom", []( Group &root, auto &spies ) {
			GLint maxDepth = 0;
			glGetIntegerv( GL_MAX_MODELVIEW_STACK_DEPTH, &maxDepth );
			MeshPrimitivePtr mesh = square( 1 );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			Group *parent = &root;
			for( int depth = 0; depth < maxDepth + 8; ++depth )
			{
				GroupPtr group = new Group;
				Imath::M44f m;
				m.setTranslation( Imath::V3f( 0.5f, 0.25f, 0 ) );
				m.rotate( Imath::V3f( 0, 0, 0.01f ) );
				group->setTransform( m );
				if( depth % 8 == 7 )
				{
					group->addChild( leaf( mesh, 0, 2, colorState( g_blue ) ) );
					group->addChild( spy );
				}
				parent->addChild( group );
				parent = group.get();
			}
			parent->addChild( leaf( mesh, 0, 0, colorState( g_red ) ) );
			parent->addChild( spy );
		} },
		{ "a shader that reads the current colour", []( Group &root, auto &spies ) {
			ShaderStateComponentPtr current = shaderComponent( g_currentColourVertexSource, g_currentColourFragmentSource );
			watch( current->shaderSetup()->shader() );
			MeshPrimitivePtr mesh = square( 3 );
			GroupPtr group = leaf( mesh, -16, -10, with( { current, new Color( g_red ) } ) );
			group->addChild( leaf( mesh, 32, 0, colorState( g_green ) ) );
			root.addChild( group );
			SpyPtr spy = new Spy;
			spies.push_back( &spy->views );
			root.addChild( leaf( spy, 0, -10, new State( false ) ) );
		} },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		watchDefaultProgramOnly();
		ScenePtr scene = new Scene;
		scene->setCamera( pixelCamera() );
		std::vector<const std::vector<GLView> *> spies;
		c.build( *scene->root(), spies );

		// Held by the outer scene's root while it draws.
		boost::intrusive_ptr<Drawer> drawer = new Drawer( scene, spies );
		// Colours set for a draw stay in their programs, so both draws start from what the same
		// drawing left; the later check of what each leaves makes sure that is the same too. One
		// hostile host for the three, so that both views show the same host objects.
		HostileHostState hostile;
		drawer->draw( false );
		const Drawing deferred = drawer->draw( false );
		const Drawing bindingByBinding = drawer->draw( true );
		hostile.expectUntouched();

		EXPECT_TRUE( deferred.pixels == bindingByBinding.pixels );
		size_t drawn = 0;
		for( size_t i = 3; i < deferred.pixels.size(); i += 4 )
		{
			drawn += deferred.pixels[i] > 0;
		}
		EXPECT_GT( drawn, 0u );
		ASSERT_EQ( deferred.spyViews.size(), bindingByBinding.spyViews.size() );
		for( size_t i = 0; i < deferred.spyViews.size(); ++i )
		{
			SCOPED_TRACE( "spy " + std::to_string( i ) );
			ASSERT_FALSE( deferred.spyViews[i].empty() );
			EXPECT_EQ( deferred.spyViews[i], bindingByBinding.spyViews[i] );
		}
		// What the bindings leave in the library's programs and the arrays; the rest is the host's,
		// which for the nested scene is the outer one.
		EXPECT_EQ( deferred.after.programs, bindingByBinding.after.programs );
		EXPECT_EQ( deferred.after.arrays, bindingByBinding.after.arrays );
		// Both scenes began under the same matrices, which their groups must leave as they were.
		EXPECT_EQ( deferred.after.more.at( "model-view" ), bindingByBinding.after.more.at( "model-view" ) );
		EXPECT_EQ( deferred.after.state.modelViewStackDepth, bindingByBinding.after.state.modelViewStackDepth );
		EXPECT_EQ( deferred.hostAfter, deferred.hostBefore );
		EXPECT_EQ( bindingByBinding.hostAfter, bindingByBinding.hostBefore );
	}
}

TEST_F( SceneDeferralTest, AProgramThatReadsTheCurrentColourDrawsEachLeafInItsOwn )
{
	// Programs that do not read the current colour never get it inside a scene; one that does
	// must get each leaf's before its draw.
	ShaderStateComponentPtr current = shaderComponent( g_currentColourVertexSource, g_currentColourFragmentSource );
	MeshPrimitivePtr mesh = square( 4 );
	ScenePtr scene = new Scene;
	scene->setCamera( pixelCamera() );
	scene->root()->addChild( leaf( mesh, -16, 0, with( { new Color( g_red ) } ) ) );
	scene->root()->addChild( leaf( mesh, -8, 16, with( { current, new Color( g_red ) } ) ) );
	scene->root()->addChild( leaf( mesh, 0, 16, with( { current, new Color( g_green ) } ) ) );
	scene->root()->addChild( leaf( mesh, 8, 16, with( { current } ) ) );
	scene->root()->addChild( leaf( mesh, 16, 0, with( { new Color( g_blue ) } ) ) );

	RenderTarget target( g_size, std::nullopt, RenderTarget::DepthUntested, RenderTarget::HostileHost );
	target.draw( [&] { scene->render(); } );
	const std::vector<std::string> picture = target.picture().letters();
	EXPECT_EQ( pixel( picture, 32 - 8, 32 + 16 ), 'r' );
	EXPECT_EQ( pixel( picture, 32, 32 + 16 ), 'g' );
	// The default state's colour, not the last leaf's.
	EXPECT_EQ( pixel( picture, 32 + 8, 32 + 16 ), 'w' );
}

TEST_F( SceneDeferralTest, AHostsMatricesAreAsTheyWereAfterASceneWithoutACamera )
{
	// Groups multiply whichever matrix the host left current, and must leave both as they were
	// to the last bit, whatever was loaded for the draws meanwhile.
	ScenePtr scene = new Scene;
	MeshPrimitivePtr mesh = square( 0.1f );
	for( int i = 0; i < 4; ++i )
	{
		Imath::M44f m;
		m.setTranslation( Imath::V3f( 0.2f * i - 0.3f, 0.1f, 0 ) );
		m.rotate( Imath::V3f( 0, 0, 0.3f * i ) );
		GroupPtr group = new Group;
		group->setTransform( m );
		group->addChild( leaf( mesh, 0.05f, 0, colorState( g_red ) ) );
		scene->root()->addChild( group );
	}

	Imath::M44f hostMatrix;
	hostMatrix.rotate( Imath::V3f( 0.1f, 0.2f, 0.3f ) );
	hostMatrix.scale( Imath::V3f( 0.7f, 0.9f, 1.1f ) );

	for( GLenum mode : { GL_MODELVIEW, GL_PROJECTION } )
	{
		SCOPED_TRACE( mode == GL_MODELVIEW ? "model-view current" : "projection current" );
		RenderTarget target( g_size, std::nullopt, RenderTarget::DepthUntested, RenderTarget::HostileHost );
		target.draw( [&] {
			glMatrixMode( GL_MODELVIEW );
			glLoadMatrixf( hostMatrix.getValue() );
			glMatrixMode( GL_PROJECTION );
			glLoadIdentity();
			glMatrixMode( mode );
			const Imath::M44f modelView = Camera::matrix(), projection = Camera::projectionMatrix();

			scene->render();

			GLint modeAfter = 0;
			glGetIntegerv( GL_MATRIX_MODE, &modeAfter );
			EXPECT_EQ( GLenum( modeAfter ), mode );
			const Imath::M44f modelViewAfter = Camera::matrix(), projectionAfter = Camera::projectionMatrix();
			EXPECT_EQ( std::memcmp( modelViewAfter.getValue(), modelView.getValue(), sizeof( modelView ) ), 0 );
			EXPECT_EQ( std::memcmp( projectionAfter.getValue(), projection.getValue(), sizeof( projection ) ), 0 );
			glMatrixMode( GL_MODELVIEW );
		} );
		size_t drawn = 0;
		for( float value : pixelValues( target.picture() ) )
		{
			drawn += value > 0;
		}
		EXPECT_GT( drawn, 0u );
	}
}
