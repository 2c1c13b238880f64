// A retained scene of 10,000 leaves, a 100 x 100 grid of groups, each with its own transform and a
// colour state over one shared small mesh converted from a framework mesh, drawn into a 256 x 256
// frame buffer through an orthographic camera. Each drawing benchmark runs with two leaves: /0 a
// cube of 12 triangles, /1 a square of two triangles, with which a leaf's fixed cost weighs most.
//
// - sceneRender: Scene::render, finished with glFinish.
// - rawRender: the same buffers' contents, program, transforms and colours drawn by hand: push,
//   multiply, set "Cs", draw, pop, per leaf. The goal is sceneRender within 1.3 times this. Set-up
//   compares the pictures, so both draw the same fragments.
// - rawLoadedRender: the same, with each leaf's matrix (the camera's times the leaf's transform,
//   multiplied as GL multiplies) loaded whole in place of push, multiply and pop, and drawn with
//   the instanced call a mesh primitive makes. Load, set "Cs", draw per leaf is the stream
//   Scene::render gives GL, and so this is the floor of its cost.
// - openSceneGraphRender (where OpenSceneGraph 3.6 is found): the same scene built as an
//   OpenSceneGraph graph (one geometry shared by 10,000 transforms, each with its "Cs" uniform,
//   the same GLSL program) drawn by a viewer into a pixel buffer of the same size, small-feature
//   culling off. Set-up compares its picture with sceneRender's. The goal is sceneRender within
//   0.8 times it.
//
// Compare with --benchmark_enable_random_interleaving=true and several repetitions: the machine's
// load changes from minute to minute.
// - sceneSelect/<mode>: Scene::select over a centred region of a tenth of the view's area.
// - meshConversionMiss / meshConversionHit: 10,000 distinct small framework meshes converted
//   through a fresh conversion cache, then the same meshes again through the filled cache.
//
// Run under a display (xvfb-run -a bench/SceneBenchmark).

#include "FrameworkCube.h"
#include "GLBenchmark.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Camera.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/ToGLMeshConverter.h"
#include "VorcelGL/TypedStateComponent.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#include "boost/noncopyable.hpp"

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
#include "OpenSceneGraphPixelBuffer.h"

#include "osg/BlendFunc"
#include "osg/Geode"
#include "osg/Geometry"
#include "osg/Group"
#include "osg/MatrixTransform"
#include "osg/Program"
#include "osg/Shader"
#include "osg/Uniform"
#endif

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace VorcelGL;
using VorcelGLTest::frameworkCube;

namespace
{

const int g_side = 100;
const int g_leaves = g_side * g_side;
const int g_size = 256;
const float g_halfSize = 0.35f;

enum Leaf
{
	CubeLeaf,
	SquareLeaf
};

const Leaf g_leafKinds[] = { CubeLeaf, SquareLeaf };

/// One face of the cube, the one towards the camera: two triangles.
VorcelScene::MeshPrimitivePtr frameworkSquare( float h )
{
	const std::vector<Imath::V3f> p = { { -h, -h, h }, { h, -h, h }, { h, h, h }, { -h, h, h } };
	VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( { 4 } ), new Vorcel::IntVectorData( { 0, 1, 2, 3 } ), "linear", new Vorcel::V3fVectorData( p )
	);
	mesh->variables["N"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 4, Imath::V3f( 0, 0, 1 ) ) ) );
	return mesh;
}

VorcelScene::MeshPrimitivePtr frameworkLeaf( Leaf leaf, float h )
{
	return leaf == CubeLeaf ? frameworkCube( h ) : frameworkSquare( h );
}

/// The leaf's triangles, corner by corner, as the converted mesh holds them.
void leafTriangles( Leaf leaf, float h, std::vector<Imath::V3f> &p, std::vector<Imath::V3f> &n )
{
	VorcelScene::MeshPrimitivePtr mesh = frameworkLeaf( leaf, h );
	const std::vector<Imath::V3f> &points = static_cast<const Vorcel::V3fVectorData *>( mesh->variables["P"].data.get() )->readable();
	const std::vector<Imath::V3f> &normals = static_cast<const Vorcel::V3fVectorData *>( mesh->variables["N"].data.get() )->readable();
	for( size_t face = 0; face < points.size() / 4; ++face )
	{
		for( int corner : { 0, 1, 2, 0, 2, 3 } )
		{
			p.push_back( points[face * 4 + corner] );
			n.push_back( normals[face * 4 + corner] );
		}
	}
}

