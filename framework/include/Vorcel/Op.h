#ifndef VORCEL_OP_H
#define VORCEL_OP_H

#include "Vorcel/Export.h"
#include "Vorcel/Object.h"
#include "Vorcel/Parameterised.h"

namespace Vorcel
{

class CompoundObject;

/// An operation run on the values of its parameters.
class VORCEL_API Op : public Parameterised
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Op, OpTypeId, "Op", Parameterised )

		~Op() override;

		/// Validates every parameter (throwing Exception for the first invalid one),
		/// then returns the result of doOperation. An operation that returns null
		/// throws Exception rather than pass nothing off as a result.
		ObjectPtr operate();

	protected :

		explicit Op( const std::string &description );

		/// `operands` holds the validated value of every parameter, by name.
		virtual ObjectPtr doOperation( const CompoundObject *operands ) = 0;

};

VORCEL_DECLAREPTR( Op )

} // namespace Vorcel

#endif // VORCEL_OP_H
