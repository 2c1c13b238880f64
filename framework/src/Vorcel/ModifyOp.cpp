/*
 * An Op that changes its input object, or a copy of it, and returns the result. Op::operate()
 * validates the parameters before it calls doOperation(), which picks the object and passes it to
 * modify().
 */
#include "Vorcel/ModifyOp.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( ModifyOp )

ModifyOp::ModifyOp( const std::string &description, ParameterPtr inputParameter )
	:	Op( description ),
		m_inputParameter( inputParameter ),
		m_copyParameter( new BoolParameter( "copyInput", "When on, a copy of the input is modified and the input is left untouched.", true ) )
{
	// A null input parameter, or one that is itself named "copyInput", makes addParameter() throw.
	parameters()->addParameter( m_inputParameter );
	parameters()->addParameter( m_copyParameter );
}

ModifyOp::~ModifyOp()
{
}

Parameter *ModifyOp::inputParameter()
{
	return m_inputParameter.get();
}

const Parameter *ModifyOp::inputParameter() const
{
	return m_inputParameter.get();
}

BoolParameter *ModifyOp::copyParameter()
{
	return m_copyParameter.get();
}

const BoolParameter *ModifyOp::copyParameter() const
{
	return m_copyParameter.get();
}

ObjectPtr ModifyOp::doOperation( const CompoundObject *operands )
{
	// Taken from the parameter, not the operands, which only hold it as const.
	ObjectPtr object = m_inputParameter->getValue();
	if( m_copyParameter->getTypedValue() )
	{
		// Not null here when called through operate(), as validation refuses null values. The
		// operands still hold the unmodified input.
		object = object->copy();
	}
	modify( object.get(), operands );
	return object;
}