Imath::M44f leafTransform( int i )
{
	// A small turn shows three faces of every cube.
	Imath::M44f m;
	m.setTranslation( Imath::V3f( float( i % g_side ), float( i / g_side ), 0 ) );
	m.rotate( Imath::V3f( 0.4f, 0.6f, 0 ) );
	return m;
}

Imath::Color3f leafColour( int i )
{
	return Imath::Color3f( float( i % g_side ) / g_side, float( i / g_side ) / g_side, 0.5f );
}

CameraPtr camera()
{
	return new Camera(
		Imath::M44f().setTranslation( Imath::V3f( 0, 0, 10 ) ), true, Imath::V2i( g_size ),
		Imath::Box2f( Imath::V2f( -0.5f ), Imath::V2f( g_side - 0.5f ) ), Imath::V2f( 0.1f, 100 )
	);
}

struct SceneData
{

	explicit SceneData( Leaf leaf )
		:	frameBuffer( new FrameBuffer ), scene( new Scene )
	{
		frameBuffer->setColor( new ColorTexture( g_size, g_size ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_size, g_size, nullptr ) );
		frameBuffer->validate();

		ToGLMeshConverterPtr converter = new ToGLMeshConverter( frameworkLeaf( leaf, g_halfSize ) );
		RenderablePtr mesh = Vorcel::runTimeCast<Renderable>( converter->convert() );

		scene->setCamera( camera() );
		for( int i = 0; i < g_leaves; ++i )
		{
			GroupPtr leaf = new Group;
			leaf->setTransform( leafTransform( i ) );
			const Imath::Color3f c = leafColour( i );
			leaf->getState()->add( new Color( Imath::Color4f( c.x, c.y, c.z, 1 ) ) );
			leaf->getState()->add( new NameStateComponent( "leaf" + std::to_string( i ) ) );
			leaf->addChild( mesh );
			scene->root()->addChild( leaf );
		}

		// The raw loop draws with the program the default state's shader component gives.
		const ShaderStateComponent *shaderComponent = static_cast<const ShaderStateComponent *>(
			State::defaultState()->get( ShaderStateComponent::staticTypeId() )
		);
		program = shaderComponent->shaderSetup()->shader();
		std::vector<Imath::V3f> p, n;
		leafTriangles( leaf, g_halfSize, p, n );
		vertices = GLsizei( p.size() );
		glGenBuffers( 2, buffers );
		glBindBuffer( GL_ARRAY_BUFFER, buffers[0] );
		glBufferData( GL_ARRAY_BUFFER, p.size() * sizeof( Imath::V3f ), p.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ARRAY_BUFFER, buffers[1] );
		glBufferData( GL_ARRAY_BUFFER, n.size() * sizeof( Imath::V3f ), n.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		for( int i = 0; i < g_leaves; ++i )
		{
			transforms.push_back( leafTransform( i ) );
			colours.push_back( leafColour( i ) );
		}
	}

	~SceneData()
	{
		glDeleteBuffers( 2, buffers );
	}

	FrameBufferPtr frameBuffer;
	ScenePtr scene;
	const Shader *program;
	GLuint buffers[2];
	GLsizei vertices;
	std::vector<Imath::M44f> transforms;
	std::vector<Imath::Color3f> colours;

};

std::unique_ptr<SceneData> g_leafData[2];
// The cubes, which picking measures.
SceneData *g_data = nullptr;

/// Binds the target, clears it and keeps the matrices and attributes around a draw or a pick.
class ScopedTarget
{
	public :

		explicit ScopedTarget( SceneData &data )
			:	m_binding( *data.frameBuffer, GL_FRAMEBUFFER )
		{
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glMatrixMode( GL_PROJECTION );
			glPushMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPushMatrix();
			glViewport( 0, 0, g_size, g_size );
			glClearColor( 0, 0, 0, 0 );
			glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
		}

		~ScopedTarget()
		{
			glMatrixMode( GL_PROJECTION );
			glPopMatrix();
			glMatrixMode( GL_MODELVIEW );
			glPopMatrix();
			glPopAttrib();
		}

	private :

		FrameBuffer::ScopedBinding m_binding;

};

void drawScene( SceneData &data )
{
	ScopedTarget target( data );
	data.scene->render();
	glFinish();
}

/// What the default state sets for this scene, by hand: the camera's matrices, depth test,
/// blending, the default program with its two arrays; what the raw loops share. Given back (and
/// finished) at the end of the loop.
class RawDrawing : boost::noncopyable
{

	public :

		explicit RawDrawing( SceneData &data )
			:	m_target( data )
		{
			data.scene->getCamera()->render( nullptr );
			glEnable( GL_DEPTH_TEST );
			glEnable( GL_BLEND );
			glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );

