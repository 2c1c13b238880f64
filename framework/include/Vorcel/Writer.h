#ifndef VORCEL_WRITER_H
#define VORCEL_WRITER_H

#include "Vorcel/Export.h"
#include "Vorcel/Object.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/Parameterised.h"
#include "Vorcel/TypedParameter.h"

#include <functional>
#include <string>
#include <vector>

namespace Vorcel
{

class CompoundObject;
class Writer;
VORCEL_DECLAREPTR( Writer )

/// Writes an object to a file. Concrete writers register the file-name extensions
/// they handle, and `create` picks one by the extension of the file name.
class VORCEL_API Writer : public Parameterised
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Writer, WriterTypeId, "Writer", Parameterised )

		/// Makes a writer with default parameter values.
		typedef std::function<WriterPtr ()> Creator;
		/// Whether a writer of the format can write the object to the file.
		typedef std::function<bool ( const Object *object, const std::string &fileName )> CanWrite;

		~Writer() override;

		/// A writer registered for the file name's extension (compared without case)
		/// whose canWrite test passes and whose "object" parameter accepts the object,
		/// with its "object" and "fileName" parameters set. The first registered such
		/// writer wins; null when there is none (and for a null object).
		static WriterPtr create( ObjectPtr object, const std::string &fileName );
		/// Registers a format for the extensions (with or without the leading dot).
		/// `canWrite` may be empty, to accept whatever the "object" parameter accepts.
		/// Throws InvalidArgumentException for no extension, an empty one or an empty creator.
		static void registerWriter( const std::vector<std::string> &extensions, Creator creator, CanWrite canWrite = CanWrite() );

		/// "object": the object to write, an instance of the type given at construction.
		ObjectParameter *objectParameter();
		const ObjectParameter *objectParameter() const;
		/// "fileName": the file to write.
		StringParameter *fileNameParameter();
		const StringParameter *fileNameParameter() const;

		/// Validates the parameters and writes. Throws Exception when a parameter is
		/// invalid, when the file name is empty, and whatever doWrite throws on failure.
		void write();

	protected :

		Writer( const std::string &description, TypeId writableType );

		/// `operands` holds the validated value of every parameter, by name.
		virtual void doWrite( const CompoundObject *operands ) = 0;

	private :

		ObjectParameterPtr m_objectParameter;
		StringParameterPtr m_fileNameParameter;

};

} // namespace Vorcel

#endif // VORCEL_WRITER_H
