#ifndef VORCEL_MODIFYOP_H
#define VORCEL_MODIFYOP_H

#include "Vorcel/Export.h"
#include "Vorcel/Op.h"
#include "Vorcel/TypedParameter.h"

namespace Vorcel
{

/// An operation that changes an object: its input, or a copy of the input when the
/// "copyInput" parameter is on (the default). The result is the changed object.
class VORCEL_API ModifyOp : public Op
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ModifyOp, ModifyOpTypeId, "ModifyOp", Op )

		~ModifyOp() override;

		Parameter *inputParameter();
		const Parameter *inputParameter() const;

		/// "copyInput", true by default. Off, the input parameter's own value is
		/// changed in place and returned.
		BoolParameter *copyParameter();
		const BoolParameter *copyParameter() const;

	protected :

		/// `inputParameter` is added to the parameters first, then "copyInput".
		ModifyOp( const std::string &description, ParameterPtr inputParameter );

		/// Changes `object` in place. `operands` are those of doOperation.
		virtual void modify( Object *object, const CompoundObject *operands ) = 0;

		ObjectPtr doOperation( const CompoundObject *operands ) final;

	private :

		ParameterPtr m_inputParameter;
		BoolParameterPtr m_copyParameter;

};

VORCEL_DECLAREPTR( ModifyOp )

} // namespace Vorcel

#endif // VORCEL_MODIFYOP_H
