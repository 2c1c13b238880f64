/*
 * Checks how readers and writers are registered, chosen by file extension and run. Small text
 * formats defined here are registered once for the process; each test then asks Writer::create or
 * Reader::create for an object and sets its parameters. The public write and read calls check
 * those parameters before handing over to doWrite and doRead, which do the file work. Writing and
 * reading back joins the two sides, and the remaining tests pin down the exact error texts.
 */
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"
#include "Vorcel/Reader.h"
#include "Vorcel/Writer.h"

#include "gtest/gtest.h"

#include <fstream>
#include <sstream>

using namespace Vorcel;
using VorcelGLTest::thrownText;

namespace
{

// Writes string data as plain text; `format` tells the registered formats apart.
class TextWriter : public Writer
{

	public :

		// The type id limits the object parameter to string data, which write checks before
		// doWrite runs. In the initialiser the inner format is the argument, the outer one the
		// member.
		explicit TextWriter( const std::string &format )
			:	Writer( "Writes text.", StringDataTypeId ), format( format )
		{
		}

		const std::string format;

	protected :

		void doWrite( const CompoundObject *operands ) override
		{
			const std::string &fileName = operands->member<StringData>( "fileName", true )->readable();
			// Opening a file that cannot be created does not throw; the stream just goes into a
			// failed state, which is noticed below.
			std::ofstream file( fileName );
			file << operands->member<StringData>( "object", true )->readable();
			// Flushing sends the buffered text out before the check, so a failed write is caught
			// as well as a failed opening. Left to the destructor, the error would pass unnoticed.
			if( !file.flush() )
			{
				throw IOException( "Could not write \"" + fileName + "\"." );
			}
		}

};

class TextReader : public Reader
{

	public :

		TextReader()
			:	Reader( "Reads text." )
		{
		}

	protected :

		ObjectPtr doRead( const CompoundObject *operands ) override
		{
			const std::string &fileName = operands->member<StringData>( "fileName", true )->readable();
			std::ifstream file( fileName );
			if( !file )
			{
				// Null stands for nothing read; read() turns it into an exception that names the
				// file.
				return nullptr;
			}
			std::stringstream s;
			// An empty file sets the fail bit of s, as nothing is inserted, but str() still gives
			// the correct empty string.
			s << file.rdbuf();
			return new StringData( s.str() );
		}

};

// Registered once per process, whichever test runs first: "txt" and "text" take any
// string, "pick" goes to "first" only for strings starting with "1".
void registerTestFormats()
{
	// A static local runs its initialiser once, however often SetUp calls this. Registering again
	// for each test would add the same formats to the process-wide registry over and over.
	static const bool registered = [] {
		// One extension comes with a dot and in capitals on purpose: "out.text" has to find it all
		// the same.
		Writer::registerWriter( { "txt", ".TEXT" }, [] { return new TextWriter( "text" ); } );
		Writer::registerWriter(
			{ "pick" }, [] { return new TextWriter( "first" ); },
			[]( const Object *object, const std::string & ) {
				// Gives null for an object that is not string data, so the test below refuses it
				// instead of reading it.
				const StringData *s = runTimeCast<const StringData>( object );
				// An empty string is fine here: position 0 is valid for it, and "" compared with
				// "1" is not equal.
				return s && s->readable().compare( 0, 1, "1" ) == 0;
			}
		);
		// Has to come after "first": it takes any string, so if registered earlier it would win
		// for strings starting with "1" too.
		Writer::registerWriter( { "pick" }, [] { return new TextWriter( "second" ); } );
		Reader::registerReader( { "txt" }, [] { return new TextReader; } );
		return true;
	}();
	(void)registered;
}

class WriterTest : public testing::Test
{

	protected :

		void SetUp() override
		{
			registerTestFormats();
		}

