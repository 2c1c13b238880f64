/*
 * Routes buffered hashing through hash(), and finds the raw address of numeric data by dispatching
 * on its concrete type.
 */
#include "Vorcel/Data.h"

#include "Vorcel/DespatchTypedData.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Data )

Data::Data()
{
}

Data::~Data()
{
}

void Data::appendTo( HashBuffer &buffer ) const
{
	// The flush runs before hash(), which then writes to the flushed hash directly.
	hash( buffer.flush() );
}

namespace
{

struct Address
{
	template<class T>
	const void *operator()( const T *data ) const
	{
		// Decided at compile time, so types that are not numeric based never need a
		// baseReadable(); they throw when visited.
		if constexpr( TypeTraits::IsNumericBasedTypedData<T>::value )
		{
			return data->baseReadable();
		}
		else
		{
			throw InvalidArgumentException( "Expected numeric data" );
		}
	}
};

} // namespace

const void *Vorcel::address( const Data *data )
{
	return dispatch( data, Address() );
}

void *Vorcel::address( Data *data )
{
	return const_cast<void *>( dispatch( data, Address() ) );
}
