#include "VorcelGL/MeshPrimitive.h"

#include "VertexValueCount.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/NumericTraits.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/RefCounted.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include "boost/noncopyable.hpp"

#include "tbb/blocked_range.h"
#include "tbb/parallel_for.h"
#include "tbb/parallel_reduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( MeshPrimitive )

namespace
{

/// How many whole triangles the data covers, or no limit for data that never reaches a buffer.
size_t coveredTriangles( const Vorcel::Data *data )
{
	const size_t values = Detail::vertexValueCount( data );
	return values == std::numeric_limits<size_t>::max() ? values : values / 3;
}

//////////////////////////////////////////////////////////////////////////
// Distinct vertices
//
// A mesh's corners carry values of their own, but most corners of a real mesh repeat the values
// of a corner of a neighbouring triangle. Drawn as they are, every corner goes through the vertex
// stage, which runs on one thread in llvmpipe; drawn through indices over the distinct
// vertices, each is shaded about once. Corners are merged only when every attribute holds equal
// bytes for them, so the vertex stage sees exactly the inputs it saw before, and a triangle's
// corners still come in their order.
//////////////////////////////////////////////////////////////////////////

// Smaller meshes draw their corners as they are: an index buffer costs a binding per pass and saves
// little vertex work.
const unsigned g_minimumIndexedTriangles = 1024;

// Corners are merged within runs of this many, one run per task. Equal corners in two runs stay
// two vertices, which costs a little vertex work and nothing else.
const size_t g_runCorners = size_t( 1 ) << 17;

size_t numCornerRuns( size_t corners )
{
	return ( corners + g_runCorners - 1 ) / g_runCorners;
}

/// Calls `f( run, begin, end )` for every run of corners, the runs spread over tasks.
template<typename F>
void forEachCornerRun( size_t corners, F &&f )
{
	tbb::parallel_for(
		tbb::blocked_range<size_t>( 0, numCornerRuns( corners ), 1 ),
		[&]( const tbb::blocked_range<size_t> &runs )
		{
			for( size_t run = runs.begin(); run != runs.end(); ++run )
			{
				const size_t begin = run * g_runCorners;
				f( run, begin, std::min( corners, begin + g_runCorners ) );
			}
		}
	);
}

// Each run looks equal corners up in a table of this many entries, a later corner taking the
// entry of an earlier one of the same hash. The corners a vertex shares lie close together in
// a mesh of any sensible order, so a small table finds nearly all of them.
const unsigned g_tableBits = 16;

const unsigned g_none = std::numeric_limits<unsigned>::max();

/// Typed data holding an array of values made of numbers that GL can take.
template<typename T>
struct IsNumericArray : std::bool_constant<Vorcel::TypeTraits::IsNumericBasedTypedData<T>::value && Vorcel::TypeTraits::IsVectorTypedData<T>::value>
{
};

/// One attribute's values, corner by corner, `size` bytes each; no size for data that is not an
/// array of numbers.
struct CornerValues
{
	const unsigned char *values = nullptr;
	size_t size = 0;

	const unsigned char *operator[]( size_t corner ) const
	{
		return values + size * corner;
	}
};

struct ArrayLayout
{
	typedef CornerValues ReturnType;

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		return { reinterpret_cast<const unsigned char *>( data->readable().data() ), sizeof( typename T::ValueType::value_type ) };
	}
};

/// A new array of the data's type (and interpretation) holding its values at `positions`.
struct Gather
{
	typedef Vorcel::DataPtr ReturnType;

	const std::vector<unsigned> &positions;

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		typename T::Ptr result = new T;
		if constexpr( std::is_base_of_v<Vorcel::GeometricTypedData<typename T::ValueType>, T> )
		{
			result->setInterpretation( data->getInterpretation() );
		}
		const auto &source = data->readable();
		auto &gathered = result->writable();
		gathered.resize( positions.size() );
		tbb::parallel_for(
			tbb::blocked_range<size_t>( 0, positions.size(), size_t( 1 ) << 14 ),
			[&]( const tbb::blocked_range<size_t> &range )
			{
				for( size_t i = range.begin(); i != range.end(); ++i )
				{
					gathered[i] = source[positions[i]];
				}
			}
		);
		return result;
	}
};

