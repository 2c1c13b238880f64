#include "Vorcel/TypedData.h"

namespace Vorcel
{

// The registration first: an explicit specialisation must come before the
// instantiation that would otherwise need it.
#define VORCEL_TYPEDDATA_DEFINE( NAME, VALUETYPE, TEMPLATE ) \
	template<> const RunTimeTyped::TypeDescription<TypedData<VALUETYPE>> TypedData<VALUETYPE>::g_typeDescription{}; \
	template class TEMPLATE<VALUETYPE>;

VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_DEFINE )

#undef VORCEL_TYPEDDATA_DEFINE

#define VORCEL_TYPEDDATA_COUNT( NAME, VALUETYPE, TEMPLATE ) + 1
static_assert( 0 VORCEL_FOR_EACH_TYPEDDATA( VORCEL_TYPEDDATA_COUNT ) == 70, "the typed-data list has 70 classes" );
#undef VORCEL_TYPEDDATA_COUNT

} // namespace Vorcel
