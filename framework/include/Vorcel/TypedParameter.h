#ifndef VORCEL_TYPEDPARAMETER_H
#define VORCEL_TYPEDPARAMETER_H

#include "Vorcel/Export.h"
#include "Vorcel/Parameter.h"
#include "Vorcel/TypedData.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Vorcel
{

/// Every typed parameter class: X( Name, value type, data class ). The type ids are
/// `<Name>TypeId`; instantiation and registration are made from this one list.
#define VORCEL_FOR_EACH_TYPEDPARAMETER( X ) \
	X( IntParameter, int, IntData ) \
	X( FloatParameter, float, FloatData ) \
	X( DoubleParameter, double, DoubleData ) \
	X( BoolParameter, bool, BoolData ) \
	X( StringParameter, std::string, StringData ) \
	X( V2iParameter, Imath::V2i, V2iData ) \
	X( V3iParameter, Imath::V3i, V3iData ) \
	X( V2fParameter, Imath::V2f, V2fData ) \
	X( V3fParameter, Imath::V3f, V3fData ) \
	X( Color3fParameter, Imath::Color3f, Color3fData ) \
	X( Color4fParameter, Imath::Color4f, Color4fData ) \
	X( M44fParameter, Imath::M44f, M44fData )

namespace Detail
{

/// The class of a value type; one specialisation per row of the list.
template<class T>
struct TypedParameterIdentity;

} // namespace Detail

/// A parameter whose value is typed data holding a T. The numeric kinds (int,
/// float, double) may also limit their values to a closed range.
template<class T>
class VORCEL_API TypedParameter : public Parameter
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( TypedParameter<T>, Detail::TypedParameterIdentity<T>::typeId, Detail::TypedParameterIdentity<T>::typeName(), Parameter )

		typedef T ValueType;
		/// The class of the values, such as IntData or V2iData.
		typedef typename Detail::TypedParameterIdentity<T>::DataType DataType;
		typedef std::pair<std::string, T> TypedPreset;
		typedef std::vector<TypedPreset> TypedPresetsContainer;

		static constexpr bool isNumeric = std::is_arithmetic_v<T> && !std::is_same_v<T, bool>;

		TypedParameter( const std::string &name, const std::string &description, const T &defaultValue,
			const TypedPresetsContainer &presets = TypedPresetsContainer(), bool presetsOnly = false );

		/// Numeric kinds only: values below `minValue` or above `maxValue` are invalid.
		template<class U = T, std::enable_if_t<TypedParameter<U>::isNumeric, int> = 0>
		TypedParameter( const std::string &name, const std::string &description, const T &defaultValue,
			const T &minValue, const T &maxValue,
			const TypedPresetsContainer &presets = TypedPresetsContainer(), bool presetsOnly = false )
			:	TypedParameter( name, description, defaultValue, presets, presetsOnly )
		{
			m_limits.min = minValue;
			m_limits.max = maxValue;
		}

		~TypedParameter() override;

		/// The lowest and the highest value of the type when no limit was given.
		template<class U = T, std::enable_if_t<TypedParameter<U>::isNumeric, int> = 0>
		const T &minValue() const
		{
			return m_limits.min;
		}

		template<class U = T, std::enable_if_t<TypedParameter<U>::isNumeric, int> = 0>
		const T &maxValue() const
		{
			return m_limits.max;
		}

		/// The value held by the current value. Throws Exception, as getValidatedValue
		/// does, when the current value is not of DataType; the limits and presets are
		/// not tested here.
		const T &getTypedValue() const;
		/// Sets the value to new data holding `value`.
		void setTypedValue( const T &value );

		/// Refuses values that are not of DataType and, for the numeric kinds, values
		/// out of range; then as Parameter does.
		bool valueValid( const Object *value, std::string *reason = nullptr ) const override;

	private :

		struct NoLimits {};
		struct Limits { T min; T max; };
		std::conditional_t<isNumeric, Limits, NoLimits> m_limits;

};

#define VORCEL_TYPEDPARAMETER_DECLARE( NAME, VALUETYPE, DATATYPE ) \
	namespace Detail \
	{ \
	template<> \
	struct TypedParameterIdentity<VALUETYPE> \
	{ \
		typedef DATATYPE DataType; \
		static constexpr Vorcel::TypeId typeId = NAME ## TypeId; \
		static const char *typeName() { return #NAME; } \
	}; \
	} \
	typedef TypedParameter<VALUETYPE> NAME; \
	VORCEL_DECLAREPTR( NAME ) \
	/* The registration is specialised in the library, declared before the extern instantiation. */ \
	template<> const Vorcel::RunTimeTyped::TypeDescription<NAME> NAME::g_typeDescription; \
	extern template class TypedParameter<VALUETYPE>;

VORCEL_FOR_EACH_TYPEDPARAMETER( VORCEL_TYPEDPARAMETER_DECLARE )

#undef VORCEL_TYPEDPARAMETER_DECLARE

} // namespace Vorcel

#endif // VORCEL_TYPEDPARAMETER_H
