/*
 * Holds a polygon mesh as two integer arrays, the vertex count of each face and the vertex ids of
 * all faces end to end, with a total vertex count and an interpolation name beside them. Topology
 * comes in either through `setTopology()`, which checks the arrays and works out the total, or
 * through unchecked routes that trust the caller's total. Variables are measured against the
 * topology only when validation is asked for, so a mesh can be built in steps. Hashing and
 * validation also work on loose arrays, through the same helpers that serve a finished mesh.
 */
#include "VorcelScene/MeshPrimitive.h"

#include "MeshTopology.h"
#include "VectorDataAlgo.h"

#include "VorcelScene/Renderer.h"

#include "boost/format.hpp"

using namespace Vorcel;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( MeshPrimitive )

struct MeshPrimitive::MemberData
{
	// Both arrays start empty rather than null, because the methods below dereference them without
	// a test.
	IntVectorDataPtr verticesPerFace = new IntVectorData;
	IntVectorDataPtr vertexIds = new IntVectorData;
	// Kept apart from the ids because it may exceed the highest id plus one, when some vertices
	// belong to no face.
	size_t numVertices = 0;
	std::string interpolation = "linear";
};

namespace
{

// The mesh gets arrays of its own, so later edits to the caller's data can't undo a check already
// made.
IntVectorDataPtr copyOrEmpty( const IntVectorData *data )
{
	return data ? new IntVectorData( data->readable() ) : new IntVectorData;
}

/// What is wrong with a topology, or "" when nothing is. With `numVertices` null the
/// vertex count is not known yet, and only negative ids are refused.
std::string topologyProblem( const std::vector<int> &verticesPerFace, const std::vector<int> &vertexIds, const size_t *numVertices )
{
	size_t sum = 0;
	for( size_t i = 0; i < verticesPerFace.size(); ++i )
	{
		// Refusing small counts before adding also keeps negatives out of the unsigned sum, where
		// -1 would wrap round to a huge value.
		if( verticesPerFace[i] < 3 )
		{
			return boost::str( boost::format( "Face %d has %d vertices, but a face needs at least 3." ) % i % verticesPerFace[i] );
		}
		sum += verticesPerFace[i];
	}
	// Counts of 4 and 3 need exactly 7 ids. Two empty arrays pass, as 0 equals 0.
	if( sum != vertexIds.size() )
	{
		return boost::str( boost::format( "The vertices per face add up to %d, but there are %d vertex ids." ) % sum % vertexIds.size() );
	}
	for( size_t i = 0; i < vertexIds.size(); ++i )
	{
		const int id = vertexIds[i];
		// The sign is tested before the cast, since a negative id would turn into a huge unsigned
		// one. With 4 vertices, id 3 passes and id 4 is refused.
		if( id < 0 || ( numVertices && size_t( id ) >= *numVertices ) )
		{
			if( numVertices )
			{
				return boost::str( boost::format( "Vertex id %d at position %d is outside the %d vertices of the mesh." ) % id % i % *numVertices );
			}
			return boost::str( boost::format( "Vertex id %d at position %d is negative." ) % id % i );
		}
	}
	return "";
}

// Unlike `copyOrEmpty()` this copies nothing: the reference lasts only as long as the caller's
// data, and null callers share one empty array.
const IntVectorData &orEmpty( const IntVectorData *data )
{
	static const IntVectorDataPtr g_empty = new IntVectorData;
	return data ? *data : *g_empty;
}

// A quad and a triangle sharing an edge have 2 faces, 5 vertices and 7 face corners, so Uniform
// needs 2 values, Vertex and Varying 5, FaceVarying 7 and Constant 1.
size_t sizeOfInterpolation( PrimitiveVariable::Interpolation interpolation, size_t numFaces, size_t numVertices, size_t numFaceVertices )
{
	switch( interpolation )
	{
		case PrimitiveVariable::Constant :
			return 1;
		case PrimitiveVariable::Uniform :
			return numFaces;
		case PrimitiveVariable::Vertex :
		case PrimitiveVariable::Varying :
			return numVertices;
		case PrimitiveVariable::FaceVarying :
			return numFaceVertices;
		default :
			return 0;
	}
}

// The total is hashed as well because the ids don't determine it, and at a fixed 64 bits so that
// its width doesn't follow the platform's `size_t`.
void hashTopology( HashBuffer &buffer, const IntVectorData &verticesPerFace, const IntVectorData &vertexIds, size_t numVertices, const std::string &interpolation )
{
	verticesPerFace.appendTo( buffer );
	vertexIds.appendTo( buffer );
	buffer.append( uint64_t( numVertices ) );
	buffer.append( interpolation );
}

// Topology goes first, and the loop stops at the first problem, so the exception reports just one.
void validateMesh( const std::vector<int> &verticesPerFace, const std::vector<int> &vertexIds, size_t numVertices, const PrimitiveVariableMap &variables, const char *context )
{
	std::string problem = topologyProblem( verticesPerFace, vertexIds, &numVertices );
	for( auto it = variables.begin(); it != variables.end() && problem.empty(); ++it )
	{
		// Variables without data or with no interpolation carry nothing to check; the
		// algorithms pass them on untouched.
		if( it->second.data && it->second.interpolation != PrimitiveVariable::Invalid )
		{
			problem = Detail::variableProblem(
				it->first, it->second,
				sizeOfInterpolation( it->second.interpolation, verticesPerFace.size(), numVertices, vertexIds.size() )
			);
		}
	}
	if( !problem.empty() )
	{
		throw Exception( std::string( context ) + " : " + problem );
	}
}

} // namespace

