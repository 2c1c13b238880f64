#ifndef VORCEL_FROMCORECONVERTER_H
#define VORCEL_FROMCORECONVERTER_H

#include "Vorcel/Converter.h"
#include "Vorcel/Export.h"

namespace Vorcel
{

class ObjectParameter;

/// Base of converters from framework objects to something else. The object to
/// convert is the value of the "src" parameter.
class VORCEL_API FromCoreConverter : public Converter
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( FromCoreConverter, FromCoreConverterTypeId, "FromCoreConverter", Converter )

		~FromCoreConverter() override;

		/// "src": accepts instances of the supported type given at construction.
		ObjectParameter *srcParameter();
		const ObjectParameter *srcParameter() const;

	protected :

		FromCoreConverter( const std::string &description, TypeId supportedType );

	private :

		boost::intrusive_ptr<ObjectParameter> m_srcParameter;

};

VORCEL_DECLAREPTR( FromCoreConverter )

} // namespace Vorcel

#endif // VORCEL_FROMCORECONVERTER_H
