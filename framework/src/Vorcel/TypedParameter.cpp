/*
 * Implements parameters whose value is a TypedData of one C++ type. The constructor and
 * setTypedValue() wrap plain values in data objects for Parameter to hold, and getTypedValue()
 * unwraps them. valueValid() checks the type, then any numeric limits, and leaves the rest to the
 * base class.
 */
#include "Vorcel/TypedParameter.h"

#include "Vorcel/Exception.h"

#include <limits>
#include <sstream>

using namespace Vorcel;

namespace
{

template<class T>
std::string numberText( const T &value )
{
	std::ostringstream s;
	s << value;
	return s.str();
}

template<class T>
Parameter::PresetsContainer objectPresets( const typename TypedParameter<T>::TypedPresetsContainer &presets )
{
	Parameter::PresetsContainer result;
	for( const auto &preset : presets )
	{
		result.emplace_back( preset.first, new typename TypedParameter<T>::DataType( preset.second ) );
	}
	return result;
}

} // namespace

template<class T>
TypedParameter<T>::TypedParameter( const std::string &name, const std::string &description, const T &defaultValue, const TypedPresetsContainer &presets, bool presetsOnly )
	:	Parameter( name, description, new DataType( defaultValue ), objectPresets<T>( presets ), presetsOnly )
{
	if constexpr( isNumeric )
	{
		// Starts with the type's full range, so no finite value is refused until the limits are
		// narrowed. lowest() is needed because min() is the smallest positive normal value for
		// floating-point types.
		m_limits.min = std::numeric_limits<T>::lowest();
		m_limits.max = std::numeric_limits<T>::max();
	}
}

template<class T>
TypedParameter<T>::~TypedParameter()
{
}

template<class T>
const T &TypedParameter<T>::getTypedValue() const
{
	const ConstObjectPtr value = getValue();
	const TypedData<T> *data = runTimeCast<const TypedData<T>>( value.get() );
	// The cast fails for a null value or one of another type. valueValid() is called here only for
	// the text of its reason, which goes into the exception.
	if( !data )
	{
		std::string reason;
		valueValid( value.get(), &reason );
		throw Exception( invalidValueMessage( reason ) );
	}
	return data->readable();
}

template<class T>
void TypedParameter<T>::setTypedValue( const T &value )
{
	setValue( new DataType( value ) );
}

template<class T>
bool TypedParameter<T>::valueValid( const Object *value, std::string *reason ) const
{
	if( !value )
	{
		// Whether null is acceptable is for the base class to say; there is no type or number to
		// check.
		return Parameter::valueValid( value, reason );
	}

	const TypedData<T> *data = runTimeCast<const TypedData<T>>( value );
	if( !data )
	{
		if( reason )
		{
			*reason = std::string( "Value is of type " ) + value->typeName() + ", not " + DataType::staticTypeName() + ".";
		}
		return false;
	}

	if constexpr( isNumeric )
	{
		const T &v = data->readable();
		// Both limits are inclusive: with 0 and 10, the values 0 and 10 pass and 11 is refused.
		if( v < m_limits.min )
		{
			if( reason )
			{
				*reason = "Value " + numberText( v ) + " is less than the minimum " + numberText( m_limits.min ) + ".";
			}
			return false;
		}
		if( v > m_limits.max )
		{
			if( reason )
			{
				*reason = "Value " + numberText( v ) + " is greater than the maximum " + numberText( m_limits.max ) + ".";
			}
			return false;
		}
	}

	return Parameter::valueValid( value, reason );
}

namespace Vorcel
{

// The member templates are defined in this source file, so a value type missing from the list has
// no definitions for other code to link against.
#define VORCEL_TYPEDPARAMETER_DEFINE( NAME, VALUETYPE, DATATYPE ) \
	VORCEL_DEFINE_TEMPLATE_RUNTIMETYPED( TypedParameter<VALUETYPE> ) \
	template class TypedParameter<VALUETYPE>;

VORCEL_FOR_EACH_TYPEDPARAMETER( VORCEL_TYPEDPARAMETER_DEFINE )

} // namespace Vorcel