Vorcel::DataPtr gather( const Vorcel::Data *data, const std::vector<unsigned> &positions )
{
	Gather functor{ positions };
	return Vorcel::despatchTypedData<Gather, IsNumericArray>( const_cast<Vorcel::Data *>( data ), functor );
}

/// The bytes of a value of `Size` bytes, or of `size` when `Size` is 0. The common sizes are
/// compiled apart, so that hashing and comparing a corner take a few instructions.
template<size_t Size>
struct ValueBytes
{

	explicit ValueBytes( size_t size )
		:	size( Size ? Size : size )
	{
	}

	uint64_t hash( const unsigned char *bytes, uint64_t seed ) const
	{
		uint64_t h = ( seed + 1 ) * 0x9E3779B97F4A7C15ull;
		size_t i = 0;
		for( ; i + 8 <= size; i += 8 )
		{
			uint64_t word;
			std::memcpy( &word, bytes + i, 8 );
			h = ( h ^ word ) * 0xFF51AFD7ED558CCDull;
			h ^= h >> 32;
		}
		if( i + 4 <= size )
		{
			uint32_t word;
			std::memcpy( &word, bytes + i, 4 );
			h = ( h ^ word ) * 0xFF51AFD7ED558CCDull;
			i += 4;
		}
		for( ; i < size; ++i )
		{
			h = ( h ^ bytes[i] ) * 0x100000001B3ull;
		}
		h ^= h >> 29;
		h *= 0xC4CEB9FE1A85EC53ull;
		return h ^ ( h >> 32 );
	}

	bool equal( const unsigned char *a, const unsigned char *b ) const
	{
		if constexpr( Size % 4 == 0 && Size > 0 )
		{
			// Word by word: a call to memcmp would cost more than the comparison.
			for( size_t i = 0; i < Size; i += 4 )
			{
				uint32_t x, y;
				std::memcpy( &x, a + i, 4 );
				std::memcpy( &y, b + i, 4 );
				if( x != y )
				{
					return false;
				}
			}
			return true;
		}
		else
		{
			return !std::memcmp( a, b, size );
		}
	}

	const size_t size;

};

/// Calls `f` with the ValueBytes of the size, compiled for it where it is a common one.
template<typename F>
void withValueBytes( size_t size, F &&f )
{
	switch( size )
	{
		case 4 :
			f( ValueBytes<4>( size ) );
			break;
		case 8 :
			f( ValueBytes<8>( size ) );
			break;
		case 12 :
			f( ValueBytes<12>( size ) );
			break;
		case 16 :
			f( ValueBytes<16>( size ) );
			break;
		default :
			f( ValueBytes<0>( size ) );
			break;
	}
}

/// Merges the corners from `begin` to `end` that came from one vertex and hold equal values,
/// numbering the new vertices from 0 in `vertexOfCorner` and listing their first corners.
template<typename Bytes>
void mergeRun( const Bytes &bytes, const CornerValues &values, const unsigned *oldVertex, size_t begin, size_t end, std::vector<unsigned> &table, unsigned *vertexOfCorner, std::vector<unsigned> &firstCorner )
{
	const uint64_t mask = table.size() - 1;
	std::fill( table.begin(), table.end(), g_none );
	for( size_t c = begin; c < end; ++c )
	{
		const unsigned from = oldVertex ? oldVertex[c] : 0;
		const unsigned char *value = values[c];
		unsigned &entry = table[bytes.hash( value, from ) & mask];
		if( entry != g_none )
		{
			const unsigned r = firstCorner[entry];
			if( ( oldVertex ? oldVertex[r] : 0 ) == from && bytes.equal( values[r], value ) )
			{
				vertexOfCorner[c] = entry;
				continue;
			}
		}
		entry = unsigned( firstCorner.size() );
		vertexOfCorner[c] = entry;
		firstCorner.push_back( unsigned( c ) );
	}
}

