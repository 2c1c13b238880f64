/*
 * Chooses a writer for an object and a file name, and runs it. Registered formats pair extensions
 * with a creator and an optional test; create() tries those that match the name and returns the
 * first writer whose object parameter accepts the object, with both parameters set. write()
 * validates the parameters and passes them to doWrite().
 */
#include "Vorcel/Writer.h"

#include "FileFormatRegistry.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Writer )

namespace
{

struct WriterFormat
{
	Writer::Creator creator;
	Writer::CanWrite canWrite;
};

// Writers register from the static initialisers of other libraries.
Detail::FileFormatRegistry<WriterFormat> &writerFormats()
{
	static Detail::FileFormatRegistry<WriterFormat> *r = new Detail::FileFormatRegistry<WriterFormat>;
	return *r;
}

} // namespace

Writer::Writer( const std::string &description, TypeId writableType )
	:	Parameterised( description ),
		m_objectParameter( new ObjectParameter( "object", "The object to be written.", nullptr, writableType ) ),
		m_fileNameParameter( new StringParameter( "fileName", "The name of the file to be written.", "" ) )
{
	parameters()->addParameter( m_objectParameter );
	parameters()->addParameter( m_fileNameParameter );
}

Writer::~Writer()
{
}

WriterPtr Writer::create( ObjectPtr object, const std::string &fileName )
{
	// Returning early also means that the formats' tests are not called from here with a null
	// object.
	if( !object )
	{
		return nullptr;
	}

	// Creators and tests run outside the registry's lock: they may register in turn.
	for( const auto &format : writerFormats().formats( fileName ) )
	{
		if( format.canWrite && !format.canWrite( object.get(), fileName ) )
		{
			continue;
		}
		WriterPtr writer = format.creator();
		// An extension says nothing about the object's type, so the new writer's own parameter is
		// asked whether it takes this object. If not, the writer is dropped and the next format
		// tried.
		if( !writer || !writer->objectParameter()->valueValid( object.get() ) )
		{
			continue;
		}
		writer->objectParameter()->setValue( object );
		writer->fileNameParameter()->setTypedValue( fileName );
		return writer;
	}
	return nullptr;
}

void Writer::registerWriter( const std::vector<std::string> &extensions, Creator creator, CanWrite canWrite )
{
	// Refused at registration, since create() calls the creator without checking it.
	if( !creator )
	{
		throw InvalidArgumentException( "Writer::registerWriter needs a creator." );
	}
	writerFormats().add( extensions, WriterFormat{ creator, canWrite }, "Writer::registerWriter" );
}

ObjectParameter *Writer::objectParameter()
{
	return m_objectParameter.get();
}

const ObjectParameter *Writer::objectParameter() const
{
	return m_objectParameter.get();
}

StringParameter *Writer::fileNameParameter()
{
	return m_fileNameParameter.get();
}

const StringParameter *Writer::fileNameParameter() const
{
	return m_fileNameParameter.get();
}

void Writer::write()
{
	ObjectPtr operands = parameters()->getValidatedValue();
	// The name defaults to empty, so a writer made directly rather than by create() stops here
	// until one is set.
	if( m_fileNameParameter->getTypedValue().empty() )
	{
		throw IOException( std::string( typeName() ) + ": no file name given." );
	}
	// operands keeps the compound alive while doWrite() uses the raw pointer.
	doWrite( runTimeCast<const CompoundObject>( operands.get() ) );
}
