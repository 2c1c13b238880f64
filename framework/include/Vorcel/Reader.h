#ifndef VORCEL_READER_H
#define VORCEL_READER_H

#include "Vorcel/Export.h"
#include "Vorcel/Object.h"
#include "Vorcel/Parameterised.h"
#include "Vorcel/TypedParameter.h"

#include <functional>
#include <string>
#include <vector>

namespace Vorcel
{

class CompoundObject;
class Reader;
VORCEL_DECLAREPTR( Reader )

/// Reads an object from a file. Concrete readers register the file-name extensions
/// they handle, and `create` picks one by the extension of the file name.
class VORCEL_API Reader : public Parameterised
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Reader, ReaderTypeId, "Reader", Parameterised )

		/// Makes a reader with default parameter values.
		typedef std::function<ReaderPtr ()> Creator;
		/// Whether a reader of the format can read the file.
		typedef std::function<bool ( const std::string &fileName )> CanRead;

		~Reader() override;

		/// A reader registered for the file name's extension (compared without case)
		/// whose canRead test passes, with its "fileName" parameter set. The first
		/// registered such reader wins; null when there is none.
		static ReaderPtr create( const std::string &fileName );
		/// Registers a format for the extensions (with or without the leading dot);
		/// `canRead` may be empty. Throws InvalidArgumentException for no extension,
		/// an empty one or an empty creator.
		static void registerReader( const std::vector<std::string> &extensions, Creator creator, CanRead canRead = CanRead() );

		/// "fileName": the file to read.
		StringParameter *fileNameParameter();
		const StringParameter *fileNameParameter() const;

		/// Validates the parameters and reads. Throws Exception when a parameter is
		/// invalid, when the file name is empty, when doRead gives nothing, and whatever
		/// doRead throws on failure.
		ObjectPtr read();

	protected :

		explicit Reader( const std::string &description );

		/// `operands` holds the validated value of every parameter, by name.
		virtual ObjectPtr doRead( const CompoundObject *operands ) = 0;

	private :

		StringParameterPtr m_fileNameParameter;

};

} // namespace Vorcel

#endif // VORCEL_READER_H