Imath::Box3f pointsBound( const std::vector<Imath::V3f> &points )
{
	return tbb::parallel_reduce(
		tbb::blocked_range<size_t>( 0, points.size(), size_t( 1 ) << 16 ), Imath::Box3f(),
		[&]( const tbb::blocked_range<size_t> &range, Imath::Box3f bound )
		{
			for( size_t i = range.begin(); i != range.end(); ++i )
			{
				bound.extendBy( points[i] );
			}
			return bound;
		},
		[]( Imath::Box3f a, const Imath::Box3f &b )
		{
			a.extendBy( b );
			return a;
		}
	);
}

/// The corners grouped into vertices: every corner of a vertex holds the same bytes in every
/// attribute taken in so far.
struct DistinctVertices
{

	/// The vertex of every corner drawn, or null until a first attribute was taken in or the
	/// mesh's vertices were given.
	Vorcel::UIntVectorDataPtr vertexOfCorner;
	/// The first corner of every vertex, unless some are still to be found.
	std::vector<unsigned> firstCorner;
	size_t unfoundFirstCorners = 0;

	/// Starts from the vertices of the mesh that the corners were spread from, `vertexIds` naming
	/// the vertex of every corner: the mesh's vertices become the distinct vertices, numbered
	/// as they are. Returns the number of vertices, or 0, leaving nothing started, for ids
	/// outside the vertices.
	size_t start( const std::vector<int> &vertexIds )
	{
		Vorcel::UIntVectorDataPtr vertices = new Vorcel::UIntVectorData;
		std::vector<unsigned> &vertex = vertices->writable();
		vertex.resize( vertexIds.size() );
		typedef std::pair<int, int> Range;
		const Range ids = tbb::parallel_reduce(
			tbb::blocked_range<size_t>( 0, vertexIds.size(), size_t( 1 ) << 16 ), Range( std::numeric_limits<int>::max(), -1 ),
			[&]( const tbb::blocked_range<size_t> &range, Range r )
			{
				for( size_t c = range.begin(); c != range.end(); ++c )
				{
					const int id = vertexIds[c];
					vertex[c] = unsigned( id );
					r.first = std::min( r.first, id );
					r.second = std::max( r.second, id );
				}
				return r;
			},
			[]( const Range &a, const Range &b ) { return Range( std::min( a.first, b.first ), std::max( a.second, b.second ) ); }
		);
		if( ids.first < 0 || ids.second < 0 || size_t( ids.second ) >= std::numeric_limits<unsigned>::max() )
		{
			return 0;
		}
		vertexOfCorner = vertices;
		firstCorner.clear();
		// Found only when an attribute that the mesh's vertices do not hold needs them.
		unfoundFirstCorners = size_t( ids.second ) + 1;
		return unfoundFirstCorners;
	}

	size_t numVertices() const
	{
		return unfoundFirstCorners ? unfoundFirstCorners : firstCorner.size();
	}

	/// The first corner of every vertex. A vertex of the mesh that no corner names takes corner 0,
	/// whose values no draw reads.
	const std::vector<unsigned> &firstCorners()
	{
		if( unfoundFirstCorners )
		{
			firstCorner.assign( unfoundFirstCorners, 0 );
			const std::vector<unsigned> &vertex = vertexOfCorner->readable();
			for( size_t c = vertex.size(); c-- > 0; )
			{
				firstCorner[vertex[c]] = unsigned( c );
			}
			unfoundFirstCorners = 0;
		}
		return firstCorner;
	}

	/// Splits the vertices by the values of one more attribute over the first `corners` corners.
	/// Returns false when no vertex was split; else true, with the vertex that each new vertex
	/// came from in `origins`.
	bool refine( const CornerValues &values, size_t corners, std::vector<unsigned> &origins )
	{
		if( vertexOfCorner && vertexOfCorner->readable().size() == corners )
		{
			return split( values, origins );
		}
		return merge( values, corners, origins );
	}

