/*
 * Finds the GL type enum for a data object by despatching on its class and asking NumericTraits
 * about its base type.
 */
#include "VorcelGL/NumericTraits.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/TypeTraits.h"

namespace VorcelGL
{

namespace Detail
{

struct GLType
{
	typedef GLenum ReturnType;

	template<typename T>
	ReturnType operator()( typename T::Ptr data )
	{
		// Only the type T matters; the contents of the data are not read.
		return NumericTraits<typename T::BaseType>::glType();
	}
};

} // namespace Detail

} // namespace VorcelGL

GLenum VorcelGL::glType( const Vorcel::Data *data )
{
	Detail::GLType functor;
	Vorcel::DespatchTypedDataIgnoreError handler;
	return Vorcel::despatchTypedData<Detail::GLType, Vorcel::TypeTraits::IsNumericBasedTypedData>(
		const_cast<Vorcel::Data *>( data ), functor, handler
	);
}
