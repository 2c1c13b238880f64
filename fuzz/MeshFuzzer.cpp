// Meshes of any topology and variables of any size through the framework's mesh and the
// operations a mesh goes through on its way to GL: validation, normals, triangulation and
// promotion to face-varying.
//
// Counts, ids and sizes are mostly near what a sound mesh would have, so that most inputs get
// past the first check, and now and then anything at all. Every operation must return or throw
// Vorcel::Exception with a text; reading out of range is for the sanitizers to catch.

#include "FuzzSupport.h"

#include "VorcelScene/FaceVaryingPromotionOp.h"
#include "VorcelScene/MeshAlgo.h"
#include "VorcelScene/MeshNormalsOp.h"
#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "fuzzer/FuzzedDataProvider.h"

#include <cstring>
#include <functional>
#include <iostream>
#include <vector>

using namespace Vorcel;
using namespace VorcelScene;
using namespace VorcelGLFuzz;

namespace
{

// Small enough that a mesh stays cheap, large enough for faces of several sizes, shared vertices
// and the parallel loops of the operations.
const int g_maxElements = 1024;

// Mostly a value in [low, high], sometimes any int at all.
int nearOrAny( FuzzedDataProvider &input, int low, int high )
{
	if( input.ConsumeIntegralInRange<int>( 0, 15 ) == 0 )
	{
		return input.ConsumeIntegral<int>();
	}
	return input.ConsumeIntegralInRange<int>( low, high );
}

// Mostly `expected`, sometimes a little off, sometimes anything up to g_maxElements.
size_t sizeNear( FuzzedDataProvider &input, size_t expected )
{
	switch( input.ConsumeIntegralInRange<int>( 0, 7 ) )
	{
		case 0 :
			return input.ConsumeIntegralInRange<size_t>( 0, g_maxElements );
		case 1 :
			return expected + 1;
		case 2 :
			return expected ? expected - 1 : 0;
		default :
			return std::min<size_t>( expected, 4 * g_maxElements );
	}
}

float anyFloat( FuzzedDataProvider &input )
{
	// The raw bits now and then, for infinities, NaNs and denormals.
	if( input.ConsumeIntegralInRange<int>( 0, 7 ) == 0 )
	{
		const uint32_t bits = input.ConsumeIntegral<uint32_t>();
		float f;
		std::memcpy( &f, &bits, sizeof( f ) );
		return f;
	}
	return input.ConsumeFloatingPointInRange<float>( -10.0f, 10.0f );
}

template<typename T>
std::vector<T> values( size_t n, const std::function<T ()> &make )
{
	std::vector<T> result;
	result.reserve( n );
	for( size_t i = 0; i < n; ++i )
	{
		result.push_back( make() );
	}
	return result;
}

DataPtr variableData( FuzzedDataProvider &input, size_t size )
{
	switch( input.ConsumeIntegralInRange<int>( 0, 6 ) )
	{
		case 0 :
			return new FloatVectorData( values<float>( size, [&] { return anyFloat( input ); } ) );
		case 1 :
			return new IntVectorData( values<int>( size, [&] { return input.ConsumeIntegral<int>(); } ) );
		case 2 :
			return new V2fVectorData( values<Imath::V2f>( size, [&] { return Imath::V2f( anyFloat( input ), anyFloat( input ) ); } ) );
		case 3 :
			return new StringVectorData( values<std::string>( size, [&] { return input.ConsumeRandomLengthString( 8 ); } ) );
		case 4 :
			return new FloatData( anyFloat( input ) );
		case 5 :
			return nullptr;
		default :
			return new V3fVectorData(
				values<Imath::V3f>( size, [&] { return Imath::V3f( anyFloat( input ), anyFloat( input ), anyFloat( input ) ); } ),
				input.ConsumeBool() ? GeometricData::Normal : GeometricData::Point
			);
	}
}

MeshPrimitivePtr buildMesh( FuzzedDataProvider &input )
{
	const int numFaces = input.ConsumeIntegralInRange<int>( 0, 64 );
	std::vector<int> verticesPerFace;
	size_t numIds = 0;
	for( int f = 0; f < numFaces; ++f )
	{
		const int count = nearOrAny( input, 2, 8 );
		verticesPerFace.push_back( count );
		if( count > 0 )
		{
			numIds += size_t( count );
		}
	}
	numIds = std::min<size_t>( sizeNear( input, numIds ), g_maxElements );
	const int numVertices = input.ConsumeIntegralInRange<int>( 0, 256 );
	const std::vector<int> vertexIds = values<int>( numIds, [&] { return nearOrAny( input, -1, numVertices ); } );

	MeshPrimitivePtr mesh = new MeshPrimitive;
	if( input.ConsumeBool() )
	{
		// The checked path, where the vertex count comes from the largest id.
		mesh->setTopology( new IntVectorData( verticesPerFace ), new IntVectorData( vertexIds ) );
	}
	else
	{
		// Topology the mesh takes on trust, for the algorithms to check before they read.
		const size_t claimed = input.ConsumeBool() ? size_t( numVertices ) : input.ConsumeIntegral<size_t>();
		mesh->setTopologyUnchecked( new IntVectorData( verticesPerFace ), new IntVectorData( vertexIds ), claimed );
	}

	const char *names[] = { "P", "N", "uv", "Cs", "id" };
	const int numVariables = input.ConsumeIntegralInRange<int>( 0, 5 );
	for( int v = 0; v < numVariables; ++v )
	{
		const std::string name = names[input.ConsumeIntegralInRange<int>( 0, 4 )];
		// Out-of-range interpolations too: the enum comes from a host's integer as often as not.
		const auto interpolation = PrimitiveVariable::Interpolation( input.ConsumeIntegralInRange<int>( 0, 6 ) );
		const size_t expected = interpolation <= PrimitiveVariable::FaceVarying ? mesh->variableSize( interpolation ) : 1;
		const size_t size = std::min<size_t>( sizeNear( input, expected ), 4 * g_maxElements );
		DataPtr data = variableData( input, size );
		IntVectorDataPtr indices;
		if( input.ConsumeIntegralInRange<int>( 0, 3 ) == 0 )
		{
			const size_t numIndices = std::min<size_t>( sizeNear( input, expected ), 4 * g_maxElements );
			indices = new IntVectorData( values<int>( numIndices, [&] { return nearOrAny( input, -1, int( size ) ); } ) );
		}
		mesh->variables[name] = PrimitiveVariable( interpolation, data, indices );
	}
	return mesh;
}

void expectText( const Exception &e )
{
	if( !*e.what() )
	{
		std::cerr << "An exception without a text" << std::endl;
		std::abort();
	}
}

// Runs one operation; throwing Vorcel::Exception is an answer, anything else escapes to the fuzzer.
template<typename F>
void attempt( F operation )
{
	try
	{
		operation();
	}
	catch( const Exception &e )
	{
		expectText( e );
	}
}

void addNormals( MeshPrimitive *mesh, int interpolation )
{
	MeshNormalsOpPtr op = new MeshNormalsOp;
	op->inputParameter()->setValue( mesh );
	op->copyParameter()->setTypedValue( false );
	op->interpolationParameter()->setTypedValue( interpolation );
	op->operate();
}

void promote( MeshPrimitive *mesh )
{
	FaceVaryingPromotionOpPtr op = new FaceVaryingPromotionOp;
	op->inputParameter()->setValue( mesh );
	op->copyParameter()->setTypedValue( false );
	op->operate();
}

} // namespace