		VorcelGLTest::TemporaryDirectory m_directory;

};

TEST_F( WriterTest, CreatePicksTheFirstRegisteredWriterThatTakesTheObject )
{
	struct Case
	{
		ObjectPtr object;
		const char *fileName;
		const char *format; // nullptr when no writer is expected
	};

	// The last extension counts, without regard to case and without being misled by a dot in the
	// directory name: "out.txt.gz" is not text, and a bare "txt" has no extension at all. The last
	// two cases have a known extension but an object the writer does not take.
	const Case cases[] = {
		{ new StringData( "a" ), "out.txt", "text" },
		{ new StringData( "a" ), "dir.d/OUT.TXT", "text" },
		{ new StringData( "a" ), "out.text", "text" },
		{ new StringData( "1a" ), "out.pick", "first" },
		{ new StringData( "2a" ), "out.pick", "second" },
		{ new StringData( "a" ), "out.png", nullptr },
		{ new StringData( "a" ), "txt", nullptr },
		{ new StringData( "a" ), "out.txt.gz", nullptr },
		{ new IntData( 1 ), "out.txt", nullptr },
		{ nullptr, "out.txt", nullptr },
	};

	for( const auto &c : cases )
	{
		WriterPtr writer = Writer::create( c.object, c.fileName );
		if( !c.format )
		{
			EXPECT_FALSE( writer ) << c.fileName;
			// There is no writer to look at, so the checks below are left out.
			continue;
		}
		ASSERT_TRUE( writer ) << c.fileName;
		// The cast is valid because the formats that expect a writer here are registered with a
		// TextWriter.
		EXPECT_EQ( static_cast<TextWriter *>( writer.get() )->format, c.format ) << c.fileName;
		// Compares pointers: the writer holds the given object itself.
		EXPECT_EQ( writer->objectParameter()->getValue(), c.object );
		EXPECT_EQ( writer->fileNameParameter()->getTypedValue(), c.fileName );
	}
}

TEST_F( WriterTest, WriteGoesToTheFileNameParameterAndReadsBack )
{
	const std::string fileName = m_directory.fileName( "hello.txt" );
	// The name given here serves to choose the writer by its extension; the file written is the
	// one set on the parameter later.
	WriterPtr writer = Writer::create( new StringData( "hello" ), "tmp.txt" );
	ASSERT_TRUE( writer );

	// Set the way a display does: a string parameter named "fileName".
	StringParameter *fileNameParameter = writer->parameters()->parameter<StringParameter>( "fileName" );
	ASSERT_TRUE( fileNameParameter );
	EXPECT_TRUE( fileNameParameter->isInstanceOf( StringParameterTypeId ) );
	fileNameParameter->setTypedValue( fileName );
	writer->write();

	ReaderPtr reader = Reader::create( fileName );
	ASSERT_TRUE( reader );
	EXPECT_EQ( reader->fileNameParameter()->getTypedValue(), fileName );
	ObjectPtr read = reader->read();
	EXPECT_TRUE( read->isEqualTo( StringDataPtr( new StringData( "hello" ) ).get() ) );

	// An unknown extension gives a null reader rather than an exception.
	EXPECT_FALSE( Reader::create( m_directory.fileName( "hello.unregistered" ) ) );
}

TEST_F( WriterTest, FailuresThrowWithClearTexts )
{
	WriterPtr writer = Writer::create( new StringData( "x" ), "tmp.txt" );
	ASSERT_TRUE( writer );

	// Refused by write() itself, as the text shows: it is not the one doWrite would throw.
	writer->fileNameParameter()->setTypedValue( "" );
	EXPECT_EQ( thrownText( [&] { writer->write(); } ), "Writer: no file name given." );

	// The directory "missing" was never made, so the file cannot be created in it.
	const std::string unwritable = m_directory.fileName( "missing/x.txt" );
	writer->fileNameParameter()->setTypedValue( unwritable );
	EXPECT_EQ( thrownText( [&] { writer->write(); } ), "Could not write \"" + unwritable + "\"." );

	// setValue accepts the wrong type, and the error comes with write(). The file name is still
	// the unwritable one, so this text also shows that the object is checked before any file is
	// opened.
	writer->objectParameter()->setValue( new IntData( 3 ) );
	EXPECT_EQ( thrownText( [&] { writer->write(); } ), "Invalid value for parameter \"object\". Value is of type IntData, not StringData." );

	// A reader is chosen by extension even though the file does not exist; the failure comes when
	// it is read.
	ReaderPtr reader = Reader::create( unwritable );
	ASSERT_TRUE( reader );
	EXPECT_EQ( thrownText( [&] { reader->read(); } ), "Reader read nothing from \"" + unwritable + "\"." );
}

TEST_F( WriterTest, RegistrationRefusesMissingExtensionsAndCreators )
{
	const auto creator = [] { return new TextWriter( "never" ); };
	EXPECT_EQ( thrownText( [&] { Writer::registerWriter( {}, creator ); } ), "Writer::registerWriter needs at least one extension." );
	// A lone dot counts as empty, because a leading dot is not part of the extension. The valid
	// "ok" stands before it so that the check at the end can tell whether it was registered on the
	// way.
	EXPECT_EQ( thrownText( [&] { Writer::registerWriter( { "ok", "." }, creator ); } ), "Writer::registerWriter was given an empty extension." );
	// A default-constructed creator holds no function, and is refused at registration rather than
	// when a file is first written.
	EXPECT_EQ( thrownText( [&] { Writer::registerWriter( { "ok" }, Writer::Creator() ); } ), "Writer::registerWriter needs a creator." );
	EXPECT_EQ( thrownText( [&] { Reader::registerReader( { "" }, [] { return new TextReader; } ); } ), "Reader::registerReader was given an empty extension." );

	// A refused registration leaves nothing behind, not even its valid extensions.
	EXPECT_FALSE( Writer::create( new StringData( "x" ), "a.ok" ) );
}

} // namespace
