#ifndef VORCEL_PARAMETERISED_H
#define VORCEL_PARAMETERISED_H

#include "Vorcel/Export.h"
#include "Vorcel/RunTimeTyped.h"

#include <string>

namespace Vorcel
{

class CompoundParameter;
VORCEL_DECLAREPTR( CompoundParameter )

/// Base of everything that is controlled by parameters: converters, operations,
/// readers and writers. The parameters live in one unnamed CompoundParameter.
class VORCEL_API Parameterised : public RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Parameterised, ParameterisedTypeId, "Parameterised", RunTimeTyped )

		explicit Parameterised( const std::string &description );
		~Parameterised() override;

		const std::string &description() const;

		virtual CompoundParameter *parameters();
		virtual const CompoundParameter *parameters() const;

	private :

		std::string m_description;
		CompoundParameterPtr m_parameters;

};

VORCEL_DECLAREPTR( Parameterised )

} // namespace Vorcel

#endif // VORCEL_PARAMETERISED_H
