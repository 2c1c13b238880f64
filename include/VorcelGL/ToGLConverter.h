#ifndef VORCELGL_TOGLCONVERTER_H
#define VORCELGL_TOGLCONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/FromCoreConverter.h"
#include "Vorcel/Object.h"

#include <functional>
#include <map>
#include <string>
#include <type_traits>

namespace VorcelGL
{

class ToGLConverter;
VORCEL_DECLAREPTR( ToGLConverter )

/// Base of the converters from framework objects to GL objects, and the registry that picks a
/// converter for an object and a wanted result type.
class VORCELGL_API ToGLConverter : public Vorcel::FromCoreConverter
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ToGLConverter, ToGLConverterTypeId, "VorcelGL::ToGLConverter", Vorcel::FromCoreConverter )

		~ToGLConverter() override;

		/// Converts the value of the source parameter afresh. Validation failures of the parameters
		/// and whatever the conversion throws reach the caller.
		Vorcel::RunTimeTypedPtr convert();

		typedef std::function<ToGLConverterPtr ( Vorcel::ConstObjectPtr object )> CreatorFn;

		struct Registration
		{
			Registration( Vorcel::TypeId resultType, const CreatorFn &creator );

			/// The type of what the converter makes.
			Vorcel::TypeId resultType;
			/// Makes a converter whose source is the object.
			CreatorFn creator;
		};

		/// Input type to registrations, in registration order within one input type.
		typedef std::multimap<Vorcel::TypeId, Registration> Registrations;

		/// A converter for the object whose result is `resultType` or derived from it, or null.
		/// The object's own type is tried first, then each of its bases; within one type the
		/// first registered converter that qualifies wins.
		static ToGLConverterPtr create( Vorcel::ConstObjectPtr object, Vorcel::TypeId resultType = Vorcel::RunTimeTypedTypeId );

		/// The registry. Filled by the registration objects while libraries load, only read after.
		static Registrations &registrations();

		/// A static instance of this registers T. T declares the `InputType` and `ResultType`
		/// typedefs and a constructor taking its source object.
		template<class T>
		class ConverterDescription
		{

			public :

				/// Registers T for its own input and result types.
				ConverterDescription();
				/// Registers T for the given types, for a class that accepts several input types.
				ConverterDescription( Vorcel::TypeId inputType, Vorcel::TypeId resultType );

			private :

				static ToGLConverterPtr creator( Vorcel::ConstObjectPtr object );

		};

	protected :

		/// `supportedType` is what the source parameter accepts.
		ToGLConverter( const std::string &description, Vorcel::TypeId supportedType );

		/// Makes the GL object from the source object; `operands` holds the validated parameter
		/// values (null when they are not a compound object).
		virtual Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const = 0;

	private :

		static void registerConverter( Vorcel::TypeId inputType, Vorcel::TypeId resultType, const CreatorFn &creator );

};

template<class T>
ToGLConverter::ConverterDescription<T>::ConverterDescription()
{
	registerConverter( T::InputType::staticTypeId(), T::ResultType::staticTypeId(), &creator );
}

template<class T>
ToGLConverter::ConverterDescription<T>::ConverterDescription( Vorcel::TypeId inputType, Vorcel::TypeId resultType )
{
	registerConverter( inputType, resultType, &creator );
}

template<class T>
ToGLConverterPtr ToGLConverter::ConverterDescription<T>::creator( Vorcel::ConstObjectPtr object )
{
	// The registry only hands a creator objects whose type chain holds its input type, so the
	// object is passed on unchecked.
	if constexpr( std::is_constructible_v<T, Vorcel::ConstObjectPtr> )
	{
		return new T( object );
	}
	else
	{
		return new T( boost::static_pointer_cast<const typename T::InputType>( object ) );
	}
}

} // namespace VorcelGL

#endif // VORCELGL_TOGLCONVERTER_H
