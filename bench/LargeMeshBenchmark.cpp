// One large mesh, as a host loads a real model: a tilted torus of 1000 x 500 quads (1,000,000
// triangles over 500,000 shared vertices) with positions and smooth Vertex normals, drawn by
// Scene::render through an orthographic camera into a 512 x 512 frame buffer:
//
// - meshFirstDraw: the framework mesh converted by the mesh converter and drawn once, its buffers
//   made afresh (the conversion cache is emptied, untimed, before every iteration).
// - meshRepeatedDraw: the converted mesh drawn again, as every later frame draws it.
// - meshConversion: the conversion alone, and meshConversionFrameworkSteps the part of it that
//   is the framework's (copy, triangulation, face-varying promotion), which every conversion must
//   do before it hands the variables over.
// - openSceneGraphFirstFrame / openSceneGraphRepeatedFrame (where OpenSceneGraph 3.6 is found):
//   the same mesh as one indexed geometry (the same positions and normals, the triangles the
//   framework's triangulation makes, in vertex buffers), drawn with the library's default shader by
//   a viewer into a pixel buffer of the same size: first its first frame with a geometry it has not
//   drawn before, then every later frame. Set-up compares its picture with Scene::render's, so both
//   draw the same fragments.
// - rawDraw/<layout>: the mesh drawn by hand with the default state's program from vertex data in
//   three layouts: every triangle's own three corners drawn as arrays (what the mesh primitive
//   holds), the shared vertices through indices (what OpenSceneGraph draws), and the corners
//   through indices naming the first corner of equal values. Set-up compares their pictures too.
//
// - pairedFirstDraws / pairedRepeatedDraws: the library's draw and OpenSceneGraph's frame of the
//   same kind taken in turn, each timed alone: the counters give each side's mean, the ratio of
//   the sums and the median of the ratios of the pairs, which the load of a shared machine moves
//   far less than it moves benchmarks run seconds apart; pairedFirstDrawsAfterConversion takes the
//   library's first draw without the conversion, its GL work alone.
//
// The goals: the repeated draw within 1.0 times OpenSceneGraph's frame, the first draw within 1.5
// times its first frame. Run under a display (xvfb-run -a bench/LargeMeshBenchmark); interleave the
// runs with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true.

#include "GLBenchmark.h"

#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/Camera.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/ToGLMeshConverter.h"

#include "VorcelScene/FaceVaryingPromotionOp.h"
#include "VorcelScene/MeshAlgo.h"
#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include "benchmark/benchmark.h"

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
#include "OpenSceneGraphPixelBuffer.h"

#include "osg/BlendFunc"
#include "osg/Geode"
#include "osg/Geometry"
#include "osg/Group"
#include "osg/Program"
#include "osg/Shader"
#include "osg/Uniform"
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

using namespace VorcelGL;