MeshPrimitive::MeshPrimitive()
	:	m_data( new MemberData )
{
}

MeshPrimitive::MeshPrimitive( ConstIntVectorDataPtr verticesPerFace, ConstIntVectorDataPtr vertexIds, const std::string &interpolation, V3fVectorDataPtr p )
	:	MeshPrimitive()
{
	// May throw on bad arrays. The length of `p` is not compared with the vertex count here.
	setTopology( verticesPerFace, vertexIds, interpolation );
	if( p )
	{
		variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, p );
	}
}

MeshPrimitive::~MeshPrimitive()
{
}

size_t MeshPrimitive::numFaces() const
{
	return m_data->verticesPerFace->readable().size();
}

const IntVectorData *MeshPrimitive::verticesPerFace() const
{
	return m_data->verticesPerFace.get();
}

const IntVectorData *MeshPrimitive::vertexIds() const
{
	return m_data->vertexIds.get();
}

const std::string &MeshPrimitive::interpolation() const
{
	return m_data->interpolation;
}

void MeshPrimitive::setInterpolation( const std::string &interpolation )
{
	m_data->interpolation = interpolation;
}

void MeshPrimitive::setTopology( ConstIntVectorDataPtr verticesPerFace, ConstIntVectorDataPtr vertexIds, const std::string &interpolation )
{
	static const std::vector<int> g_empty;
	const std::vector<int> &counts = verticesPerFace ? verticesPerFace->readable() : g_empty;
	const std::vector<int> &ids = vertexIds ? vertexIds->readable() : g_empty;
	// Checked before anything is stored, so a throw leaves the old topology in place. The count is
	// null because it is derived from these same ids below.
	const std::string problem = topologyProblem( counts, ids, nullptr );
	if( !problem.empty() )
	{
		throw Exception( "MeshPrimitive::setTopology : " + problem );
	}
	size_t numVertices = 0;
	for( int id : ids )
	{
		// Ids 0 1 2 2 1 3 give 4 vertices, and no ids give 0.
		numVertices = std::max( numVertices, size_t( id ) + 1 );
	}
	setTopologyUnchecked( verticesPerFace, vertexIds, numVertices, interpolation );
}

// The caller vouches for the arrays and the total; only null is catered for.
void MeshPrimitive::setTopologyUnchecked( ConstIntVectorDataPtr verticesPerFace, ConstIntVectorDataPtr vertexIds, size_t numVertices, const std::string &interpolation )
{
	m_data->verticesPerFace = copyOrEmpty( verticesPerFace.get() );
	m_data->vertexIds = copyOrEmpty( vertexIds.get() );
	m_data->numVertices = numVertices;
	m_data->interpolation = interpolation;
}

void MeshPrimitive::validateTopology() const
{
	const std::string problem = Detail::MeshTopology::topologyProblem( this );
	if( !problem.empty() )
	{
		throw Exception( "MeshPrimitive : " + problem );
	}
}

void MeshPrimitive::validate() const
{
	Detail::MeshTopology::validate( this, "MeshPrimitive" );
}

