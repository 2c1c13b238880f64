#ifndef VORCELSCENE_PRIMITIVE_H
#define VORCELSCENE_PRIMITIVE_H

#include "VorcelScene/Export.h"
#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Exception.h"
#include "Vorcel/Object.h"
#include "Vorcel/RunTimeTyped.h"
#include "Vorcel/TypeIds.h"

#include "Imath/ImathBox.h"

#include "boost/format.hpp"

#include <string>

namespace VorcelScene
{

class Renderer;

/// Base of the scene's geometric primitives: a topology defined by the subclass,
/// plus named primitive variables whose sizes that topology fixes.
class VORCELSCENE_API Primitive : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Primitive, Vorcel::PrimitiveTypeId, "Primitive", Vorcel::Object )
		using Vorcel::Object::hash;

		~Primitive() override;

		/// Public on purpose: callers add, replace and remove variables directly.
		PrimitiveVariableMap variables;

		/// The number of values a variable of this interpolation must hold
		/// (0 for Invalid or anything unknown).
		virtual size_t variableSize( PrimitiveVariable::Interpolation interpolation ) const = 0;

		/// True when the variable has data, its interpolation is known and it has the
		/// size that interpolation needs here: one value for Constant (any data; a
		/// vector of one element too), otherwise vector data of `variableSize()` elements,
		/// or, with indices, `variableSize()` indices all inside the data.
		bool isPrimitiveVariableValid( const PrimitiveVariable &variable ) const;
		/// Every variable valid.
		bool arePrimitiveVariablesValid() const;

		/// The data of the named variable when it exists, matches the interpolation
		/// (Invalid matches any) and its data is a T; null otherwise. Throws for an
		/// indexed variable, whose data alone would be misread.
		template<typename T>
		T *variableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation = PrimitiveVariable::Invalid );
		template<typename T>
		const T *variableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation = PrimitiveVariable::Invalid ) const;

		/// As `variableData()`, but indexed variables are answered with a new,
		/// expanded copy.
		template<typename T>
		boost::intrusive_ptr<T> expandedVariableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation = PrimitiveVariable::Invalid ) const;

		/// The box of "P" (V3f vector data; empty without it), for subclasses to refine.
		virtual Imath::Box3f bound() const;

		/// Describes this primitive through the renderer's matching call.
		virtual void render( Renderer *renderer ) const = 0;

		// Object. Subclasses hash, compare and count their topology and call these
		// for the variables. The hash gathers the type and the variables into one pass.
		void hash( Vorcel::MurmurHash &h ) const override;
		bool isEqualTo( const Vorcel::Object *other ) const override;
		size_t memoryUsage() const override;

		/// What `hash()` gathers for a primitive of this type and these variables: for subclasses
		/// that gather their own parts after it into the same pass, or that hash a primitive
		/// described by its parts without making it.
		static void appendTypeAndVariables( Vorcel::TypeId type, const PrimitiveVariableMap &variables, Vorcel::HashBuffer &buffer );

	protected :

		Primitive();

		/// Deep copy of `other`'s variables into this (for subclasses' `copy()`).
		void copyVariablesFrom( const Primitive *other );

	private :

		const PrimitiveVariable *findVariable( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation ) const;

};

VORCEL_DECLAREPTR( Primitive )

template<typename T>
T *Primitive::variableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation )
{
	return const_cast<T *>( static_cast<const Primitive *>( this )->variableData<T>( name, requiredInterpolation ) );
}

template<typename T>
const T *Primitive::variableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation ) const
{
	const PrimitiveVariable *variable = findVariable( name, requiredInterpolation );
	if( !variable )
	{
		return nullptr;
	}
	if( variable->indices )
	{
		throw Vorcel::Exception(
			boost::str(
				boost::format(
					"Primitive::variableData() can only be used for non-indexed variables. "
					"Use Primitive::expandedVariableData() or access Primitive::variables directly. "
					"Primitive variable name: '%1%'"
				) % name
			)
		);
	}
	if( !variable->data || !variable->data->isInstanceOf( T::staticTypeId() ) )
	{
		return nullptr;
	}
	return static_cast<const T *>( variable->data.get() );
}

template<typename T>
boost::intrusive_ptr<T> Primitive::expandedVariableData( const std::string &name, PrimitiveVariable::Interpolation requiredInterpolation ) const
{
	const PrimitiveVariable *variable = findVariable( name, requiredInterpolation );
	if( !variable || !variable->data || !variable->data->isInstanceOf( T::staticTypeId() ) )
	{
		return nullptr;
	}
	return boost::intrusive_ptr<T>( static_cast<T *>( variable->expandedData().get() ) );
}

} // namespace VorcelScene

#endif // VORCELSCENE_PRIMITIVE_H