			const Shader &shader = *data.program;
			glUseProgram( shader.program() );
			m_p = shader.vertexAttribute( "vertexP" )->location;
			m_n = shader.vertexAttribute( "vertexN" )->location;
			glBindBuffer( GL_ARRAY_BUFFER, data.buffers[0] );
			glVertexAttribPointer( m_p, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glEnableVertexAttribArray( m_p );
			glBindBuffer( GL_ARRAY_BUFFER, data.buffers[1] );
			glVertexAttribPointer( m_n, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glEnableVertexAttribArray( m_n );
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
			glUniform1i( shader.uniformParameter( "vertexNActive" )->location, 1 );
			cs = shader.csParameter()->location;
		}

		~RawDrawing()
		{
			glDisableVertexAttribArray( m_p );
			glDisableVertexAttribArray( m_n );
			glUseProgram( 0 );
			glFinish();
		}

		GLint cs;

	private :

		ScopedTarget m_target;
		GLint m_p;
		GLint m_n;

};

void drawRaw( SceneData &data )
{
	RawDrawing raw( data );
	const GLint cs = raw.cs;

	for( int i = 0; i < g_leaves; ++i )
	{
		glPushMatrix();
		glMultMatrixf( data.transforms[i].getValue() );
		glUniform3fv( cs, 1, data.colours[i].getValue() );
		glDrawArrays( GL_TRIANGLES, 0, data.vertices );
		glPopMatrix();
	}
}

/// GL's own product of two column-major matrices, a times b, summed in GL's order, so that a
/// matrix loaded from it is the one a multiplication would have left.
void multiplyAsGL( const float *a, const float *b, float *product )
{
	for( int i = 0; i < 4; ++i )
	{
		const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
		for( int j = 0; j < 4; ++j )
		{
			product[j * 4 + i] = ai0 * b[j * 4] + ai1 * b[j * 4 + 1] + ai2 * b[j * 4 + 2] + ai3 * b[j * 4 + 3];
		}
	}
}

void drawRawLoaded( SceneData &data )
{
	RawDrawing raw( data );
	const GLint cs = raw.cs;

	float view[16], m[16];
	glGetFloatv( GL_MODELVIEW_MATRIX, view );
	for( int i = 0; i < g_leaves; ++i )
	{
		multiplyAsGL( view, data.transforms[i].getValue(), m );
		glLoadMatrixf( m );
		glUniform3fv( cs, 1, data.colours[i].getValue() );
		// The call a mesh primitive draws with.
		glDrawArraysInstancedARB( GL_TRIANGLES, 0, data.vertices, 1 );
	}
	glLoadMatrixf( view );
}

std::vector<unsigned char> readTarget( SceneData &data )
{
	std::vector<unsigned char> pixels( g_size * g_size * 4 );
	FrameBuffer::ScopedBinding binding( *data.frameBuffer, GL_FRAMEBUFFER );
	glPixelStorei( GL_PACK_ALIGNMENT, 1 );
	glReadPixels( 0, 0, g_size, g_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
	glPixelStorei( GL_PACK_ALIGNMENT, 4 );
	return pixels;
}

const char *leafLabel( Leaf leaf )
{
	return leaf == CubeLeaf ? "cubes" : "two triangles";
}

/// Draws the scene of the benchmark's kind of leaf (its argument) the given way, timing each frame.
void drawLeaves( benchmark::State &state, void (*draw)( SceneData & ) )
{
	const Leaf leaf = Leaf( state.range( 0 ) );
	SceneData &data = *g_leafData[leaf];
	for( auto _ : state )
	{
		draw( data );
	}
	state.SetItemsProcessed( state.iterations() * g_leaves );
	state.SetLabel( leafLabel( leaf ) );
}

void sceneRender( benchmark::State &state )
{
	drawLeaves( state, drawScene );
}

void rawRender( benchmark::State &state )
{
	drawLeaves( state, drawRaw );
}

void rawLoadedRender( benchmark::State &state )
{
	drawLeaves( state, drawRawLoaded );
}

void sceneSelect( benchmark::State &state )
{
	const Selector::Mode mode = Selector::Mode( state.range( 0 ) );
	const float half = std::sqrt( 0.1f ) / 2.0f;
	const Imath::Box2f region( Imath::V2f( 0.5f - half ), Imath::V2f( 0.5f + half ) );
	size_t hits = 0;
	for( auto _ : state )
	{
		ScopedTarget target( *g_data );
		std::vector<HitRecord> records;
		hits = g_data->scene->select( mode, region, records );
	}
	state.counters["hits"] = double( hits );
	state.SetLabel( mode == Selector::GLSelect ? "GLSelect" : mode == Selector::OcclusionQuery ? "OcclusionQuery" : "IDRender" );
}

std::vector<VorcelScene::MeshPrimitivePtr> distinctMeshes()
{
	std::vector<VorcelScene::MeshPrimitivePtr> meshes;
	for( int i = 0; i < g_leaves; ++i )
	{
		meshes.push_back( frameworkCube( 0.1f + 1e-5f * float( i ) ) );
	}
	return meshes;
}

void meshConversionMiss( benchmark::State &state )
{
	const std::vector<VorcelScene::MeshPrimitivePtr> meshes = distinctMeshes();
	for( auto _ : state )
	{
		state.PauseTiming();
		std::unique_ptr<CachedConverter> cache( new CachedConverter( size_t( 1 ) << 30 ) );
		state.ResumeTiming();
		for( const VorcelScene::MeshPrimitivePtr &m : meshes )
		{
			benchmark::DoNotOptimize( cache->convert( m.get() ) );
		}
		state.PauseTiming();
		cache.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed( state.iterations() * g_leaves );
}

void meshConversionHit( benchmark::State &state )
{
	const std::vector<VorcelScene::MeshPrimitivePtr> meshes = distinctMeshes();
	CachedConverter cache( size_t( 1 ) << 30 );
	for( const VorcelScene::MeshPrimitivePtr &m : meshes )
	{
		cache.convert( m.get() );
	}
	for( auto _ : state )
	{
		for( const VorcelScene::MeshPrimitivePtr &m : meshes )
		{
			benchmark::DoNotOptimize( cache.convert( m.get() ) );
		}
	}
	state.SetItemsProcessed( state.iterations() * g_leaves );
}

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH

/// The same scene as an OpenSceneGraph graph, drawn into a pixel buffer of its own.
struct OpenSceneGraphData
{

	explicit OpenSceneGraphData( Leaf leaf )
		:	pixelBuffer( g_size )
	{
		if( !pixelBuffer.valid() )
		{
			return;
		}

		osg::Camera *camera = pixelBuffer.viewer().getCamera();
		camera->setProjectionMatrixAsOrtho( -0.5, g_side - 0.5, -0.5, g_side - 0.5, 0.1, 100 );
		camera->setViewMatrix( osg::Matrix::translate( 0, 0, -10 ) );

		std::vector<Imath::V3f> p, n;
		leafTriangles( leaf, g_halfSize, p, n );
		osg::ref_ptr<osg::Vec3Array> pArray = new osg::Vec3Array;
		osg::ref_ptr<osg::Vec3Array> nArray = new osg::Vec3Array;
		for( size_t i = 0; i < p.size(); ++i )
		{
			pArray->push_back( osg::Vec3( p[i].x, p[i].y, p[i].z ) );
			nArray->push_back( osg::Vec3( n[i].x, n[i].y, n[i].z ) );
		}
		osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
		geometry->setUseDisplayList( false );
		geometry->setUseVertexBufferObjects( true );
		geometry->setVertexAttribArray( 0, pArray.get(), osg::Array::BIND_PER_VERTEX );
		geometry->setVertexAttribArray( 1, nArray.get(), osg::Array::BIND_PER_VERTEX );
		geometry->addPrimitiveSet( new osg::DrawArrays( GL_TRIANGLES, 0, int( p.size() ) ) );
		osg::ref_ptr<osg::Geode> geode = new osg::Geode;
		geode->addDrawable( geometry.get() );

		// The library's default shader, so that both draw the same fragments in the same colours.
		osg::ref_ptr<osg::Program> program = new osg::Program;
		program->addShader( new osg::Shader( osg::Shader::VERTEX, Shader::defaultVertexSource() ) );
		program->addShader( new osg::Shader( osg::Shader::FRAGMENT, Shader::defaultFragmentSource() ) );
		program->addBindAttribLocation( "vertexP", 0 );
		program->addBindAttribLocation( "vertexN", 1 );

		osg::ref_ptr<osg::Group> root = new osg::Group;
		osg::StateSet *rootState = root->getOrCreateStateSet();
		rootState->setAttributeAndModes( program.get() );
		rootState->addUniform( new osg::Uniform( "vertexNActive", true ) );
		rootState->setMode( GL_DEPTH_TEST, osg::StateAttribute::ON );
		rootState->setMode( GL_LIGHTING, osg::StateAttribute::OFF );
		rootState->setAttributeAndModes( new osg::BlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA ) );
		for( int i = 0; i < g_leaves; ++i )
		{
			const Imath::M44f &m = leafTransform( i );
			osg::ref_ptr<osg::MatrixTransform> transform = new osg::MatrixTransform( osg::Matrix( m.getValue() ) );
			const Imath::Color3f c = leafColour( i );
			transform->getOrCreateStateSet()->addUniform( new osg::Uniform( "Cs", osg::Vec3( c.x, c.y, c.z ) ) );
			transform->addChild( geode.get() );
			root->addChild( transform.get() );
		}

		pixelBuffer.viewer().setSceneData( root.get() );
		pixelBuffer.viewer().realize();
	}

	VorcelGLBench::OpenSceneGraphPixelBuffer pixelBuffer;

};

std::unique_ptr<OpenSceneGraphData> g_openSceneGraph[2];

void openSceneGraphRender( benchmark::State &state )
{
	const Leaf leaf = Leaf( state.range( 0 ) );
	OpenSceneGraphData *openSceneGraph = g_openSceneGraph[leaf].get();
	if( !openSceneGraph || !openSceneGraph->pixelBuffer.valid() )
	{
		state.SkipWithError( "No OpenSceneGraph pixel buffer" );
		return;
	}
	for( auto _ : state )
	{
		openSceneGraph->pixelBuffer.frame();
	}
	openSceneGraph->pixelBuffer.restore();
	state.SetItemsProcessed( state.iterations() * g_leaves );
	state.SetLabel( leafLabel( leaf ) );
}

BENCHMARK( openSceneGraphRender )->Arg( CubeLeaf )->Arg( SquareLeaf )->Unit( benchmark::kMillisecond )->UseRealTime()->MinWarmUpTime( 0.3 );

#endif // VORCELGL_HAVE_OPENSCENEGRAPH

BENCHMARK( sceneRender )->Arg( CubeLeaf )->Arg( SquareLeaf )->Unit( benchmark::kMillisecond )->UseRealTime()->MinWarmUpTime( 0.3 );
BENCHMARK( rawRender )->Arg( CubeLeaf )->Arg( SquareLeaf )->Unit( benchmark::kMillisecond )->UseRealTime()->MinWarmUpTime( 0.3 );
BENCHMARK( rawLoadedRender )->Arg( CubeLeaf )->Arg( SquareLeaf )->Unit( benchmark::kMillisecond )->UseRealTime()->MinWarmUpTime( 0.3 );
BENCHMARK( sceneSelect )->Arg( Selector::GLSelect )->Arg( Selector::OcclusionQuery )->Arg( Selector::IDRender )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( meshConversionMiss )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( meshConversionHit )->Unit( benchmark::kMillisecond )->UseRealTime();

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] {
			std::vector<unsigned char> scenePictures[2];
			for( Leaf leaf : g_leafKinds )
			{
				g_leafData[leaf].reset( new SceneData( leaf ) );
				SceneData &data = *g_leafData[leaf];
				drawScene( data );
				scenePictures[leaf] = readTarget( data );
				drawRaw( data );
				VorcelGLBench::comparePictures( ( std::string( "raw loop against Scene::render, " ) + leafLabel( leaf ) ).c_str(), readTarget( data ), scenePictures[leaf] );
				drawRawLoaded( data );
				VorcelGLBench::comparePictures( ( std::string( "raw loop of loaded matrices against Scene::render, " ) + leafLabel( leaf ) ).c_str(), readTarget( data ), scenePictures[leaf] );
			}
			g_data = g_leafData[CubeLeaf].get();
#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
			for( Leaf leaf : g_leafKinds )
			{
				g_openSceneGraph[leaf].reset( new OpenSceneGraphData( leaf ) );
				VorcelGLBench::OpenSceneGraphPixelBuffer &pixelBuffer = g_openSceneGraph[leaf]->pixelBuffer;
				if( pixelBuffer.valid() )
				{
					pixelBuffer.frame();
					const std::vector<unsigned char> osgPicture = pixelBuffer.read();
					pixelBuffer.restore();
					VorcelGLBench::comparePictures( ( std::string( "OpenSceneGraph against Scene::render, " ) + leafLabel( leaf ) ).c_str(), osgPicture, scenePictures[leaf] );
				}
			}
#endif
		},
		[] {
#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
			// Each pixel buffer makes the library's context current again as it goes.
			for( std::unique_ptr<OpenSceneGraphData> &openSceneGraph : g_openSceneGraph )
			{
				openSceneGraph.reset();
			}
#endif
			g_data = nullptr;
			for( std::unique_ptr<SceneData> &data : g_leafData )
			{
				data.reset();
			}
		}
	);
}
