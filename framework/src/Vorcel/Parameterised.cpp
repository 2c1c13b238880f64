/*
 * Gives a class a description and a CompoundParameter, made empty in the constructor, which Reader
 * and Writer fill through parameters() in their own constructors.
 */
#include "Vorcel/Parameterised.h"

#include "Vorcel/CompoundParameter.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Parameterised )

Parameterised::Parameterised( const std::string &description )
	:	m_description( description ), m_parameters( new CompoundParameter() )
{
}

Parameterised::~Parameterised()
{
}

const std::string &Parameterised::description() const
{
	return m_description;
}

CompoundParameter *Parameterised::parameters()
{
	return m_parameters.get();
}

const CompoundParameter *Parameterised::parameters() const
{
	return m_parameters.get();
}
