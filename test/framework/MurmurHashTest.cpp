/*
 * Pins down the values a running MurmurHash gives: one appendBytes pass is XXH3 with 128 bits,
 * seeded with the hash's first word, so each pass depends on those before it. The first tests
 * compare single passes with fixed values and with the xxHash header compiled into this test. The
 * later ones check what typed appends feed into a pass, such as number widths, string boundaries
 * and whole arrays, and that a HashBuffer joins short appends into fewer passes. The tests share
 * no state.
 */
#include "Vorcel/MurmurHash.h"

#include "gtest/gtest.h"

#define XXH_INLINE_ALL
#include "xxhash.h"

#include <cstring>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <vector>

using namespace Vorcel;

TEST( MurmurHashTest, OnePassOverBytesIsXXH3With128Bits )
{
	// The XXH3-128 value for seed 0 (xxHash 0.8), low word first.
	MurmurHash h;
	const char *text = "The quick brown fox jumps over the lazy dog";
	h.appendBytes( text, std::strlen( text ) );
	EXPECT_EQ( h.h1(), 0x24a1cc2e3a8a7651ULL );
	EXPECT_EQ( h.h2(), 0xddd650205ca3e7faULL );

	// Zero bytes must leave a fresh hash as it was, whereas an empty string, tested further down,
	// must change it.
	MurmurHash empty;
	empty.appendBytes( "", 0 );
	EXPECT_EQ( empty, MurmurHash() );
}

TEST( MurmurHashTest, LongPassesGiveXXH3WhicheverVectorUnitRunsThem )
{
	// Past 240 bytes XXH3 runs its vector loop, which the hash may run with another unit than the
	// reference below (built for this test's own target): the values must not differ.
	for( size_t length : { size_t( 241 ), size_t( 1024 ), size_t( 100000 ), size_t( 1 << 20 ) + 7 } )
	{
		std::vector<unsigned char> bytes( length );
		for( size_t i = 0; i < length; ++i )
		{
			// The shift makes each 256-byte block differ from the one before: byte 0 is 0 but byte
			// 256 is 1, where i * 131 alone would repeat. Blocks read twice or in the wrong order
			// therefore change the result.
			bytes[i] = static_cast<unsigned char>( i * 131 + ( i >> 8 ) );
		}
		const XXH128_hash_t expected = XXH3_128bits_withSeed( bytes.data(), length, 0 );
		MurmurHash h;
		h.appendBytes( bytes.data(), length );
		EXPECT_EQ( h.h1(), expected.low64 ) << "length " << length;
		EXPECT_EQ( h.h2(), expected.high64 ) << "length " << length;
	}
}

TEST( MurmurHashTest, ShortPassesOfARunningHashAreXXH3SeededWithItsFirstWord )
{
	// Short appends take XXH3's short paths directly: every length of each of them, with a seed as
	// a running hash gives it, must give what the whole XXH3 function gives.
	for( uint64_t seed : { uint64_t( 0 ), uint64_t( 0x9e3779b97f4a7c15ULL ), ~uint64_t( 0 ) } )
	{
		// The range crosses the lengths 16, 128 and 240, after which XXH3 changes its method.
		// Length 0 is left out because an empty append leaves the hash alone.
		for( size_t length = 1; length <= 260; ++length )
		{
			std::vector<unsigned char> bytes( length );
			for( size_t i = 0; i < length; ++i )
			{
				bytes[i] = static_cast<unsigned char>( i * 37 + 11 );
			}
			const XXH128_hash_t expected = XXH3_128bits_withSeed( bytes.data(), length, seed );
			// A second word of 0 is folded in unchanged.
			MurmurHash h( seed, 0 );
			h.appendBytes( bytes.data(), length );
			EXPECT_EQ( h.h1(), expected.low64 ) << "length " << length << " seed " << seed;
			EXPECT_EQ( h.h2(), expected.high64 ) << "length " << length << " seed " << seed;
		}
	}
}

