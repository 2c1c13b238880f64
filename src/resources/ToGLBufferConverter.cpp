#include "VorcelGL/ToGLBufferConverter.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypeTraits.h"

#include <type_traits>

using namespace VorcelGL;

namespace
{

// The size of the data's base elements in bytes; data that is not made of numbers has none.
struct Bytes
{
	template<typename T>
	std::enable_if_t<Vorcel::TypeTraits::IsNumericBasedTypedData<T>::value, size_t> operator()( const T *data ) const
	{
		return data->baseSize() * sizeof( typename T::BaseType );
	}

	size_t operator()( const Vorcel::Data *data ) const
	{
		throw Vorcel::InvalidArgumentException( "Expected numeric data" );
	}
};

} // namespace

VORCEL_DEFINE_RUNTIMETYPED( ToGLBufferConverter )

ToGLConverter::ConverterDescription<ToGLBufferConverter> ToGLBufferConverter::g_description;

ToGLBufferConverter::ToGLBufferConverter( Vorcel::ConstDataPtr toConvert )
	:	ToGLConverter( "Converts Vorcel::Data objects to VorcelGL::Buffer objects.", Vorcel::DataTypeId )
{
	srcParameter()->setValue( boost::const_pointer_cast<Vorcel::Data>( toConvert ) );
}

ToGLBufferConverter::~ToGLBufferConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLBufferConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	const Vorcel::Data *data = Vorcel::runTimeCast<const Vorcel::Data>( src.get() );
	if( !data )
	{
		throw Vorcel::InvalidArgumentException( "Expected numeric data" );
	}

	// Counted first: the address of data that is not numeric fails with a message of its own.
	const size_t bytes = Vorcel::dispatch( data, Bytes() );
	const void *address = Vorcel::address( data );
	return new Buffer( address, bytes, GL_ARRAY_BUFFER, GL_STATIC_DRAW );
}
