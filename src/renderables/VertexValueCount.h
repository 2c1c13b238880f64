#ifndef VORCELGL_VERTEXVALUECOUNT_H
#define VORCELGL_VERTEXVALUECOUNT_H

#include "VorcelGL/NumericTraits.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include <limits>

namespace VorcelGL
{

namespace Detail
{

// A vector's length, 1 for a single value.
struct VertexValueCount
{
	typedef size_t ReturnType;

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		if constexpr( Vorcel::TypeTraits::IsVectorTypedData<T>::value )
		{
			return data->readable().size();
		}
		else
		{
			return 1;
		}
	}
};

/// The number of values a set-up would hand to GL from the data as a vertex attribute: a vector's
/// length, 1 for a single number. Data that never reaches a buffer (the set-up refuses it) can
/// be read past by no draw, and counts as holding any number.
inline size_t vertexValueCount( const Vorcel::Data *data )
{
	if( !glType( data ) )
	{
		return std::numeric_limits<size_t>::max();
	}
	VertexValueCount functor;
	return Vorcel::despatchTypedData<VertexValueCount, Vorcel::TypeTraits::IsNumericBasedTypedData>( const_cast<Vorcel::Data *>( data ), functor );
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_VERTEXVALUECOUNT_H