TEST( MurmurHashTest, EveryByteOfEveryLengthCounts )
{
	// A tail byte that the block loop or the tail mixing forgot would leave the hash unchanged.
	for( size_t length = 1; length <= 40; ++length )
	{
		std::vector<unsigned char> bytes( length );
		// Bytes run from 1 to at most 40, so they are distinct, and flipping the top bit below
		// gives a value not yet present: 1 becomes 129.
		std::iota( bytes.begin(), bytes.end(), 1 );
		const MurmurHash original = MurmurHash().appendBytes( bytes.data(), length );
		for( size_t i = 0; i < length; ++i )
		{
			std::vector<unsigned char> changed = bytes;
			changed[i] ^= 0x80;
			EXPECT_NE( MurmurHash().appendBytes( changed.data(), length ), original ) << "length " << length << " byte " << i;
		}
	}
}

TEST( MurmurHashTest, AppendsAreOrderedAndStringsKeepTheirBoundaries )
{
	struct Case { const char *what; MurmurHash a; MurmurHash b; };
	// Each pair differs in one respect alone. "ab", "c" and "a", "bc" hold the same characters, so
	// the string lengths must count; the two number widths hold the same value in 4 and 8 bytes;
	// the last pair ends with the same float, so the difference must come through the seed.
	const Case cases[] = {
		{ "order of numbers", MurmurHash().append( 1 ).append( 2 ), MurmurHash().append( 2 ).append( 1 ) },
		{ "string boundaries", MurmurHash().append( std::string( "ab" ) ).append( std::string( "c" ) ), MurmurHash().append( std::string( "a" ) ).append( std::string( "bc" ) ) },
		{ "an empty string counts", MurmurHash().append( std::string() ), MurmurHash() },
		{ "number widths", MurmurHash().append( 1 ), MurmurHash().append( int64_t( 1 ) ) },
		{ "bools", MurmurHash().append( true ), MurmurHash().append( false ) },
		{ "seeded by what came before", MurmurHash().append( 1 ).append( 5.0f ), MurmurHash().append( 2 ).append( 5.0f ) },
	};
	for( const auto &c : cases )
	{
		EXPECT_NE( c.a, c.b ) << c.what;
	}
}

TEST( MurmurHashTest, ABufferGathersShortAppendsIntoOnePassAndPassesLongRunsOn )
{
	// What a buffer gives is fixed by what was appended alone, wherever its passes fall.
	const std::vector<unsigned char> run( HashBuffer::capacity + 1, 7 );
	// Leaves 4 bytes free, too few for the 8-byte number appended after it, which must move whole
	// to the next pass and not be split.
	const std::vector<unsigned char> fills( HashBuffer::capacity - 4, 9 );
	// Each append in `expected` goes straight to a hash and is a pass of its own, so the calls
	// there spell out where the buffer's passes must fall.
	struct Case { const char *what; std::function<void ( HashBuffer & )> appends; MurmurHash expected; };
	// The 15 bytes of the first case are a 4-byte int, lowest byte first, a 1-byte bool, the
	// string's length in 8 bytes and its 2 characters. In the last case, without the flush, 2
	// would reach the hash before 1.
	const Case cases[] = {
		{
			"short values, one pass over their bytes",
			[]( HashBuffer &b ) { b.append( 1 ).append( true ).append( std::string( "ab" ) ); },
			MurmurHash().appendBytes( "\1\0\0\0\1\2\0\0\0\0\0\0\0ab", 15 )
		},
		{
			"a run longer than the buffer, a pass of its own after what came before",
			[&]( HashBuffer &b ) { b.append( 1 ); b.appendBytes( run.data(), run.size() ); b.append( 2 ); },
			MurmurHash().append( 1 ).appendBytes( run.data(), run.size() ).append( 2 )
		},
		{
			"a value the full buffer has no room for, the first of the next pass",
			[&]( HashBuffer &b ) { b.appendBytes( fills.data(), fills.size() ); b.append( uint64_t( 3 ) ); },
			MurmurHash().appendBytes( fills.data(), fills.size() ).append( uint64_t( 3 ) )
		},
		{
			"a flush in the middle, for appends made to the hash itself",
			[]( HashBuffer &b ) { b.append( 1 ); b.flush().append( 2 ); b.append( 3 ); },
			MurmurHash().append( 1 ).append( 2 ).append( 3 )
		},
	};
	for( const auto &c : cases )
	{
		MurmurHash h;
		{
			// The inner scope destroys the buffer before h is read: bytes still gathered reach the
			// hash at that point, as most cases call no flush.
			HashBuffer buffer( h );
			c.appends( buffer );
		}
		EXPECT_EQ( h, c.expected ) << c.what;
	}

	// Strings keep their boundaries in a buffer too.
	MurmurHash split;
	MurmurHash joined;
	// The temporary buffers die at the end of each statement, so both hashes are complete when
	// compared.
	HashBuffer( split ).append( std::string( "a" ) ).append( std::string( "bc" ) );
	HashBuffer( joined ).append( std::string( "ab" ) ).append( std::string( "c" ) );
	EXPECT_NE( split, joined );
}