namespace
{

const int g_around = 1000;
const int g_across = 500;
const int g_size = 512;
const float g_window = 1.5f;

/// The torus: `g_around` x `g_across` quads, every vertex shared by four of them, tilted so that
/// the picture holds faces at every angle to the view.
VorcelScene::MeshPrimitivePtr torus()
{
	const float major = 1.0f;
	const float minor = 0.4f;
	const Imath::M44f tilt = Imath::M44f().rotate( Imath::V3f( 1.1f, 0.3f, 0 ) );
	std::vector<Imath::V3f> p, n;
	p.reserve( g_around * g_across );
	n.reserve( g_around * g_across );
	for( int i = 0; i < g_around; ++i )
	{
		const float u = 2 * float( M_PI ) * float( i ) / g_around;
		for( int j = 0; j < g_across; ++j )
		{
			const float v = 2 * float( M_PI ) * float( j ) / g_across;
			const Imath::V3f normal( std::cos( u ) * std::cos( v ), std::sin( u ) * std::cos( v ), std::sin( v ) );
			const Imath::V3f centre( major * std::cos( u ), major * std::sin( u ), 0 );
			Imath::V3f position = centre + normal * minor;
			Imath::V3f tiltedNormal;
			tilt.multVecMatrix( position, position );
			tilt.multDirMatrix( normal, tiltedNormal );
			p.push_back( position );
			n.push_back( tiltedNormal );
		}
	}
	std::vector<int> ids;
	ids.reserve( 4 * g_around * g_across );
	for( int i = 0; i < g_around; ++i )
	{
		const int i1 = ( i + 1 ) % g_around;
		for( int j = 0; j < g_across; ++j )
		{
			const int j1 = ( j + 1 ) % g_across;
			ids.insert( ids.end(), { i * g_across + j, i1 * g_across + j, i1 * g_across + j1, i * g_across + j1 } );
		}
	}
	VorcelScene::MeshPrimitivePtr mesh = new VorcelScene::MeshPrimitive(
		new Vorcel::IntVectorData( std::vector<int>( g_around * g_across, 4 ) ), new Vorcel::IntVectorData( ids ), "linear",
		new Vorcel::V3fVectorData( p )
	);
	mesh->variables["N"] = VorcelScene::PrimitiveVariable( VorcelScene::PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( n ) );
	return mesh;
}

struct MeshData
{

	MeshData()
		:	mesh( torus() ), frameBuffer( new FrameBuffer )
	{
		frameBuffer->setColor( new ColorTexture( g_size, g_size ), 0 );
		frameBuffer->setDepth( new DepthTexture( g_size, g_size, nullptr ) );
		frameBuffer->validate();
	}

	ScenePtr scene( RenderablePtr renderable ) const
	{
		ScenePtr result = new Scene;
		result->setCamera(
			new Camera(
				Imath::M44f().setTranslation( Imath::V3f( 0, 0, 10 ) ), true, Imath::V2i( g_size ),
				Imath::Box2f( Imath::V2f( -g_window ), Imath::V2f( g_window ) ), Imath::V2f( 0.1f, 100 )
			)
		);
		result->root()->addChild( renderable );
		return result;
	}

	ScenePtr convertedScene() const
	{
		ToGLMeshConverterPtr converter = new ToGLMeshConverter( mesh );
		return scene( Vorcel::runTimeCast<Renderable>( converter->convert() ) );
	}

	void draw( const Scene &scene ) const
	{
		VorcelGLBench::drawInPixels( *frameBuffer, g_size, [&] { scene.render(); } );
	}

