#ifndef VORCEL_TYPETRAITS_H
#define VORCEL_TYPETRAITS_H

#include "Vorcel/TypedData.h"

#include <type_traits>

namespace Vorcel
{

namespace TypeTraits
{

namespace Detail
{

template<class T>
struct IsVector : std::false_type {};

template<class E>
struct IsVector<std::vector<E>> : std::true_type {};

template<class T, class = void>
struct ValueTypeOf
{
	static constexpr bool isTypedData = false;
	typedef void Type;
};

template<class T>
struct ValueTypeOf<T, std::void_t<typename T::ValueType>>
{
	static constexpr bool isTypedData = std::is_base_of_v<TypedData<typename T::ValueType>, T>;
	typedef typename T::ValueType Type;
};

template<class T>
struct IsNumericElement : std::bool_constant<
	std::is_same_v<typename Vorcel::Detail::BaseElement<T>::Type, T> && Vorcel::Detail::BaseElement<T>::numeric
> {};

template<class T, bool isTypedData = ValueTypeOf<T>::isTypedData>
struct Classify
{
	static constexpr bool numericBased = false;
	static constexpr bool numericVector = false;
	static constexpr bool vector = false;
};

template<class V>
struct ClassifyVector
{
	static constexpr bool numericVector = false;
};

template<class E>
struct ClassifyVector<std::vector<E>>
{
	static constexpr bool numericVector = IsNumericElement<E>::value;
};

template<class T>
struct Classify<T, true>
{
	typedef typename T::ValueType V;
	static constexpr bool numericBased = Vorcel::Detail::DataValue<V>::Base::numeric;
	static constexpr bool numericVector = ClassifyVector<V>::numericVector;
	static constexpr bool vector = IsVector<V>::value;
};

} // namespace Detail

// One parameter each, so that they fit a `template<typename> class` parameter.

/// Typed data whose elements are made of numbers: single values, vectors and
/// arrays of them (V3f vector data, M44f data); not strings, bools, splines or times.
template<class T>
struct IsNumericBasedTypedData : std::bool_constant<Detail::Classify<T>::numericBased> {};

/// Typed data holding a vector of plain numbers (float, int, half, ...).
template<class T>
struct IsNumericVectorTypedData : std::bool_constant<Detail::Classify<T>::numericVector> {};

/// Typed data holding a vector of anything.
template<class T>
struct IsVectorTypedData : std::bool_constant<Detail::Classify<T>::vector> {};

} // namespace TypeTraits

} // namespace Vorcel

#endif // VORCEL_TYPETRAITS_H