TEST( MurmurHashTest, TextsHashAlikeWhateverTheirStringType )
{
	const MurmurHash expected = MurmurHash().append( std::string( "gl:mode" ) );
	// A pointer converts to bool more readily than to std::string, so a literal has to be shown to
	// hash as text.
	EXPECT_EQ( MurmurHash().append( "gl:mode" ), expected );
	EXPECT_EQ( MurmurHash().append( InternedString( "gl:mode" ) ), expected );
}

TEST( MurmurHashTest, ArraysAreHashedInOnePassOverTheirBytes )
{
	const std::vector<Imath::V3f> points = { Imath::V3f( 1, 2, 3 ), Imath::V3f( 4, 5, 6 ) };
	const MurmurHash array = MurmurHash().append( points.data(), points.size() );
	// Two points make one pass over 24 bytes; the element count is not hashed.
	EXPECT_EQ( array, MurmurHash().appendBytes( points.data(), points.size() * sizeof( Imath::V3f ) ) );

	// Here each point is a pass of 12 bytes, the second seeded by the first. Swapping an array
	// append for a loop therefore changes the hash.
	MurmurHash valueByValue;
	for( const auto &p : points )
	{
		valueByValue.append( p );
	}
	EXPECT_NE( array, valueByValue );

	// Strings cannot be one run of bytes: each keeps its own boundary.
	const std::string split[] = { "a", "bc" };
	const std::string joined[] = { "ab", "c" };
	EXPECT_NE( MurmurHash().append( split, 2 ), MurmurHash().append( joined, 2 ) );
}

TEST( MurmurHashTest, ImathValuesHashTheirComponents )
{
	EXPECT_EQ( MurmurHash().append( Imath::V3f( 1, 2, 3 ) ), MurmurHash().append( Imath::V3f( 1, 2, 3 ) ) );
	EXPECT_NE( MurmurHash().append( Imath::V3f( 1, 2, 3 ) ), MurmurHash().append( Imath::V3f( 1, 2, 4 ) ) );
	Imath::M44f m;
	Imath::M44f n;
	// A default matrix is the identity, so the two differ in the last of 16 elements alone.
	n[3][3] = 2;
	EXPECT_NE( MurmurHash().append( m ), MurmurHash().append( n ) );
	EXPECT_NE( MurmurHash().append( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ) ), MurmurHash().append( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 2 ) ) ) );
}

TEST( MurmurHashTest, ComparesByBothWordsAndPrintsThemInOrder )
{
	const MurmurHash a( 0x0123456789abcdefULL, 0xfedcba9876543210ULL );
	EXPECT_EQ( a.toString(), "0123456789abcdeffedcba9876543210" );
	// Each word is padded to 16 digits, so the text is 32 long even for small values.
	EXPECT_EQ( MurmurHash( 0, 1 ).toString(), "00000000000000000000000000000001" );

	EXPECT_NE( MurmurHash( 1, 2 ), MurmurHash( 1, 3 ) );
	EXPECT_NE( MurmurHash( 1, 2 ), MurmurHash( 0, 2 ) );
	// The first word decides, although 9 is greater than 0 in the second; that one counts when the
	// first words are equal.
	EXPECT_TRUE( MurmurHash( 1, 9 ) < MurmurHash( 2, 0 ) );
	EXPECT_TRUE( MurmurHash( 1, 2 ) < MurmurHash( 1, 3 ) );
	// Equal hashes are not less than each other, as ordered containers require.
	EXPECT_FALSE( MurmurHash( 1, 3 ) < MurmurHash( 1, 3 ) );
}
