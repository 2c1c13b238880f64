#include "Vorcel/Op.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Op )

Op::Op( const std::string &description )
	:	Parameterised( description )
{
}

Op::~Op()
{
}

ObjectPtr Op::operate()
{
	// The operands hold the parameters' own value objects, so a ModifyOp that does
	// not copy really changes its input.
	ObjectPtr operands = parameters()->getValidatedValue();
	ObjectPtr result = doOperation( runTimeCast<const CompoundObject>( operands.get() ) );
	if( !result )
	{
		throw Exception( std::string( typeName() ) + " returned no result." );
	}
	return result;
}
