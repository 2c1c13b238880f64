/*
 * Passes the description on to Parameterised and adds nothing else.
 */
#include "Vorcel/Converter.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Converter )

Converter::Converter( const std::string &description )
	:	Parameterised( description )
{
}

Converter::~Converter()
{
}
