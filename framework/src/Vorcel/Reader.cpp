/*
 * Chooses a reader for a file and runs it. Derived classes register a creator, and optionally a
 * test, for a set of extensions. create() goes through the formats that match a file name and
 * returns the first reader made, with the name already in its parameter; read() then validates the
 * parameters, hands them to doRead() and turns a null result into an exception.
 */
#include "Vorcel/Reader.h"

#include "FileFormatRegistry.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"

using namespace Vorcel;

VORCEL_DEFINE_RUNTIMETYPED( Reader )

namespace
{

struct ReaderFormat
{
	Reader::Creator creator;
	Reader::CanRead canRead;
};

// Readers register from the static initialisers of other libraries.
Detail::FileFormatRegistry<ReaderFormat> &readerFormats()
{
	// Made on first use, so registration works in whatever order static initialisers run, and
	// never deleted.
	static Detail::FileFormatRegistry<ReaderFormat> *r = new Detail::FileFormatRegistry<ReaderFormat>;
	return *r;
}

} // namespace

Reader::Reader( const std::string &description )
	:	Parameterised( description ),
		m_fileNameParameter( new StringParameter( "fileName", "The name of the file to be read.", "" ) )
{
	parameters()->addParameter( m_fileNameParameter );
}

Reader::~Reader()
{
}

ReaderPtr Reader::create( const std::string &fileName )
{
	// Creators and tests run outside the registry's lock: they may register in turn.
	for( const auto &format : readerFormats().formats( fileName ) )
	{
		// A format registered without a test goes straight to its creator.
		if( format.canRead && !format.canRead( fileName ) )
		{
			continue;
		}
		ReaderPtr reader = format.creator();
		if( !reader )
		{
			continue;
		}
		reader->fileNameParameter()->setTypedValue( fileName );
		return reader;
	}
	return nullptr;
}

void Reader::registerReader( const std::vector<std::string> &extensions, Creator creator, CanRead canRead )
{
	if( !creator )
	{
		throw InvalidArgumentException( "Reader::registerReader needs a creator." );
	}
	readerFormats().add( extensions, ReaderFormat{ creator, canRead }, "Reader::registerReader" );
}

StringParameter *Reader::fileNameParameter()
{
	return m_fileNameParameter.get();
}

const StringParameter *Reader::fileNameParameter() const
{
	return m_fileNameParameter.get();
}

ObjectPtr Reader::read()
{
	ObjectPtr operands = parameters()->getValidatedValue();
	// The name defaults to empty, so a reader made directly rather than by create() stops here
	// until one is set.
	if( m_fileNameParameter->getTypedValue().empty() )
	{
		throw IOException( std::string( typeName() ) + ": no file name given." );
	}
	// operands owns the compound that doRead() gets as a raw pointer, so it must stay in scope
	// until the call returns.
	ObjectPtr result = doRead( runTimeCast<const CompoundObject>( operands.get() ) );
	if( !result )
	{
		throw IOException( std::string( typeName() ) + " read nothing from \"" + m_fileNameParameter->getTypedValue() + "\"." );
	}
	return result;
}
