#ifndef VORCEL_CONVERTER_H
#define VORCEL_CONVERTER_H

#include "Vorcel/Export.h"
#include "Vorcel/Parameterised.h"

namespace Vorcel
{

/// Base of every converter: a Parameterised object that makes one kind of object
/// from another.
class VORCEL_API Converter : public Parameterised
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Converter, ConverterTypeId, "Converter", Parameterised )

		~Converter() override;

	protected :

		explicit Converter( const std::string &description );

};

VORCEL_DECLAREPTR( Converter )

} // namespace Vorcel

#endif // VORCEL_CONVERTER_H