	/// Most attributes after the first agree with the vertices found so far (normals and
	/// colours of shared positions), or nearly: only the corners that differ from their
	/// vertex's first corner need new vertices, made after the others.
	bool split( const CornerValues &values, std::vector<unsigned> &origins )
	{
		firstCorners();
		// The array is ours alone: the conversion cache keeps the buffers made from it, not
		// the array itself.
		std::vector<unsigned> &vertex = vertexOfCorner->writable();
		const size_t corners = vertex.size();
		std::vector<std::vector<unsigned>> differing( numCornerRuns( corners ) );
		withValueBytes( values.size, [&]( const auto &bytes ) {
			forEachCornerRun( corners, [&]( size_t run, size_t begin, size_t end ) {
				for( size_t c = begin; c < end; ++c )
				{
					if( !bytes.equal( values[c], values[firstCorner[vertex[c]]] ) )
					{
						differing[run].push_back( unsigned( c ) );
					}
				}
			} );
		} );
		if( std::all_of( differing.begin(), differing.end(), []( const std::vector<unsigned> &d ) { return d.empty(); } ) )
		{
			return false;
		}

		origins.resize( firstCorner.size() );
		for( size_t v = 0; v < origins.size(); ++v )
		{
			origins[v] = unsigned( v );
		}
		std::vector<unsigned> table( size_t( 1 ) << g_tableBits, g_none );
		const uint64_t mask = table.size() - 1;
		withValueBytes( values.size, [&]( const auto &bytes ) {
			for( const std::vector<unsigned> &run : differing )
			{
				for( unsigned c : run )
				{
					const unsigned from = vertex[c];
					unsigned &entry = table[bytes.hash( values[c], from ) & mask];
					if( entry == g_none || origins[entry] != from || !bytes.equal( values[firstCorner[entry]], values[c] ) )
					{
						entry = unsigned( firstCorner.size() );
						firstCorner.push_back( c );
						origins.push_back( from );
					}
					vertex[c] = entry;
				}
			}
		} );
		return true;
	}

	/// Merges the corners afresh, run by run, into vertices of equal values that came from one
	/// vertex: for the first attribute, and when fewer corners are drawn than before.
	bool merge( const CornerValues &values, size_t corners, std::vector<unsigned> &origins )
	{
		const unsigned *oldVertex = vertexOfCorner ? vertexOfCorner->readable().data() : nullptr;

		Vorcel::UIntVectorDataPtr newVertexOfCorner = new Vorcel::UIntVectorData;
		std::vector<unsigned> &newVertex = newVertexOfCorner->writable();
		newVertex.resize( corners );
		const size_t numRuns = numCornerRuns( corners );
		std::vector<std::vector<unsigned>> runFirstCorners( numRuns );

		tbb::parallel_for(
			tbb::blocked_range<size_t>( 0, numRuns, 1 ),
			[&]( const tbb::blocked_range<size_t> &runs )
			{
				std::vector<unsigned> table( size_t( 1 ) << g_tableBits );
				for( size_t run = runs.begin(); run != runs.end(); ++run )
				{
					const size_t begin = run * g_runCorners;
					const size_t end = std::min( corners, begin + g_runCorners );
					withValueBytes( values.size, [&]( const auto &bytes ) {
						mergeRun( bytes, values, oldVertex, begin, end, table, newVertex.data(), runFirstCorners[run] );
					} );
				}
			}
		);

		std::vector<unsigned> offsets( numRuns );
		std::vector<unsigned> newFirstCorner;
		for( size_t run = 0; run < numRuns; ++run )
		{
			offsets[run] = unsigned( newFirstCorner.size() );
			newFirstCorner.insert( newFirstCorner.end(), runFirstCorners[run].begin(), runFirstCorners[run].end() );
		}
		forEachCornerRun( corners, [&]( size_t run, size_t begin, size_t end ) {
			for( size_t c = begin; c < end; ++c )
			{
				newVertex[c] += offsets[run];
			}
		} );

		origins.assign( newFirstCorner.size(), 0 );
		if( oldVertex )
		{
			for( size_t v = 0; v < origins.size(); ++v )
			{
				origins[v] = oldVertex[newFirstCorner[v]];
			}
		}
		vertexOfCorner = newVertexOfCorner;
		firstCorner.swap( newFirstCorner );
		unfoundFirstCorners = 0;
		return true;
	}

};

} // namespace

//////////////////////////////////////////////////////////////////////////
// MemberData
//////////////////////////////////////////////////////////////////////////

struct MeshPrimitive::MemberData : public Vorcel::RefCounted
{