size_t MeshPrimitive::variableSize( PrimitiveVariable::Interpolation interpolation ) const
{
	return sizeOfInterpolation( interpolation, numFaces(), m_data->numVertices, m_data->vertexIds->readable().size() );
}

void MeshPrimitive::render( Renderer *renderer ) const
{
	renderer->mesh( m_data->verticesPerFace, m_data->vertexIds, m_data->interpolation, variables );
}

ObjectPtr MeshPrimitive::copy() const
{
	MeshPrimitivePtr result = new MeshPrimitive;
	// Going through `setTopology()` would recompute the total from the ids and drop trailing
	// vertices that no face uses.
	result->setTopologyUnchecked( m_data->verticesPerFace, m_data->vertexIds, m_data->numVertices, m_data->interpolation );
	result->copyVariablesFrom( this );
	return result;
}

void MeshPrimitive::hash( MurmurHash &h ) const
{
	// A small mesh is one pass in all.
	HashBuffer buffer( h );
	// Type, variables, then topology: `describedHash()` must feed the same things in the same
	// order, or the two hashes would part.
	appendTypeAndVariables( typeId(), variables, buffer );
	hashTopology( buffer, *m_data->verticesPerFace, *m_data->vertexIds, m_data->numVertices, m_data->interpolation );
}

MurmurHash MeshPrimitive::describedHash( const IntVectorData *verticesPerFace, const IntVectorData *vertexIds, size_t numVertices, const std::string &interpolation, const PrimitiveVariableMap &variables )
{
	// As `hash()` gathers it, with the type this mesh would have.
	MurmurHash h;
	{
		// The inner braces end the buffer's life before `h` is returned.
		HashBuffer buffer( h );
		appendTypeAndVariables( staticTypeId(), variables, buffer );
		hashTopology( buffer, orEmpty( verticesPerFace ), orEmpty( vertexIds ), numVertices, interpolation );
	}
	return h;
}

void MeshPrimitive::validateDescription( const IntVectorData *verticesPerFace, const IntVectorData *vertexIds, size_t numVertices, const PrimitiveVariableMap &variables )
{
	validateMesh( orEmpty( verticesPerFace ).readable(), orEmpty( vertexIds ).readable(), numVertices, variables, "MeshPrimitive" );
}

bool MeshPrimitive::isEqualTo( const Object *other ) const
{
	// The cast below relies on this comparison having refused objects of other types.
	if( !Primitive::isEqualTo( other ) )
	{
		return false;
	}
	const MemberData *o = static_cast<const MeshPrimitive *>( other )->m_data.get();
	return
		o->numVertices == m_data->numVertices &&
		o->interpolation == m_data->interpolation &&
		o->verticesPerFace->readable() == m_data->verticesPerFace->readable() &&
		o->vertexIds->readable() == m_data->vertexIds->readable()
	;
}

size_t MeshPrimitive::memoryUsage() const
{
	return
		Primitive::memoryUsage() + sizeof( MemberData ) + m_data->interpolation.capacity() +
		m_data->verticesPerFace->memoryUsage() + m_data->vertexIds->memoryUsage()
	;
}

namespace Detail
{

// Takes the arrays themselves, neither copied nor checked, so they must not be null and later
// changes to them show in the mesh.
void MeshTopology::adopt( MeshPrimitive *mesh, IntVectorDataPtr verticesPerFace, IntVectorDataPtr vertexIds, size_t numVertices, const std::string &interpolation )
{
	mesh->m_data->verticesPerFace = verticesPerFace;
	mesh->m_data->vertexIds = vertexIds;
	mesh->m_data->numVertices = numVertices;
	mesh->m_data->interpolation = interpolation;
}

std::string MeshTopology::topologyProblem( const MeshPrimitive *mesh )
{
	const MeshPrimitive::MemberData *data = mesh->m_data.get();
	// The qualifier is needed: unqualified, the name would find this member instead of the free
	// function.
	return VorcelScene::topologyProblem( data->verticesPerFace->readable(), data->vertexIds->readable(), &data->numVertices );
}

void MeshTopology::validate( const MeshPrimitive *mesh, const char *context )
{
	const MeshPrimitive::MemberData *data = mesh->m_data.get();
	validateMesh( data->verticesPerFace->readable(), data->vertexIds->readable(), data->numVertices, mesh->variables, context );
}

} // namespace Detail

} // namespace VorcelScene
