/*
 * Checks that equal texts share one stored string, that values sort by their text, and that both
 * hold however the strings came to be interned, including by several threads at once.
 */
#include "Vorcel/InternedString.h"

#include "gtest/gtest.h"

#include <string>
#include <thread>
#include <vector>

using namespace Vorcel;

TEST( InternedStringTest, EqualTextsAreOneValue )
{
	const std::string text = "interned:test";
	const InternedString a( "interned:test" );
	const InternedString b( text );
	// The length cuts the text after 13 characters, leaving "interned:test".
	const InternedString c( "interned:test:longer", 13 );
	EXPECT_EQ( a, b );
	EXPECT_EQ( a, c );
	// Compares addresses, not characters, so the storage itself must be shared.
	EXPECT_EQ( a.c_str(), b.c_str() );
	EXPECT_EQ( a.string(), text );
	EXPECT_NE( a, InternedString( "interned:other" ) );

	EXPECT_EQ( InternedString(), InternedString( "" ) );
	EXPECT_EQ( InternedString( static_cast<const char *>( nullptr ) ), InternedString() );
}

TEST( InternedStringTest, OrderIsByText )
{
	// Interned in reverse order, so that an order by address would disagree.
	const InternedString c( "ordering:c" );
	const InternedString b( "ordering:b" );
	const InternedString a( "ordering:a" );
	EXPECT_TRUE( a < b );
	EXPECT_TRUE( b < c );
	EXPECT_FALSE( c < a );
	EXPECT_FALSE( a < a );
}

TEST( InternedStringTest, ThreadsInterningTheSameTextsGetTheSameValues )
{
	const size_t numThreads = 8;
	const size_t numStrings = 2000;
	// Sized up front, so that each thread writes only to its own vector and needs no lock.
	std::vector<std::vector<const char *>> results( numThreads, std::vector<const char *>( numStrings ) );
	std::vector<std::thread> threads;
	for( size_t t = 0; t < numThreads; ++t )
	{
		threads.emplace_back( [t, &results] {
			// Each thread walks the texts from its own starting point, so that first uses race.
			for( size_t i = 0; i < numStrings; ++i )
			{
				// Thread 7 starts at 7 * 251 = 1757 and wraps to 0 after 243 steps, so it still
				// visits each text once.
				const size_t index = ( i + t * 251 ) % numStrings;
				// The value is a temporary; the later comparison relies on its text staying at the
				// same address.
				results[t][index] = InternedString( "threaded:" + std::to_string( index ) ).c_str();
			}
		} );
	}
	for( auto &thread : threads )
	{
		thread.join();
	}

	for( size_t i = 0; i < numStrings; ++i )
	{
		EXPECT_EQ( results[0][i], InternedString( "threaded:" + std::to_string( i ) ).c_str() );
		for( size_t t = 1; t < numThreads; ++t )
		{
			ASSERT_EQ( results[t][i], results[0][i] ) << "thread " << t << " string " << i;
		}
	}
}