	struct IndexBuffer
	{
		ConstBufferPtr buffer;
	};

	MemberData( unsigned int numTriangles )
		:	numTriangles( numTriangles ), coveredTriangles( numTriangles ), indexable( numTriangles >= g_minimumIndexedTriangles ),
			drawing( false ), keepGivenData( false ), drawIndex( nullptr )
	{
	}

	// What every draw reads comes first, to share a cache line: a world of many small meshes
	// reaches each of them once.
	const unsigned int numTriangles;
	// Only ever lowered: a set-up keeps the attribute it was made with, so a longer attribute
	// given later may not have reached every set-up that draws.
	size_t coveredTriangles;
	Imath::Box3f bound;
	bool indexable;
	// Set while the passes run, so that hosts that ask for a set-up themselves, or add the
	// variables to a set-up of their own, still get the corners that `renderInstances` draws.
	bool drawing;
	bool keepGivenData;
	// The indices of the set-up that the passes asked for last, which is the one bound.
	const IndexBuffer *drawIndex;

	// What the passes draw: the vertex attributes over the distinct vertices, under their names,
	// and copies of the uniform attributes, as the base holds both for the corners.
	DistinctVertices distinct;
	std::map<std::string, Vorcel::ConstDataPtr> vertexAttributes;
	std::map<std::string, Vorcel::ConstDataPtr> uniformAttributes;
	// For the vertices of the moment; a change of the vertices makes a new one, while the set-ups
	// made before keep theirs.
	std::shared_ptr<const IndexBuffer> indexBuffer;
	// While the distinct vertices are the vertices of the mesh the converter promoted: the values
	// at those vertices of each variable its promotion spread from them, which are the values
	// over the distinct vertices as they stand.
	std::map<std::string, Vorcel::ConstDataPtr> meshVertexValues;

	/// How the passes draw with one shader: through the indices with a set-up over the distinct
	/// vertices, or, without indices, with the base's set-up over the corners.
	struct Drawing
	{
		Shader::ConstPtr shader;
		Shader::SetupPtr setup;
		std::shared_ptr<const IndexBuffer> indices;
	};
	std::vector<Drawing> drawings;

	/// Marks the passes of one render, however they are left.
	class ScopedDrawing : boost::noncopyable
	{

		public :

			ScopedDrawing( MemberData &data )
				:	m_data( data ), m_drawing( data.drawing ), m_drawIndex( data.drawIndex )
			{
				m_data.drawing = true;
				m_data.drawIndex = nullptr;
			}

			~ScopedDrawing()
			{
				m_data.drawing = m_drawing;
				m_data.drawIndex = m_drawIndex;
			}

		private :

			MemberData &m_data;
			const bool m_drawing;
			const IndexBuffer *m_drawIndex;

	};

	/// Takes in the values of a face-varying attribute that the base now holds for the corners.
	void takeVertexAttribute( const std::string &name, const Vorcel::Data *data )
	{
		if( !indexable )
		{
			return;
		}
		ArrayLayout layout;
		Vorcel::DespatchTypedDataIgnoreError ignore;
		const CornerValues values = glType( data ) ?
			Vorcel::despatchTypedData<ArrayLayout, IsNumericArray>( const_cast<Vorcel::Data *>( data ), layout, ignore ) :
			CornerValues()
		;
		if( !values.size )
		{
			// Data a buffer cannot hold goes to a set-up as it is, for the set-up to refuse with
			// its own message: the corners are drawn as they are.
			dropIndices();
			return;
		}

		const size_t corners = 3 * coveredTriangles;
		auto given = meshVertexValues.find( name );
		if( given != meshVertexValues.end() )
		{
			const Vorcel::ConstDataPtr vertexValues = given->second;
			meshVertexValues.erase( given );
			if( corners == distinct.vertexOfCorner->readable().size() && vertexValues->typeId() == data->typeId() )
			{
				vertexAttributes[name] = vertexValues;
				return;
			}
		}

		std::vector<unsigned> origins;
		if( distinct.refine( values, corners, origins ) )
		{
			meshVertexValues.clear();
			for( auto &attribute : vertexAttributes )
			{
				attribute.second = gather( attribute.second.get(), origins );
			}
			indexBuffer.reset();
		}
		vertexAttributes[name] = gather( data, distinct.firstCorners() );
	}