extern "C" int LLVMFuzzerInitialize( int *, char *** )
{
	silenceMessages();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	FuzzedDataProvider input( data, size );
	MeshPrimitivePtr mesh;
	try
	{
		mesh = buildMesh( input );
	}
	catch( const Exception &e )
	{
		expectText( e );
		return 0;
	}

	const int normalsInterpolation = input.ConsumeIntegralInRange<int>( 0, 5 );
	attempt( [&] { mesh->validate(); } );
	attempt( [&] { mesh->hash(); mesh->memoryUsage(); } );
	for( const auto &variable : mesh->variables )
	{
		attempt( [&] { variable.second.expandedData(); } );
	}

	// The order a mesh goes through on its way to GL: normals when it has none, triangles, then
	// one value per corner. Each step works on the previous step's result when it had one.
	attempt( [&] {
		MeshPrimitivePtr copy = runTimeCast<MeshPrimitive>( mesh->copy() );
		addNormals( copy.get(), normalsInterpolation );
		mesh = copy;
	} );
	MeshPrimitivePtr triangles;
	attempt( [&] { triangles = MeshAlgo::triangulate( mesh.get() ); } );
	if( !triangles )
	{
		triangles = mesh;
	}
	attempt( [&] { promote( triangles.get() ); } );
	attempt( [&] { triangles->validate(); } );
	return 0;
}
