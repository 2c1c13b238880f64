/*
 * Checks that typed data becomes GL buffers holding the same bytes, by converting it, reading the
 * buffer back and comparing with the source's storage. `convert` and `contents` form that round
 * trip, while the templates `vector` and `value` build its inputs. The refusal tests share
 * `convert` but compare the exact text of the exception, and the last test reaches the conversion
 * through the registry and the cache instead.
 */
#include "GLTestFixture.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/ToGLBufferConverter.h"
#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "boost/date_time/posix_time/posix_time.hpp"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class ToGLBufferConverterTest : public GLTest
{

	protected :

		// The cast leaves a null pointer if the result is not a Buffer, so a caller that goes on
		// to use it asserts it first.
		static BufferPtr convert( const Vorcel::Data *data )
		{
			ToGLBufferConverterPtr converter = new ToGLBufferConverter( data );
			return Vorcel::runTimeCast<Buffer>( converter->convert() );
		}

		static std::vector<char> contents( const Buffer &buffer )
		{
			// glGetBufferSubData writes into memory that must already exist, so the vector gets
			// its full size up front. It reads whatever is bound to GL_ARRAY_BUFFER, which is why
			// the binding object has to outlive the call.
			std::vector<char> result( buffer.size() );
			Buffer::ScopedBinding binding( buffer, GL_ARRAY_BUFFER );
			glGetBufferSubData( GL_ARRAY_BUFFER, 0, result.size(), result.data() );
			return result;
		}

};

template<typename T>
Vorcel::DataPtr vector( size_t size )
{
	boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> result = new Vorcel::TypedData<std::vector<T>>;
	for( size_t i = 0; i < size; ++i )
	{
		// Values count up from 1, so `vector<char>( 3 )` holds 1, 2, 3; no element is zero, and a
		// buffer left zeroed could not pass the comparison.
		result->writable().push_back( T( i + 1 ) );
	}
	return result;
}

template<typename T>
Vorcel::DataPtr value( const T &v )
{
	return new Vorcel::TypedData<T>( v );
}

} // namespace

TEST_F( ToGLBufferConverterTest, BufferHoldsTheBaseElementsBytes )
{
	struct Case
	{
		const char *what;
		Vorcel::DataPtr data;
		size_t bytes;
	};

	Vorcel::V3fVectorDataPtr points = new Vorcel::V3fVectorData( std::vector<Imath::V3f>( { Imath::V3f( 1, 2, 3 ), Imath::V3f( 4, 5, 6 ) } ) );
	// Sizes are element count times components times component size: 2 V3fs are 2 * 3 * 4 = 24
	// bytes, an M44f is 16 * 4 = 64. The last row takes its number of floats from `baseSize()`.
	const Case cases[] = {
		{ "3 floats", vector<float>( 3 ), 12 },
		{ "2 V3fs", points, 24 },
		{ "6 unsigned ints", vector<unsigned int>( 6 ), 24 },
		{ "no floats", vector<float>( 0 ), 0 },
		{ "5 unsigned longs", vector<uint64_t>( 5 ), 40 },
		{ "3 chars", vector<char>( 3 ), 3 },
		{ "4 halfs", vector<Imath::half>( 4 ), 8 },
		{ "a float", value( 1.5f ), 4 },
		{ "an M44f", value( Imath::M44f() ), 64 },
		{ "a half", value( Imath::half( 2 ) ), 2 },
		{ "a Box2i", value( Imath::Box2i( Imath::V2i( 1, 2 ), Imath::V2i( 3, 4 ) ) ), 16 },
		{ "a Box3f", value( Imath::Box3f( Imath::V3f( 1 ), Imath::V3f( 2 ) ) ), 24 },
		{ "a double", value( 2.0 ), 8 },
		{ "a float transformation", new Vorcel::TransformationMatrixfData, 4 * Vorcel::TransformationMatrixfData().baseSize() },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		BufferPtr buffer = convert( c.data.get() );
		ASSERT_TRUE( buffer );
		EXPECT_EQ( buffer->size(), c.bytes );
		const std::vector<char> bytes = contents( *buffer );
		// This must stop the test on a mismatch, because memcmp below reads `c.bytes` bytes from
		// the vector.
		ASSERT_EQ( bytes.size(), c.bytes );
		// An empty vector has no storage to compare, and memcmp must not be handed its null address.
		if( c.bytes )
		{
			EXPECT_EQ( std::memcmp( bytes.data(), Vorcel::address( c.data.get() ), c.bytes ), 0 );
		}
	}
}