	void takeUniformAttribute( const std::string &name, const Vorcel::ConstDataPtr &data )
	{
		if( indexable )
		{
			uniformAttributes[name] = data;
		}
	}

	void dropIndices()
	{
		indexable = false;
		distinct = DistinctVertices();
		meshVertexValues.clear();
		vertexAttributes.clear();
		uniformAttributes.clear();
		indexBuffer.reset();
	}

	/// Whether new set-ups draw through indices: a saving of a quarter of the vertices at least.
	bool drawsIndexed() const
	{
		return indexable && distinct.vertexOfCorner && !distinct.vertexOfCorner->readable().empty() &&
			4 * distinct.numVertices() <= 3 * distinct.vertexOfCorner->readable().size();
	}

	std::shared_ptr<const IndexBuffer> indices()
	{
		if( !indexBuffer )
		{
			Vorcel::RunTimeTypedPtr converted = CachedConverter::defaultCachedConverter()->convert( distinct.vertexOfCorner.get() );
			indexBuffer = std::make_shared<IndexBuffer>( IndexBuffer{ Vorcel::runTimeCast<const Buffer>( Vorcel::ConstRunTimeTypedPtr( converted ) ) } );
		}
		return indexBuffer;
	}

	Shader::SetupPtr distinctVertexSetup( const Shader *shader ) const
	{
		Shader::SetupPtr setup = new Shader::Setup( Shader::ConstPtr( shader ) );
		for( const auto &attribute : vertexAttributes )
		{
			const std::string name = "vertex" + attribute.first;
			setup->addVertexAttribute( name, attribute.second, 0 );
			setup->addUniformParameter( name + "Active", new Vorcel::BoolData( true ) );
		}
		for( const auto &attribute : uniformAttributes )
		{
			setup->addUniformParameter( attribute.first, attribute.second );
		}
		return setup;
	}

};

