/*
 * Helpers that work on array data whose element type is known at run time, and on primitive
 * variables built from it. `dispatchVectorData()` finds the concrete type and passes it to a
 * generic lambda, which measures or gathers the array. `variableProblem()` checks that a variable
 * fits a given element count, and `remapVariable()` reorders its elements. Gathering does no range
 * checks, so indices and maps must be checked beforehand.
 */
#include "VectorDataAlgo.h"

#include "boost/format.hpp"

using namespace Vorcel;

namespace VorcelScene
{

namespace Detail
{

namespace
{

/// The position of the first index outside [0, size), or -1 when there is none.
long firstIndexOutside( const std::vector<int> &indices, size_t size )
{
	for( size_t i = 0; i < indices.size(); ++i )
	{
		if( indices[i] < 0 || size_t( indices[i] ) >= size )
		{
			return long( i );
		}
	}
	return -1;
}

} // namespace

// `size` is left untouched when the result is false.
bool vectorDataSize( const Data *data, size_t &size )
{
	return dispatchVectorData( data, [&size]( const auto *typed ) { size = typed->readable().size(); } );
}

DataPtr gatherData( const Data *source, const int *map, size_t count )
{
	// Stays null when the source is not an array, as the lambda is then not called.
	DataPtr result;
	dispatchVectorData( source, [&]( const auto *typed ) { result = gatherTyped( typed, map, count ); } );
	return result;
}

std::string variableProblem( const std::string &name, const PrimitiveVariable &variable, size_t size )
{
	// A non-array leaves this at 0, but each such case returns before the index check at the end.
	size_t dataSize = 0;
	const bool isVector = vectorDataSize( variable.data.get(), dataSize );

	if( variable.interpolation == PrimitiveVariable::Constant )
	{
		// A constant may hold anything, arrays included; only an index must make sense.
		if( !variable.indices )
		{
			return "";
		}
		if( !isVector )
		{
			return boost::str( boost::format( "Primitive variable \"%s\" is indexed, but its data (%s) is not an array." ) % name % variable.data->typeName() );
		}
		// An indexed Constant picks one value out of the array, so it goes on to the range check
		// below with its single index.
		if( variable.indices->readable().size() != 1 )
		{
			return boost::str( boost::format( "Primitive variable \"%s\" has %d indices, but Constant needs 1." ) % name % variable.indices->readable().size() );
		}
	}
	else if( variable.interpolation < PrimitiveVariable::Uniform || variable.interpolation > PrimitiveVariable::FaceVarying )
	{
		// The range test relies on the enum keeping the non-constant interpolations between
		// Uniform and FaceVarying.
		return boost::str( boost::format( "Primitive variable \"%s\" has an invalid interpolation." ) % name );
	}
	else if( !isVector )
	{
		return boost::str(
			boost::format( "Primitive variable \"%s\" holds %s, which is not an array, but %s needs %d values." )
				% name % variable.data->typeName() % interpolationName( variable.interpolation ) % size
		);
	}
	else if( !variable.indices )
	{
		if( dataSize != size )
		{
			return boost::str(
				boost::format( "Primitive variable \"%s\" has %d values, but %s needs %d." )
					% name % dataSize % interpolationName( variable.interpolation ) % size
			);
		}
		return "";
	}
	else if( variable.indices->readable().size() != size )
	{
		return boost::str(
			boost::format( "Primitive variable \"%s\" has %d indices, but %s needs %d." )
				% name % variable.indices->readable().size() % interpolationName( variable.interpolation ) % size
		);
	}

	// Reached with array data and the right number of indices. The data's own length is free: 2
	// values with indices {0, 1, 1, 0} fit a size of 4, while an index of 2 there is reported with
	// its position.
	const std::vector<int> &indices = variable.indices->readable();
	const long outside = firstIndexOutside( indices, dataSize );
	if( outside >= 0 )
	{
		return boost::str(
			boost::format( "Primitive variable \"%s\" has index %d at position %d, outside its %d values." )
				% name % indices[outside] % outside % dataSize
		);
	}
	return "";
}

PrimitiveVariable remapVariable( const PrimitiveVariable &variable, PrimitiveVariable::Interpolation interpolation, const std::vector<int> &map, bool copyIndexedData )
{
	if( variable.indices )
	{
		// Moving the indices is enough: data {10, 20} with indices {1, 0} and map {0, 0, 1} gives
		// indices {1, 1, 0}, which read as 20, 20, 10. When the data is shared, writing to it
		// through either variable affects both.
		return PrimitiveVariable(
			interpolation,
			copyIndexedData ? boost::static_pointer_cast<Data>( variable.data->copy() ) : variable.data,
			gatherTyped( variable.indices.get(), map.data(), map.size() )
		);
	}
	// Here the map picks values directly: data {10, 20} with map {0, 0, 1} becomes {10, 10, 20}.
	// Data that is not an array yields a variable with null data.
	return PrimitiveVariable( interpolation, gatherData( variable.data.get(), map.data(), map.size() ) );
}

} // namespace Detail

} // namespace VorcelScene