TEST_F( ToGLBufferConverterTest, DataNotMadeOfNumbersIsRefused )
{
	struct Case
	{
		const char *what;
		Vorcel::DataPtr data;
	};

	// Some rows are default-constructed, such as the interned string vector, so the refusal has to
	// follow from the type and not from the content.
	const Case cases[] = {
		{ "string", new Vorcel::StringData( "a" ) },
		{ "string vector", new Vorcel::StringVectorData( std::vector<std::string>( 2, "a" ) ) },
		{ "bool", new Vorcel::BoolData( true ) },
		{ "bool vector", new Vorcel::BoolVectorData( std::vector<bool>( 3, true ) ) },
		{ "spline", new Vorcel::SplineffData },
		{ "colour spline", new Vorcel::SplinefColor4fData },
		{ "interned string", new Vorcel::InternedStringData( "a" ) },
		{ "interned string vector", new Vorcel::InternedStringVectorData },
		{ "time", new Vorcel::DateTimeData },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		try
		{
			convert( c.data.get() );
			// Reached only if nothing was thrown. It records the failure and lets the remaining
			// rows run, whereas an exception of another type leaves the loop.
			ADD_FAILURE() << "no exception";
		}
		catch( const Vorcel::InvalidArgumentException &e )
		{
			EXPECT_EQ( std::string( e.what() ), "Expected numeric data" );
		}
	}
}

TEST_F( ToGLBufferConverterTest, DataOfAClassTheDispatchDoesNotKnowIsNamedByIdAndTypeName )
{
	// Through the registry compound data reaches the image converter; given straight to the buffer
	// converter, it is data of no known typed-data class.
	Vorcel::CompoundDataPtr compound = new Vorcel::CompoundData;
	try
	{
		convert( compound.get() );
		ADD_FAILURE() << "no exception";
	}
	catch( const Vorcel::InvalidArgumentException &e )
	{
		// The whole text is compared, trailing space included, so a change to the type's numeric
		// id breaks this test too.
		EXPECT_EQ( std::string( e.what() ), "Data has unknown type '31' / 'CompoundData' " );
	}
}

TEST_F( ToGLBufferConverterTest, TheRegistryAndTheCacheMakeBuffersOfTypedData )
{
	Vorcel::DataPtr data = vector<float>( 8 );
	// The requested result type selects the converter; 8 floats of 4 bytes give the 32 checked
	// below.
	ToGLConverterPtr converter = ToGLConverter::create( data, Vorcel::TypeId( BufferTypeId ) );
	ASSERT_TRUE( converter );
	BufferPtr fromRegistry = Vorcel::runTimeCast<Buffer>( converter->convert() );
	ASSERT_TRUE( fromRegistry );
	EXPECT_EQ( fromRegistry->size(), 32u );

	// Equal arrays share one buffer; a failure is kept with its content.
	CachedConverterPtr cache = new CachedConverter( 1024 * 1024 );
	Vorcel::RunTimeTypedPtr cached = cache->convert( data.get() );
	EXPECT_TRUE( Vorcel::runTimeCast<Buffer>( cached ) );
	// The copy is a different object with equal content, so getting the same pointer back shows
	// that the lookup goes by content, not by address.
	EXPECT_EQ( cache->convert( data->copy().get() ), cached );

	Vorcel::StringDataPtr text = new Vorcel::StringData( "a" );
	for( int i = 0; i < 2; ++i )
	{
		// The second pass asks again for content that has already failed and must throw the same
		// type, not return a null result.
		EXPECT_THROW( cache->convert( text.get() ), Vorcel::InvalidArgumentException );
	}
}
