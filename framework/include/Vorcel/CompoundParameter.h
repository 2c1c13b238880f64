#ifndef VORCEL_COMPOUNDPARAMETER_H
#define VORCEL_COMPOUNDPARAMETER_H

#include "Vorcel/Export.h"
#include "Vorcel/Parameter.h"

#include <map>
#include <memory>
#include <vector>

namespace Vorcel
{

/// A parameter made of named child parameters. Its value is a CompoundObject
/// holding each child's value under the child's name.
class VORCEL_API CompoundParameter : public Parameter
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( CompoundParameter, CompoundParameterTypeId, "CompoundParameter", Parameter )

		typedef std::map<InternedString, ParameterPtr> ParameterMap;
		typedef std::vector<ParameterPtr> ParameterVector;

		CompoundParameter( const std::string &name = "", const std::string &description = "",
			const ParameterVector &members = ParameterVector() );
		~CompoundParameter() override;

		/// Throws InvalidArgumentException for a null parameter or a name already taken.
		void addParameter( ParameterPtr parameter );

		/// By name.
		const ParameterMap &parameters() const;
		/// In the order they were added.
		const ParameterVector &orderedParameters() const;

		/// The child of that name if it is a T, else null.
		template<class T = Parameter>
		T *parameter( const InternedString &name )
		{
			auto it = parameters().find( name );
			return it == parameters().end() ? nullptr : runTimeCast<T>( it->second.get() );
		}

		template<class T = Parameter>
		const T *parameter( const InternedString &name ) const
		{
			auto it = parameters().find( name );
			return it == parameters().end() ? nullptr : runTimeCast<const T>( it->second.get() );
		}

		/// A new CompoundObject of copies of the children's defaults.
		ConstObjectPtr defaultValue() const override;

		/// Gives each child named in the CompoundObject `value` that member (itself, not
		/// a copy); children it does not name keep their values. Throws
		/// InvalidArgumentException, changing nothing, when `value` is not a
		/// CompoundObject or names a member that is no child.
		void setValue( ObjectPtr value ) override;
		/// A new CompoundObject holding the children's own value objects.
		ObjectPtr getValue() override;
		/// As getValue, once every child's value is valid: the first invalid child, in
		/// the order they were added, throws with its own name and reason.
		ObjectPtr getValidatedValue() override;

		/// A CompoundObject with a valid member for every child, and no other member.
		bool valueValid( const Object *value, std::string *reason = nullptr ) const override;

		using Parameter::getValue;
		using Parameter::getValidatedValue;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( CompoundParameter )

} // namespace Vorcel

#endif // VORCEL_COMPOUNDPARAMETER_H