	const VorcelScene::ConstMeshPrimitivePtr mesh;
	const FrameBufferPtr frameBuffer;

};

std::unique_ptr<MeshData> g_data;

/// Releases every buffer the conversion cache holds, so that the next draw makes its own.
void emptyConversionCache()
{
	CachedConverter *cache = CachedConverter::defaultCachedConverter();
	const size_t budget = cache->getMaxMemory();
	cache->setMaxMemory( 0 );
	cache->setMaxMemory( budget );
}

void meshFirstDraw( benchmark::State &state )
{
	ScenePtr scene;
	for( auto _ : state )
	{
		state.PauseTiming();
		scene = nullptr;
		emptyConversionCache();
		state.ResumeTiming();
		scene = g_data->convertedScene();
		g_data->draw( *scene );
	}
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

void meshRepeatedDraw( benchmark::State &state )
{
	ScenePtr scene = g_data->convertedScene();
	g_data->draw( *scene );
	for( auto _ : state )
	{
		g_data->draw( *scene );
	}
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

/// The conversion alone, the first part of the first draw.
void meshConversion( benchmark::State &state )
{
	Vorcel::RunTimeTypedPtr converted;
	for( auto _ : state )
	{
		state.PauseTiming();
		converted = nullptr;
		state.ResumeTiming();
		ToGLMeshConverterPtr converter = new ToGLMeshConverter( g_data->mesh );
		converted = converter->convert();
	}
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

/// What the converter must do in the framework before it hands the variables over: copy the mesh
/// (it has normals), triangulate the copy and make its variables face-varying.
void meshConversionFrameworkSteps( benchmark::State &state )
{
	VorcelScene::MeshPrimitivePtr triangles;
	for( auto _ : state )
	{
		state.PauseTiming();
		triangles = nullptr;
		state.ResumeTiming();
		VorcelScene::MeshPrimitivePtr copy = boost::static_pointer_cast<VorcelScene::MeshPrimitive>( g_data->mesh->copy() );
		triangles = VorcelScene::MeshAlgo::triangulate( copy.get() );
		copy = nullptr;
		VorcelScene::FaceVaryingPromotionOpPtr promotion = new VorcelScene::FaceVaryingPromotionOp;
		promotion->inputParameter()->setValue( triangles );
		promotion->copyParameter()->setTypedValue( false );
		promotion->operate();
	}
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

BENCHMARK( meshFirstDraw )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( meshRepeatedDraw )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( meshConversion )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( meshConversionFrameworkSteps )->Unit( benchmark::kMillisecond )->UseRealTime();

/// The mesh drawn by hand with the default state's program, in three layouts of its vertex data.
enum RawLayout
{
	Corners, // three vertices of their own per triangle, glDrawArrays: what the mesh primitive holds
	SharedVertices, // the shared vertices and the triangles as indices into them: what OpenSceneGraph draws
	IndexedCorners // the corners, each triangle's indices naming the first corner of equal values
};

struct RawMesh
{

	explicit RawMesh( RawLayout layout )
	{
		const VorcelScene::MeshPrimitivePtr triangles = VorcelScene::MeshAlgo::triangulate( g_data->mesh.get() );
		const std::vector<int> &ids = triangles->vertexIds()->readable();
		const std::vector<Imath::V3f> &p = static_cast<const Vorcel::V3fVectorData *>( g_data->mesh->variables.at( "P" ).data.get() )->readable();
		const std::vector<Imath::V3f> &n = static_cast<const Vorcel::V3fVectorData *>( g_data->mesh->variables.at( "N" ).data.get() )->readable();
		std::vector<Imath::V3f> vertexP, vertexN;
		std::vector<GLuint> indices;
		if( layout == SharedVertices )
		{
			vertexP = p;
			vertexN = n;
			indices.assign( ids.begin(), ids.end() );
		}
		else
		{
			std::vector<GLuint> firstCorner( p.size(), ~0u );
			for( size_t c = 0; c < ids.size(); ++c )
			{
				vertexP.push_back( p[ids[c]] );
				vertexN.push_back( n[ids[c]] );
				if( firstCorner[ids[c]] == ~0u )
				{
					firstCorner[ids[c]] = GLuint( c );
				}
				if( layout == IndexedCorners )
				{
					indices.push_back( firstCorner[ids[c]] );
				}
			}
		}
		count = GLsizei( ids.size() );
		indexed = !indices.empty();
		glGenBuffers( 3, buffers );
		glBindBuffer( GL_ARRAY_BUFFER, buffers[0] );
		glBufferData( GL_ARRAY_BUFFER, vertexP.size() * sizeof( Imath::V3f ), vertexP.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ARRAY_BUFFER, buffers[1] );
		glBufferData( GL_ARRAY_BUFFER, vertexN.size() * sizeof( Imath::V3f ), vertexN.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ARRAY_BUFFER, 0 );
		glBindBuffer( GL_ELEMENT_ARRAY_BUFFER, buffers[2] );
		glBufferData( GL_ELEMENT_ARRAY_BUFFER, indices.size() * sizeof( GLuint ), indices.data(), GL_STATIC_DRAW );
		glBindBuffer( GL_ELEMENT_ARRAY_BUFFER, 0 );
	}

	~RawMesh()
	{
		glDeleteBuffers( 3, buffers );
	}

	void draw( const Camera &camera ) const
	{
		VorcelGLBench::drawInPixels( *g_data->frameBuffer, g_size, [&] {
			// What the default state sets for this scene: the camera's matrices, depth test, blending.
			camera.render( nullptr );
			glEnable( GL_DEPTH_TEST );
			glEnable( GL_BLEND );
			glBlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA );
			const Shader &shader = *static_cast<const ShaderStateComponent *>(
				State::defaultState()->get( ShaderStateComponent::staticTypeId() )
			)->shaderSetup()->shader();
			glUseProgram( shader.program() );
			const GLint pLocation = shader.vertexAttribute( "vertexP" )->location;
			const GLint nLocation = shader.vertexAttribute( "vertexN" )->location;
			glBindBuffer( GL_ARRAY_BUFFER, buffers[0] );
			glVertexAttribPointer( pLocation, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glEnableVertexAttribArray( pLocation );
			glBindBuffer( GL_ARRAY_BUFFER, buffers[1] );
			glVertexAttribPointer( nLocation, 3, GL_FLOAT, GL_FALSE, 0, nullptr );
			glEnableVertexAttribArray( nLocation );
			glBindBuffer( GL_ARRAY_BUFFER, 0 );
			glUniform1i( shader.uniformParameter( "vertexNActive" )->location, 1 );
			glUniform3f( shader.csParameter()->location, 1, 1, 1 );
			if( indexed )
			{
				glBindBuffer( GL_ELEMENT_ARRAY_BUFFER, buffers[2] );
				glDrawElements( GL_TRIANGLES, count, GL_UNSIGNED_INT, nullptr );
				glBindBuffer( GL_ELEMENT_ARRAY_BUFFER, 0 );
			}
			else
			{
				glDrawArrays( GL_TRIANGLES, 0, count );
			}
			glDisableVertexAttribArray( pLocation );
			glDisableVertexAttribArray( nLocation );
			glUseProgram( 0 );
		} );
	}

	GLuint buffers[3];
	GLsizei count;
	bool indexed;

};

void rawDraw( benchmark::State &state )
{
	const RawMesh mesh( RawLayout( state.range( 0 ) ) );
	const ScenePtr scene = g_data->scene( nullptr );
	for( auto _ : state )
	{
		mesh.draw( *scene->getCamera() );
	}
	state.SetLabel( state.range( 0 ) == Corners ? "corners" : state.range( 0 ) == SharedVertices ? "shared vertices" : "indexed corners" );
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

BENCHMARK( rawDraw )->Arg( Corners )->Arg( SharedVertices )->Arg( IndexedCorners )->Unit( benchmark::kMillisecond )->UseRealTime();

#ifdef VORCELGL_HAVE_OPENSCENEGRAPH

/// The mesh as OpenSceneGraph draws it: shared vertices and the triangles the converter draws as
/// indices into them.
struct OpenSceneGraphMesh
{

	explicit OpenSceneGraphMesh( const VorcelScene::MeshPrimitive *mesh )
		:	points( static_cast<const Vorcel::V3fVectorData *>( mesh->variables.at( "P" ).data.get() ) ),
			normals( static_cast<const Vorcel::V3fVectorData *>( mesh->variables.at( "N" ).data.get() ) ),
			indices( VorcelScene::MeshAlgo::triangulate( mesh )->vertexIds() )
	{
	}

	/// A geometry of its own, whose buffers no frame has made yet.
	osg::ref_ptr<osg::Geode> geode() const
	{
		osg::ref_ptr<osg::Vec3Array> pArray = new osg::Vec3Array( points->readable().size() );
		osg::ref_ptr<osg::Vec3Array> nArray = new osg::Vec3Array( normals->readable().size() );
		std::copy( points->readable().begin(), points->readable().end(), reinterpret_cast<Imath::V3f *>( &( *pArray )[0] ) );
		std::copy( normals->readable().begin(), normals->readable().end(), reinterpret_cast<Imath::V3f *>( &( *nArray )[0] ) );
		osg::ref_ptr<osg::DrawElementsUInt> elements = new osg::DrawElementsUInt( GL_TRIANGLES, indices->readable().begin(), indices->readable().end() );

		osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
		geometry->setUseDisplayList( false );
		geometry->setUseVertexBufferObjects( true );
		geometry->setVertexAttribArray( 0, pArray.get(), osg::Array::BIND_PER_VERTEX );
		geometry->setVertexAttribArray( 1, nArray.get(), osg::Array::BIND_PER_VERTEX );
		geometry->addPrimitiveSet( elements.get() );
		osg::ref_ptr<osg::Geode> result = new osg::Geode;
		result->addDrawable( geometry.get() );
		return result;
	}

	const Vorcel::ConstV3fVectorDataPtr points;
	const Vorcel::ConstV3fVectorDataPtr normals;
	const Vorcel::ConstIntVectorDataPtr indices;

};

/// A viewer of its own, with the camera and what the default state sets: the library's default
/// shader, depth test and blending, so that both draw the same fragments in the same colours. Its
/// first frame, made here, compiles the program.
struct OpenSceneGraphViewer
{

	explicit OpenSceneGraphViewer( osg::Node *mesh = nullptr )
		:	pixelBuffer( g_size ), root( new osg::Group )
	{
		if( !pixelBuffer.valid() )
		{
			return;
		}
		osg::Camera *camera = pixelBuffer.viewer().getCamera();
		camera->setProjectionMatrixAsOrtho( -g_window, g_window, -g_window, g_window, 0.1, 100 );
		camera->setViewMatrix( osg::Matrix::translate( 0, 0, -10 ) );

		osg::ref_ptr<osg::Program> program = new osg::Program;
		program->addShader( new osg::Shader( osg::Shader::VERTEX, Shader::defaultVertexSource() ) );
		program->addShader( new osg::Shader( osg::Shader::FRAGMENT, Shader::defaultFragmentSource() ) );
		program->addBindAttribLocation( "vertexP", 0 );
		program->addBindAttribLocation( "vertexN", 1 );
		osg::StateSet *state = root->getOrCreateStateSet();
		state->setAttributeAndModes( program.get() );
		state->addUniform( new osg::Uniform( "vertexNActive", true ) );
		state->addUniform( new osg::Uniform( "Cs", osg::Vec3( 1, 1, 1 ) ) );
		state->setMode( GL_DEPTH_TEST, osg::StateAttribute::ON );
		state->setMode( GL_LIGHTING, osg::StateAttribute::OFF );
		state->setAttributeAndModes( new osg::BlendFunc( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA ) );

		if( mesh )
		{
			root->addChild( mesh );
		}
		pixelBuffer.viewer().setSceneData( root.get() );
		pixelBuffer.viewer().realize();
		pixelBuffer.frame();
		pixelBuffer.restore();
	}

	VorcelGLBench::OpenSceneGraphPixelBuffer pixelBuffer;
	const osg::ref_ptr<osg::Group> root;

};

std::unique_ptr<OpenSceneGraphMesh> g_openSceneGraphMesh;
// One viewer for the whole run: a pixel buffer's viewer made after another one was destroyed draws
// at half the speed on this machine's Mesa (22.3).
std::unique_ptr<OpenSceneGraphViewer> g_openSceneGraph;

bool haveOpenSceneGraph( benchmark::State &state )
{
	if( !g_openSceneGraph->pixelBuffer.valid() )
	{
		state.SkipWithError( "No OpenSceneGraph pixel buffer" );
		return false;
	}
	return true;
}

void openSceneGraphFirstFrame( benchmark::State &state )
{
	if( !haveOpenSceneGraph( state ) )
	{
		return;
	}
	osg::Group &root = *g_openSceneGraph->root;
	for( auto _ : state )
	{
		state.PauseTiming();
		// The last geometry lives until the new one has been drawn: the viewer's lazy state would
		// take a new buffer made where a deleted one was for the one it bound, and skip binding it.
		osg::ref_ptr<osg::Node> previous = root.getChild( 0 );
		osg::ref_ptr<osg::Geode> geode = g_openSceneGraphMesh->geode();
		state.ResumeTiming();
		root.replaceChild( previous.get(), geode.get() );
		g_openSceneGraph->pixelBuffer.frame();
		state.PauseTiming();
		// Another frame deletes the last geometry's GL objects outside the time.
		previous = nullptr;
		g_openSceneGraph->pixelBuffer.frame();
		state.ResumeTiming();
	}
	g_openSceneGraph->pixelBuffer.restore();
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

void openSceneGraphRepeatedFrame( benchmark::State &state )
{
	if( !haveOpenSceneGraph( state ) )
	{
		return;
	}
	g_openSceneGraph->pixelBuffer.frame();
	for( auto _ : state )
	{
		g_openSceneGraph->pixelBuffer.frame();
	}
	g_openSceneGraph->pixelBuffer.restore();
	state.SetItemsProcessed( state.iterations() * g_around * g_across * 2 );
}

BENCHMARK( openSceneGraphFirstFrame )->Unit( benchmark::kMillisecond )->UseRealTime();
BENCHMARK( openSceneGraphRepeatedFrame )->Unit( benchmark::kMillisecond )->UseRealTime();

/// Times of the two sides taken in turn, each frame timed alone, so that both meet the load the
/// shared machine has at that moment: the benchmarks above run seconds apart, and their ratio
/// moves with whatever else runs meanwhile. Which side goes first alternates.
struct PairedTimes
{

	typedef std::chrono::steady_clock Clock;

	template<typename Library, typename OpenSceneGraph>
	void take( benchmark::State &state, Library &&library, OpenSceneGraph &&openSceneGraph )
	{
		const bool libraryFirst = !( turns++ % 2 );
		const Clock::time_point start = Clock::now();
		double libraryTime = 0, openSceneGraphTime = 0;
		for( int side = 0; side < 2; ++side )
		{
			const Clock::time_point begin = Clock::now();
			if( ( side == 0 ) == libraryFirst )
			{
				library();
				libraryTime = seconds( begin );
			}
			else
			{
				openSceneGraph();
				openSceneGraphTime = seconds( begin );
			}
		}
		state.SetIterationTime( seconds( start ) );
		libraryTotal += libraryTime;
		openSceneGraphTotal += openSceneGraphTime;
		ratios.push_back( libraryTime / openSceneGraphTime );
	}

	void report( benchmark::State &state )
	{
		std::sort( ratios.begin(), ratios.end() );
		state.counters["library_ms"] = 1000 * libraryTotal / double( state.iterations() );
		state.counters["openSceneGraph_ms"] = 1000 * openSceneGraphTotal / double( state.iterations() );
		state.counters["ratio"] = libraryTotal / openSceneGraphTotal;
		state.counters["median_pair_ratio"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
	}

	static double seconds( Clock::time_point begin )
	{
		return std::chrono::duration<double>( Clock::now() - begin ).count();
	}

	size_t turns = 0;
	double libraryTotal = 0;
	double openSceneGraphTotal = 0;
	std::vector<double> ratios;

};

/// A first frame of each, turn by turn; the conversion timed with the library's draw or, with
/// `conversionTimed` false, made untimed before it (conversion makes no GL object: the draw makes
/// every buffer), the library's share of a first frame that is GL work.
void pairedFirstFrames( benchmark::State &state, bool conversionTimed )
{
	if( !haveOpenSceneGraph( state ) )
	{
		return;
	}
	osg::Group &root = *g_openSceneGraph->root;
	PairedTimes times;
	ScenePtr scene;
	for( auto _ : state )
	{
		// Untimed, as in meshFirstDraw and openSceneGraphFirstFrame.
		scene = nullptr;
		emptyConversionCache();
		osg::ref_ptr<osg::Node> previous = root.getChild( 0 );
		osg::ref_ptr<osg::Geode> geode = g_openSceneGraphMesh->geode();
		if( !conversionTimed )
		{
			scene = g_data->convertedScene();
		}
		times.take(
			state,
			[&] {
				if( conversionTimed )
				{
					scene = g_data->convertedScene();
				}
				g_data->draw( *scene );
			},
			[&] {
				root.replaceChild( previous.get(), geode.get() );
				g_openSceneGraph->pixelBuffer.frame();
				g_openSceneGraph->pixelBuffer.restore();
			}
		);
		previous = nullptr;
		g_openSceneGraph->pixelBuffer.frame();
		g_openSceneGraph->pixelBuffer.restore();
	}
	times.report( state );
}

void pairedFirstDraws( benchmark::State &state )
{
	pairedFirstFrames( state, true );
}

/// As pairedFirstDraws, the mesh converted untimed, against OpenSceneGraph's whole first frame.
void pairedFirstDrawsAfterConversion( benchmark::State &state )
{
	pairedFirstFrames( state, false );
}

void pairedRepeatedDraws( benchmark::State &state )
{
	if( !haveOpenSceneGraph( state ) )
	{
		return;
	}
	const ScenePtr scene = g_data->convertedScene();
	g_data->draw( *scene );
	PairedTimes times;
	for( auto _ : state )
	{
		times.take(
			state,
			[&] { g_data->draw( *scene ); },
			[&] {
				g_openSceneGraph->pixelBuffer.frame();
				g_openSceneGraph->pixelBuffer.restore();
			}
		);
	}
	times.report( state );
}

BENCHMARK( pairedFirstDraws )->Unit( benchmark::kMillisecond )->UseManualTime()->MinTime( 4 );
BENCHMARK( pairedFirstDrawsAfterConversion )->Unit( benchmark::kMillisecond )->UseManualTime()->MinTime( 4 );
BENCHMARK( pairedRepeatedDraws )->Unit( benchmark::kMillisecond )->UseManualTime()->MinTime( 4 );

#endif // VORCELGL_HAVE_OPENSCENEGRAPH

} // namespace

int main( int argc, char **argv )
{
	return VorcelGLBench::runGLBenchmarks(
		argc, argv,
		[] {
			g_data.reset( new MeshData );
			ScenePtr scene = g_data->convertedScene();
			g_data->draw( *scene );
			const std::vector<unsigned char> scenePicture = VorcelGLBench::readPixels( *g_data->frameBuffer, g_size );
			for( RawLayout layout : { Corners, SharedVertices, IndexedCorners } )
			{
				RawMesh( layout ).draw( *scene->getCamera() );
				VorcelGLBench::comparePictures( "raw loop against Scene::render", VorcelGLBench::readPixels( *g_data->frameBuffer, g_size ), scenePicture );
			}
#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
			g_openSceneGraphMesh.reset( new OpenSceneGraphMesh( g_data->mesh.get() ) );
			g_openSceneGraph.reset( new OpenSceneGraphViewer( g_openSceneGraphMesh->geode().get() ) );
			if( g_openSceneGraph->pixelBuffer.valid() )
			{
				VorcelGLBench::comparePictures( "OpenSceneGraph against Scene::render", g_openSceneGraph->pixelBuffer.read(), scenePicture );
				g_openSceneGraph->pixelBuffer.restore();
			}
#endif
		},
		[] {
#ifdef VORCELGL_HAVE_OPENSCENEGRAPH
			g_openSceneGraph.reset();
			g_openSceneGraphMesh.reset();
#endif
			g_data.reset();
		}
	);
}
