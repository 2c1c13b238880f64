/*
 * Implements a value with an interpolation, its data and optional indices into that data. Plain
 * copies share both objects, while the deep-copy constructor duplicates them. Comparison looks at
 * the stored form, and `expandedData()` resolves the indices into a flat array by checking them
 * and then handing them to `Detail::gatherData()`.
 */
#include "VorcelScene/PrimitiveVariable.h"

#include "VectorDataAlgo.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

using namespace Vorcel;

namespace VorcelScene
{

namespace
{

// Null stays null, so variables without indices can be copied the same way.
template<class T>
boost::intrusive_ptr<T> deepCopy( const boost::intrusive_ptr<T> &object )
{
	return object ? boost::static_pointer_cast<T>( object->copy() ) : nullptr;
}

// Two nulls are equal, a null and an object are not, and a shared object skips the content
// comparison.
template<class T>
bool equalContent( const T *a, const T *b )
{
	return a == b || ( a && b && a->isEqualTo( b ) );
}

} // namespace

PrimitiveVariable::PrimitiveVariable()
	:	interpolation( Invalid )
{
}

PrimitiveVariable::PrimitiveVariable( Interpolation interpolation, DataPtr data )
	:	interpolation( interpolation ), data( data )
{
}

PrimitiveVariable::PrimitiveVariable( Interpolation interpolation, DataPtr data, IntVectorDataPtr indices )
	:	interpolation( interpolation ), data( data ), indices( indices )
{
}

// The parameter hides the helper of the same name, hence the qualified calls.
PrimitiveVariable::PrimitiveVariable( const PrimitiveVariable &other, bool deepCopy )
	:	interpolation( other.interpolation ),
		data( deepCopy ? VorcelScene::deepCopy( other.data ) : other.data ),
		indices( deepCopy ? VorcelScene::deepCopy( other.indices ) : other.indices )
{
}

// Data {7} with indices {0, 0} differs from plain data {7, 7}, though both expand to the same
// values.
bool PrimitiveVariable::operator==( const PrimitiveVariable &other ) const
{
	return
		interpolation == other.interpolation &&
		equalContent<Object>( data.get(), other.data.get() ) &&
		equalContent<Object>( indices.get(), other.indices.get() )
	;
}

bool PrimitiveVariable::operator!=( const PrimitiveVariable &other ) const
{
	return !( *this == other );
}

DataPtr PrimitiveVariable::expandedData() const
{
	if( !data )
	{
		return nullptr;
	}
	// Without indices the data may be of any kind, and the caller still gets its own copy.
	if( !indices )
	{
		return boost::static_pointer_cast<Data>( data->copy() );
	}

	size_t size = 0;
	if( !Detail::vectorDataSize( data.get(), size ) )
	{
		throw Exception( boost::str( boost::format( "PrimitiveVariable::expandedData : Indexed data must be an array, not %s." ) % data->typeName() ) );
	}
	const std::vector<int> &ids = indices->readable();
	// `gatherData()` does no range checks, so each index is tested before it runs. Data {10, 20,
	// 30} with indices {2, 0, 2} expands to {30, 10, 30}; an index of 3 would throw.
	for( size_t i = 0; i < ids.size(); ++i )
	{
		if( ids[i] < 0 || size_t( ids[i] ) >= size )
		{
			throw Exception(
				boost::str( boost::format( "PrimitiveVariable::expandedData : Index %d at position %d is outside the %d values of the data." ) % ids[i] % i % size )
			);
		}
	}
	return Detail::gatherData( data.get(), ids.data(), ids.size() );
}

const char *interpolationName( PrimitiveVariable::Interpolation interpolation )
{
	switch( interpolation )
	{
		case PrimitiveVariable::Constant :
			return "Constant";
		case PrimitiveVariable::Uniform :
			return "Uniform";
		case PrimitiveVariable::Vertex :
			return "Vertex";
		case PrimitiveVariable::Varying :
			return "Varying";
		case PrimitiveVariable::FaceVarying :
			return "FaceVarying";
		// Also catches values outside the enum.
		default :
			return "Invalid";
	}
}

} // namespace VorcelScene
