// Turning a quad mesh into what a GL mesh draws: normals, triangles, then one value
// per triangle corner for every variable. Compared with copying the arrays of the
// result once, the least any conversion that makes them could cost.

#include "VorcelScene/FaceVaryingPromotionOp.h"
#include "VorcelScene/MeshAlgo.h"
#include "VorcelScene/MeshNormalsOp.h"
#include "VorcelScene/MeshPrimitive.h"

#include "benchmark/benchmark.h"

#include <algorithm>
#include <chrono>

using namespace Vorcel;
using namespace VorcelScene;
using namespace Imath;

namespace
{

const int g_side = 1000; // g_side * g_side quads

/// A gently curved grid of quads with P, indexed face-varying uv and a Uniform colour.
ConstMeshPrimitivePtr quadGrid()
{
	static ConstMeshPrimitivePtr g_mesh = []() {
		const int n = g_side + 1;
		std::vector<V3f> points;
		std::vector<V2f> uvs;
		points.reserve( n * n );
		for( int j = 0; j < n; ++j )
		{
			for( int i = 0; i < n; ++i )
			{
				const float x = float( i ) / g_side;
				const float y = float( j ) / g_side;
				points.push_back( V3f( x, y, 0.1f * std::sin( 6 * x ) * std::cos( 4 * y ) ) );
				uvs.push_back( V2f( x, y ) );
			}
		}
		IntVectorDataPtr verticesPerFace = new IntVectorData( std::vector<int>( g_side * g_side, 4 ) );
		IntVectorDataPtr vertexIds = new IntVectorData;
		std::vector<Color3f> colours;
		vertexIds->writable().reserve( 4 * g_side * g_side );
		for( int j = 0; j < g_side; ++j )
		{
			for( int i = 0; i < g_side; ++i )
			{
				const int a = j * n + i;
				vertexIds->writable().insert( vertexIds->writable().end(), { a, a + 1, a + n + 1, a + n } );
				colours.push_back( Color3f( float( i % 7 ) / 7, float( j % 5 ) / 5, 0.5f ) );
			}
		}
		MeshPrimitivePtr mesh = new MeshPrimitive( verticesPerFace, vertexIds, "linear", new V3fVectorData( points, GeometricData::Point ) );
		mesh->variables["uv"] = PrimitiveVariable(
			PrimitiveVariable::FaceVarying, new V2fVectorData( uvs, GeometricData::UV ), new IntVectorData( vertexIds->readable() )
		);
		mesh->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Uniform, new Color3fVectorData( colours ) );
		return mesh;
	}();
	return g_mesh;
}

MeshPrimitivePtr convert( MeshPrimitive *quads, int normalsInterpolation )
{
	MeshNormalsOpPtr normals = new MeshNormalsOp;
	normals->inputParameter()->setValue( quads );
	normals->copyParameter()->setTypedValue( false );
	normals->interpolationParameter()->setTypedValue( normalsInterpolation );
	normals->operate();

	MeshPrimitivePtr triangles = MeshAlgo::triangulate( quads );

	FaceVaryingPromotionOpPtr promotion = new FaceVaryingPromotionOp;
	promotion->inputParameter()->setValue( triangles );
	promotion->copyParameter()->setTypedValue( false );
	promotion->operate();
	return triangles;
}

double seconds( const std::chrono::steady_clock::duration &d )
{
	return std::chrono::duration<double>( d ).count();
}

void conversion( benchmark::State &state )
{
	const int interpolation = int( state.range( 0 ) );
	MeshPrimitivePtr result;
	double total = 0;
	for( auto _ : state )
	{
		// Normals are added in place, so every round starts from a fresh quad mesh.
		state.PauseTiming();
		MeshPrimitivePtr quads = boost::static_pointer_cast<MeshPrimitive>( quadGrid()->copy() );
		result = nullptr;
		state.ResumeTiming();

		const auto start = std::chrono::steady_clock::now();
		result = convert( quads.get(), interpolation );
		total += seconds( std::chrono::steady_clock::now() - start );
		benchmark::DoNotOptimize( result.get() );
	}

	// The floor: one copy of every array of the result (topology and variables).
	double copy = 1e30;
	for( int i = 0; i < 5; ++i )
	{
		const auto start = std::chrono::steady_clock::now();
		ObjectPtr copied = result->copy();
		benchmark::DoNotOptimize( copied.get() );
		copy = std::min( copy, seconds( std::chrono::steady_clock::now() - start ) );
	}

	const double conversionSeconds = total / double( state.iterations() );
	state.counters["triangles"] = double( result->numFaces() );
	state.counters["output_MB"] = double( result->memoryUsage() ) / ( 1 << 20 );
	state.counters["conversion_ms"] = 1000 * conversionSeconds;
	state.counters["copy_ms"] = 1000 * copy;
	state.counters["conversion_per_copy"] = conversionSeconds / copy;
	state.SetLabel( interpolation == PrimitiveVariable::Uniform ? "face normals" : "vertex normals" );
}

} // namespace

BENCHMARK( conversion )->Arg( PrimitiveVariable::Vertex )->Arg( PrimitiveVariable::Uniform )->Unit( benchmark::kMillisecond )->UseRealTime()->Iterations( 10 );

BENCHMARK_MAIN();