namespace
{

/// Shaders that number the vertices they are given must be given the corners.
bool readsVertexId( const Shader *shader )
{
	return shader->vertexSource().find( "gl_VertexID" ) != std::string::npos;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// MeshPrimitive
//////////////////////////////////////////////////////////////////////////

MeshPrimitive::MeshPrimitive( unsigned int numTriangles )
	:	m_memberData( new MemberData( numTriangles ) )
{
	updateDrawn();
}

void MeshPrimitive::updateDrawn()
{
	m_coveredTriangles = m_memberData->coveredTriangles;
	m_indexable = m_memberData->indexable;
}

MeshPrimitive::~MeshPrimitive()
{
}

Imath::Box3f MeshPrimitive::bound() const
{
	return m_memberData->bound;
}

void MeshPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	struct ScopedUpdate
	{
		~ScopedUpdate()
		{
			primitive->updateDrawn();
		}
		MeshPrimitive *primitive;
	} update{ this };

	MemberData &d = *m_memberData;
	if( name == "P" )
	{
		d.bound.makeEmpty();
		if( primVar.data && primVar.data->isInstanceOf( Vorcel::V3fVectorData::staticTypeId() ) )
		{
			d.bound = pointsBound( static_cast<const Vorcel::V3fVectorData *>( primVar.data.get() )->readable() );
		}
	}

	switch( primVar.interpolation )
	{
		case VorcelScene::PrimitiveVariable::FaceVarying :
		{
			// An expanded copy is ours already, and so is data that the converter gives up: only
			// data someone else may still change is copied.
			Vorcel::ConstDataPtr data;
			bool own = true;
			if( primVar.indices )
			{
				data = primVar.expandedData();
			}
			else
			{
				own = d.keepGivenData && primVar.data && primVar.data->refCount() == 1;
				data = primVar.data;
			}
			if( own && data )
			{
				adoptVertexAttribute( name, data );
			}
			else
			{
				addVertexAttribute( name, data );
			}
			d.coveredTriangles = std::min( d.coveredTriangles, coveredTriangles( data.get() ) );
			d.takeVertexAttribute( name, data.get() );
			break;
		}
		case VorcelScene::PrimitiveVariable::Constant :
		{
			// The expanded data is a copy of our own, which the distinct vertices' set-ups can share.
			Vorcel::ConstDataPtr data = primVar.expandedData();
			addUniformAttribute( name, data );
			d.takeUniformAttribute( name, data );
			break;
		}
		case VorcelScene::PrimitiveVariable::Vertex :
		case VorcelScene::PrimitiveVariable::Varying :
			// A plain string, not an exception object: callers catch it as such.
			throw std::string( "VorcelGL::MeshPrimitive : Invalid interpolation for \"" + name + "\". Must be FaceVarying or Constant." );
		default :
			break;
	}
}

void MeshPrimitive::keepGivenData( bool keep )
{
	m_memberData->keepGivenData = keep;
	if( !keep )
	{
		m_memberData->meshVertexValues.clear();
	}
}

void MeshPrimitive::startFromMeshVertices( const std::vector<int> &vertexIds, const std::map<std::string, Vorcel::ConstDataPtr> &vertexValues )
{
	MemberData &d = *m_memberData;
	if( !d.indexable || d.distinct.vertexOfCorner || vertexIds.size() != 3 * size_t( d.numTriangles ) )
	{
		return;
	}
	const size_t numVertices = d.distinct.start( vertexIds );
	if( !numVertices )
	{
		return;
	}
	for( const auto &values : vertexValues )
	{
		// Values a draw would read past the end of go the long way, which finds them short.
		const size_t count = Detail::vertexValueCount( values.second.get() );
		if( count >= numVertices && count != std::numeric_limits<size_t>::max() )
		{
			d.meshVertexValues.insert( values );
		}
	}
}

void MeshPrimitive::render( State *currentState ) const
{
	// The mesh's own fields lie past the base's, on a line of their own: asked for before the
	// base's first line is waited for, and the set-up before the first read of the mesh's fields,
	// so that the three fetches overlap.
	__builtin_prefetch( &m_indexable );
	prefetchFirstSetup();
	if( !m_indexable )
	{
		// Drawn by corners in any case: nothing of the passes needs marking.
		Primitive::render( currentState );
		return;
	}
	MemberData::ScopedDrawing drawing( *m_memberData );
	Primitive::render( currentState );
}

const Shader::Setup *MeshPrimitive::shaderSetup( const Shader *shader, State *state ) const
{
	if( !m_indexable )
	{
		return Primitive::shaderSetup( shader, state );
	}
	MemberData &d = *m_memberData;
	if( !d.drawing )
	{
		return Primitive::shaderSetup( shader, state );
	}

	for( const MemberData::Drawing &drawing : d.drawings )
	{
		if( drawing.shader == shader )
		{
			d.drawIndex = drawing.indices.get();
			return drawing.setup ? drawing.setup.get() : Primitive::shaderSetup( shader, state );
		}
	}

	MemberData::Drawing drawing{ Shader::ConstPtr( shader ), nullptr, nullptr };
	if( d.drawsIndexed() && !readsVertexId( shader ) )
	{
		drawing.indices = d.indices();
		drawing.setup = d.distinctVertexSetup( shader );
	}
	const Shader::Setup *result = drawing.setup ? drawing.setup.get() : Primitive::shaderSetup( shader, state );
	d.drawings.push_back( drawing );
	d.drawIndex = drawing.indices.get();
	return result;
}

void MeshPrimitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	if( !m_indexable )
	{
		Primitive::render( currentState, style );
		return;
	}
	const MemberData &d = *m_memberData;
	if( !d.drawing || !d.drawIndex || !d.drawIndex->buffer )
	{
		Primitive::render( currentState, style );
		return;
	}
	Buffer::ScopedBinding binding( *d.drawIndex->buffer, GL_ELEMENT_ARRAY_BUFFER );
	glDrawElements( GL_TRIANGLES, GLsizei( 3 * d.coveredTriangles ), GL_UNSIGNED_INT, nullptr );
}

void MeshPrimitive::renderInstances( size_t numInstances ) const
{
	glDrawArraysInstancedARB( GL_TRIANGLES, 0, GLsizei( 3 * m_coveredTriangles ), GLsizei( numInstances ) );
}
