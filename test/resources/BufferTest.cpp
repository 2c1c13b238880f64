/*
 * Exercises Buffer and its nested ScopedBinding against a live GL context by asking GL itself what
 * is bound before, during and after each scope. Buffers come mostly from one helper, and the
 * binding queries from another, so each check compares GL's own state and not what the wrapper
 * reports. The tests for a refused target expect one shared message, whether a binding or a Buffer
 * is being constructed.
 */
#include "GLTestFixture.h"

#include "VorcelGL/Buffer.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

struct Target
{
	GLenum target;
	GLenum bindingQuery;
};

const Target g_targets[] = {
	{ GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING },
	{ GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING },
	{ GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING },
	{ GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING },
};

GLint binding( GLenum query )
{
	// glGetIntegerv writes nothing when it refuses a query, so -1 marks a failed query, distinct
	// from 0, which means nothing is bound.
	GLint value = -1;
	glGetIntegerv( query, &value );
	return value;
}

BufferPtr makeBuffer( size_t size )
{
	const std::vector<unsigned char> bytes( size, 1 );
	return new Buffer( bytes.data(), bytes.size(), GL_ARRAY_BUFFER, GL_STATIC_DRAW );
}

const char *g_unknownTarget = "VorcelGL::Buffer::ScopedBinding : Unknown target type";

} // namespace

class BufferTest : public GLTest
{
};

TEST_F( BufferTest, NestedBindingsRestoreInReverseOrderOnEveryTarget )
{
	BufferPtr a = makeBuffer( 4 );
	BufferPtr b = makeBuffer( 4 );
	for( const Target &t : g_targets )
	{
		const GLint before = binding( t.bindingQuery );
		{
			Buffer::ScopedBinding outer( *a, t.target );
			const GLint bound = binding( t.bindingQuery );
			EXPECT_NE( bound, before );
			{
				Buffer::ScopedBinding inner( *b, t.target );
				// The two names must differ here, or the check after this scope would pass even if
				// nothing had been restored.
				EXPECT_NE( binding( t.bindingQuery ), bound );
				EXPECT_NE( binding( t.bindingQuery ), 0 );
			}
			EXPECT_EQ( binding( t.bindingQuery ), bound ) << std::hex << t.target;
		}
		EXPECT_EQ( binding( t.bindingQuery ), before ) << std::hex << t.target;
	}
}

TEST_F( BufferTest, BindingIsRestoredWhenAnExceptionLeavesTheScope )
{
	BufferPtr a = makeBuffer( 4 );
	try
	{
		Buffer::ScopedBinding scoped( *a, GL_ELEMENT_ARRAY_BUFFER );
		throw std::runtime_error( "leaving" );
	}
	catch( const std::runtime_error & )
	{
	}
	// Expecting 0 relies on nothing being bound to this target when the test starts.
	EXPECT_EQ( binding( GL_ELEMENT_ARRAY_BUFFER_BINDING ), 0 );
}

TEST_F( BufferTest, UnknownTargetThrowsAndBindsNothing )
{
	BufferPtr a = makeBuffer( 4 );
	try
	{
		// A real GL target, but not one of the four in g_targets.
		Buffer::ScopedBinding scoped( *a, GL_UNIFORM_BUFFER );
		FAIL() << "Expected Vorcel::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), g_unknownTarget );
	}
	EXPECT_EQ( binding( GL_UNIFORM_BUFFER_BINDING ), 0 );
}

TEST_F( BufferTest, ARefusedTargetMakesNoGLName )
{
	// Names come from GL's allocator in sequence here (each test runs in a fresh context), so a name
	// generated and lost by the failed constructor would show as a gap.
	GLuint first = 0;
	glGenBuffers( 1, &first );

	const unsigned char bytes[4] = { 0, 1, 2, 3 };
	try
	{
		Buffer buffer( bytes, sizeof( bytes ), GL_UNIFORM_BUFFER, GL_STATIC_DRAW );
		FAIL() << "Expected Vorcel::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		// The text names ScopedBinding although a Buffer is being constructed: both refusals must
		// read the same.
		EXPECT_EQ( std::string( e.what() ), g_unknownTarget );
	}

	GLuint next = 0;
	glGenBuffers( 1, &next );
	// If first is 1 and the failed constructor had taken 2, next would be 3, not 2.
	EXPECT_EQ( next, first + 1 );
	glDeleteBuffers( 1, &first );
	glDeleteBuffers( 1, &next );
}

TEST_F( BufferTest, SizeIsTheUploadedByteCountAndConstructionKeepsTheArrayBinding )
{
	BufferPtr outer = makeBuffer( 4 );
	Buffer::ScopedBinding scoped( *outer, GL_ARRAY_BUFFER );
	const GLint bound = binding( GL_ARRAY_BUFFER_BINDING );

	const unsigned char bytes[12] = {};
	BufferPtr buffer = new Buffer( bytes, sizeof( bytes ), GL_ARRAY_BUFFER, GL_STATIC_DRAW );
	EXPECT_EQ( binding( GL_ARRAY_BUFFER_BINDING ), bound );
	EXPECT_EQ( buffer->size(), 12u );
	// Checked again because size() must leave the binding alone too.
	EXPECT_EQ( binding( GL_ARRAY_BUFFER_BINDING ), bound );
}

TEST_F( BufferTest, TheFilledStoreHoldsTheData )
{
	const float values[3] = { 1.5f, -2.0f, 3.25f };
	// Filled through one target and read through another, since a store belongs to the buffer and
	// not to a target. The values are exact in binary, so they can be compared with ==.
	BufferPtr buffer = new Buffer( values, sizeof( values ), GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW );
	float readBack[3] = {};
	{
		Buffer::ScopedBinding scoped( *buffer, GL_ARRAY_BUFFER );
		glGetBufferSubData( GL_ARRAY_BUFFER, 0, sizeof( readBack ), readBack );
	}
	EXPECT_EQ( readBack[0], 1.5f );
	EXPECT_EQ( readBack[1], -2.0f );
	EXPECT_EQ( readBack[2], 3.25f );
}

TEST_F( BufferTest, TheTypeNameIsNotQualified )
{
	BufferPtr buffer = makeBuffer( 4 );
	EXPECT_STREQ( buffer->typeName(), "Buffer" );
	EXPECT_TRUE( buffer->isInstanceOf( "Buffer" ) );
	EXPECT_FALSE( buffer->isInstanceOf( "VorcelGL::Buffer" ) );
	EXPECT_TRUE( buffer->isInstanceOf( "RunTimeTyped" ) );
}
