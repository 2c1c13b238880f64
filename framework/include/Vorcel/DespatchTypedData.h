#ifndef VORCEL_DESPATCHTYPEDDATA_H
#define VORCEL_DESPATCHTYPEDDATA_H

#include "Vorcel/Exception.h"
#include "Vorcel/Export.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <utility>

namespace Vorcel
{

/// Gives the functor's default result (0, null, or nothing) for data that fails the trait.
struct VORCEL_API DespatchTypedDataIgnoreError
{
	template<class T, class F>
	typename F::ReturnType operator()( const T *data, const F &functor )
	{
		return typename F::ReturnType();
	}
};

namespace Detail
{

/// Throws for data that fails the trait.
struct VORCEL_API DespatchTypedDataExceptionError
{
	template<class T, class F>
	typename F::ReturnType operator()( const T *data, const F &functor )
	{
		throw InvalidArgumentException(
			boost::str( boost::format( "Unhandled data of type %s encountered by DespatchTypedData" ) % data->typeName() )
		);
	}
};

template<class T, class F, template<typename> class Trait, class ErrorHandler>
typename F::ReturnType despatchOne( Data *data, F &functor, ErrorHandler &handler )
{
	// `if constexpr`, so that the functor is never instantiated for a class the trait rejects.
	if constexpr( Trait<T>::value )
	{
		// Data held only by a raw pointer would be deleted when the counted pointer
		// below is dropped; the pin keeps such data alive for its owner.
		UncountedPin pin( data );
		return functor.template operator()<T>( boost::intrusive_ptr<T>( static_cast<T *>( data ) ) );
	}
	else
	{
		return handler.template operator()<T, F>( static_cast<const T *>( data ), functor );
	}
}

} // namespace Detail

/// Calls `functor.operator()<T>( T::Ptr )` for the concrete typed-data class T of the
/// data, chosen by its type id alone, if Trait<T> holds; otherwise returns
/// `handler.operator()<T, F>( const T *, functor )`. Data of a class outside the typed
/// data list (compound data, for one) throws InvalidArgumentException whatever the handler.
template<class F, template<typename> class Trait, class ErrorHandler>
typename F::ReturnType despatchTypedData( Data *data, F &functor, ErrorHandler &handler )
{
	if( !data )
	{
		throw InvalidArgumentException( "Data supplied is not of a known TypedData type." );
	}

	switch( int( data->typeId() ) )
	{
#define VORCEL_DESPATCH_CASE( NAME, VALUETYPE, TEMPLATE ) \
		case NAME ## TypeId : \
			return Detail::despatchOne<NAME, F, Trait, ErrorHandler>( data, functor, handler );
		VORCEL_FOR_EACH_TYPEDDATA( VORCEL_DESPATCH_CASE )
#undef VORCEL_DESPATCH_CASE
		default :
			throw InvalidArgumentException( "Data supplied is not of a known TypedData type." );
	}
}

template<class F, template<typename> class Trait, class ErrorHandler = Detail::DespatchTypedDataExceptionError>
typename F::ReturnType despatchTypedData( Data *data, F &functor )
{
	ErrorHandler handler;
	return despatchTypedData<F, Trait, ErrorHandler>( data, functor, handler );
}

/// Calls the functor with `const T *` for the concrete typed-data class T of the data,
/// chosen by its type id alone. The functor must take every class of the list: an
/// overload per class, or one taking `const Data *` for the classes it does not
/// handle. The result type is the functor's result for FloatVectorData.
template<class F>
auto dispatch( const Data *data, F &&functor ) -> decltype( functor( static_cast<const FloatVectorData *>( nullptr ) ) )
{
	if( !data )
	{
		throw InvalidArgumentException( "Data has unknown type '0' / '' " );
	}

	switch( int( data->typeId() ) )
	{
#define VORCEL_DISPATCH_CASE( NAME, VALUETYPE, TEMPLATE ) \
		case NAME ## TypeId : \
			return functor( static_cast<const NAME *>( data ) );
		VORCEL_FOR_EACH_TYPEDDATA( VORCEL_DISPATCH_CASE )
#undef VORCEL_DISPATCH_CASE
		default :
			throw InvalidArgumentException(
				boost::str( boost::format( "Data has unknown type '%1%' / '%2%' " ) % int( data->typeId() ) % data->typeName() )
			);
	}
}

} // namespace Vorcel

#endif // VORCEL_DESPATCHTYPEDDATA_H
