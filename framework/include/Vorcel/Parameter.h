#ifndef VORCEL_PARAMETER_H
#define VORCEL_PARAMETER_H

#include "Vorcel/Export.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/Object.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Vorcel
{

class Parameter;
VORCEL_DECLAREPTR( Parameter )

/// A named, described value of a Parameterised object, with a default value,
/// optional named presets, and validation of the values it is given.
class VORCEL_API Parameter : public RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Parameter, ParameterTypeId, "Parameter", RunTimeTyped )

		typedef std::pair<std::string, ObjectPtr> Preset;
		typedef std::vector<Preset> PresetsContainer;

		/// The value starts as a copy of the default (null for a null default), so
		/// changing the value in place never changes the default. With `presetsOnly`,
		/// only values equal to one of the presets are valid.
		Parameter( const std::string &name, const std::string &description, ObjectPtr defaultValue,
			const PresetsContainer &presets = PresetsContainer(), bool presetsOnly = false );
		~Parameter() override;

		const std::string &name() const;
		const InternedString &internedName() const;
		const std::string &description() const;
		virtual ConstObjectPtr defaultValue() const;

		const PresetsContainer &presets() const;
		bool presetsOnly() const;
		/// Sets the value to a copy of the named preset. Throws InvalidArgumentException
		/// for an unknown name.
		void setPreset( const std::string &presetName );
		/// The name of the first preset equal to the current value, "" when none is.
		std::string currentPresetName() const;

		/// Keeps `value` itself, not a copy, so an operation may change it in place.
		/// Nothing is validated here: an invalid value is refused when it is read
		/// through getValidatedValue.
		virtual void setValue( ObjectPtr value );
		virtual ObjectPtr getValue();
		ConstObjectPtr getValue() const;

		/// The value, once valueValid accepts it. Otherwise throws Exception with the
		/// text `Invalid value for parameter "<name>". <reason>`.
		virtual ObjectPtr getValidatedValue();
		ConstObjectPtr getValidatedValue() const;

		/// Whether `value` would be a valid value of this parameter. When it is not and
		/// `reason` is given, `*reason` is set to a sentence saying why. The base refuses
		/// null and, with presetsOnly, values equal to no preset; derived classes test
		/// their own conditions first, then call this.
		virtual bool valueValid( const Object *value, std::string *reason = nullptr ) const;
		/// Throws as getValidatedValue does when `value` is not valid.
		void validate( const Object *value ) const;

	protected :

		/// The exception text of an invalid value.
		std::string invalidValueMessage( const std::string &reason ) const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

} // namespace Vorcel

#endif // VORCEL_PARAMETER_H
