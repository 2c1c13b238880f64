#ifndef VORCELSCENE_VECTORDATAALGO_H
#define VORCELSCENE_VECTORDATAALGO_H

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include "tbb/blocked_range.h"
#include "tbb/parallel_for.h"

#include <string>
#include <type_traits>
#include <vector>

namespace VorcelScene
{

namespace Detail
{

/// Calls `f( typed )` with `data` cast to its own class when it is vector typed data
/// of any kind; returns false, without calling `f`, for anything else.
template<class F>
bool dispatchVectorData( const Vorcel::Data *data, F &&f )
{
	if( !data )
	{
		return false;
	}
	const Vorcel::TypeId typeId = data->typeId();
#define VORCELSCENE_DISPATCH_VECTOR( NAME, VALUETYPE, TEMPLATE ) \
	if constexpr( Vorcel::TypeTraits::IsVectorTypedData<Vorcel::NAME>::value ) \
	{ \
		if( typeId == Vorcel::NAME::staticTypeId() ) \
		{ \
			f( static_cast<const Vorcel::NAME *>( data ) ); \
			return true; \
		} \
	}
	VORCEL_FOR_EACH_TYPEDDATA( VORCELSCENE_DISPATCH_VECTOR )
#undef VORCELSCENE_DISPATCH_VECTOR
	return false;
}

/// The number of elements of vector typed data; false for other data.
bool vectorDataSize( const Vorcel::Data *data, size_t &size );

/// New data of the same kind (and interpretation) as `source`, a vector typed data,
/// with `result[i] = source[map[i]]` for every i below `count`. The map must lie
/// inside the source; that is the caller's check.
template<class T>
boost::intrusive_ptr<T> gatherTyped( const T *source, const int *map, size_t count )
{
	typedef typename T::ValueType Vector;
	boost::intrusive_ptr<T> result = new T;
	if constexpr( !std::is_same_v<T, Vorcel::TypedData<Vector>> )
	{
		result->setInterpretation( source->getInterpretation() );
	}
	const Vector &in = source->readable();
	Vector &out = result->writable();
	out.resize( count );
	if constexpr( std::is_same_v<Vector, std::vector<bool>> )
	{
		// Packed bits: neighbouring elements share a word, so this one stays serial.
		for( size_t i = 0; i < count; ++i )
		{
			out[i] = in[map[i]];
		}
	}
	else
	{
		tbb::parallel_for(
			tbb::blocked_range<size_t>( 0, count, 1 << 14 ),
			[&]( const tbb::blocked_range<size_t> &range )
			{
				for( size_t i = range.begin(); i != range.end(); ++i )
				{
					out[i] = in[map[i]];
				}
			}
		);
	}
	return result;
}

/// `gatherTyped()` for data of any vector kind; null for data that is not a vector.
Vorcel::DataPtr gatherData( const Vorcel::Data *source, const int *map, size_t count );

/// Why the variable does not fit a primitive that needs `size` values for its
/// interpolation, or "" when it fits. The variable must have data.
std::string variableProblem( const std::string &name, const PrimitiveVariable &variable, size_t size );

/// The variable with its values reordered so that element i is the old element
/// `map[i]`: an indexed variable has its indices reordered (its data copied, or shared
/// when `copyIndexedData` is false), any other its data. The interpolation becomes
/// `interpolation`. The map must lie inside the variable's elements (its indices
/// when it has them).
PrimitiveVariable remapVariable(
	const PrimitiveVariable &variable, PrimitiveVariable::Interpolation interpolation,
	const std::vector<int> &map, bool copyIndexedData
);

} // namespace Detail

} // namespace VorcelScene

#endif // VORCELSCENE_VECTORDATAALGO_H
