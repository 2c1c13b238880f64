#ifndef VORCEL_OBJECTPARAMETER_H
#define VORCEL_OBJECTPARAMETER_H

#include "Vorcel/Export.h"
#include "Vorcel/Parameter.h"

#include <vector>

namespace Vorcel
{

/// A parameter whose value is any object that is an instance of one of the
/// accepted types (derived types included).
class VORCEL_API ObjectParameter : public Parameter
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ObjectParameter, ObjectParameterTypeId, "ObjectParameter", Parameter )

		typedef std::vector<TypeId> TypeIdList;

		ObjectParameter( const std::string &name, const std::string &description, ObjectPtr defaultValue, TypeId type,
			const PresetsContainer &presets = PresetsContainer(), bool presetsOnly = false );
		ObjectParameter( const std::string &name, const std::string &description, ObjectPtr defaultValue, const TypeIdList &types,
			const PresetsContainer &presets = PresetsContainer(), bool presetsOnly = false );
		~ObjectParameter() override;

		const TypeIdList &validTypes() const;

		/// Refuses objects that are an instance of none of the accepted types, then
		/// as Parameter does.
		bool valueValid( const Object *value, std::string *reason = nullptr ) const override;

	private :

		TypeIdList m_validTypes;

};

VORCEL_DECLAREPTR( ObjectParameter )

} // namespace Vorcel

#endif // VORCEL_OBJECTPARAMETER_H
