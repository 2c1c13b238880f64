/*
 * Folds data into a 128-bit hash kept as two 64-bit words. Each appendBytes() call starts from the
 * current words and ends with a full finalisation, so appends chain and their order matters. So
 * does the way the data is split: appending "ab" and then "c" differs from appending "abc". The
 * other appends reduce their argument to bytes and go through the same path.
 */
#include "Vorcel/MurmurHash.h"

#include <cstring>
#include <ostream>

using namespace Vorcel;

namespace
{

const uint64_t g_c1 = 0x87c37b91114253d5ULL;
const uint64_t g_c2 = 0x4cf5ad432745937fULL;

// Needs r from 1 to 63, since shifting a 64-bit value by 64 is undefined.
inline uint64_t rotl( uint64_t x, int r )
{
	return ( x << r ) | ( x >> ( 64 - r ) );
}

inline uint64_t fmix( uint64_t k )
{
	k ^= k >> 33;
	k *= 0xff51afd7ed558ccdULL;
	k ^= k >> 33;
	k *= 0xc4ceb9fe1a85ec53ULL;
	k ^= k >> 33;
	return k;
}

inline uint64_t load64( const unsigned char *p )
{
	// memcpy, so that unaligned arrays (char data, strings) are read safely.
	uint64_t result;
	std::memcpy( &result, p, sizeof( result ) );
	return result;
}

inline uint64_t mixK1( uint64_t k1 )
{
	k1 *= g_c1;
	k1 = rotl( k1, 31 );
	k1 *= g_c2;
	return k1;
}

// Swaps the constants and uses another rotation than mixK1(), so the same word mixes differently
// in each half.
inline uint64_t mixK2( uint64_t k2 )
{
	k2 *= g_c2;
	k2 = rotl( k2, 33 );
	k2 *= g_c1;
	return k2;
}

} // namespace

MurmurHash &MurmurHash::appendBytes( const void *data, size_t bytes )
{
	const unsigned char *p = static_cast<const unsigned char *>( data );
	// With 37 bytes there are two blocks and a tail of 5.
	const size_t numBlocks = bytes / 16;

	uint64_t h1 = m_h1;
	uint64_t h2 = m_h2;

	for( size_t i = 0; i < numBlocks; ++i, p += 16 )
	{
		h1 ^= mixK1( load64( p ) );
		h1 = rotl( h1, 27 );
		h1 += h2;
		h1 = h1 * 5 + 0x52dce729;

		h2 ^= mixK2( load64( p + 8 ) );
		h2 = rotl( h2, 31 );
		h2 += h1;
		h2 = h2 * 5 + 0x38495ab5;
	}

	const size_t tail = bytes & 15;
	uint64_t k1 = 0;
	uint64_t k2 = 0;
	// Packs tail bytes 8 and up into k2, lowest byte first. For a tail of 11, p[10] is shifted by
	// 16, p[9] by 8 and p[8] by 0; p[0] to p[7] then go into k1.
	for( size_t i = tail; i > 8; --i )
	{
		k2 ^= uint64_t( p[i - 1] ) << ( ( i - 9 ) * 8 );
	}
	for( size_t i = std::min<size_t>( tail, 8 ); i > 0; --i )
	{
		k1 ^= uint64_t( p[i - 1] ) << ( ( i - 1 ) * 8 );
	}
	if( tail > 8 )
	{
		h2 ^= mixK2( k2 );
	}
	if( tail )
	{
		h1 ^= mixK1( k1 );
	}

	// Without the length, one zero byte and two zero bytes would hash alike, as both leave k1 at
	// 0.
	h1 ^= bytes;
	h2 ^= bytes;
	h1 += h2;
	h2 += h1;
	h1 = fmix( h1 );
	h2 = fmix( h2 );
	h1 += h2;
	h2 += h1;

	m_h1 = h1;
	m_h2 = h2;
	return *this;
}

MurmurHash &MurmurHash::append( bool data )
{
	const unsigned char byte = data ? 1 : 0;
	return appendBytes( &byte, 1 );
}

namespace
{

// The length goes first as a value of its own: a pass over zero bytes leaves a
// fresh hash unchanged, and an empty string must not vanish from the hash.
inline MurmurHash &appendText( MurmurHash &h, const char *data, size_t size )
{
	h.append( uint64_t( size ) );
	return h.appendBytes( data, size );
}

} // namespace

MurmurHash &MurmurHash::append( const char *data )
{
	return appendText( *this, data ? data : "", data ? std::strlen( data ) : 0 );
}

MurmurHash &MurmurHash::append( const std::string &data )
{
	return appendText( *this, data.data(), data.size() );
}

MurmurHash &MurmurHash::append( const InternedString &data )
{
	// Hashes the text, not the address of the interned string, which can differ between runs.
	return append( data.string() );
}

MurmurHash &MurmurHash::append( const MurmurHash &data )
{
	const uint64_t words[2] = { data.m_h1, data.m_h2 };
	return appendBytes( words, sizeof( words ) );
}

std::string MurmurHash::toString() const
{
	static const char digits[] = "0123456789abcdef";
	std::string result( 32, '0' );
	for( int i = 0; i < 16; ++i )
	{
		// Fills from the right, lowest four bits first: an m_h1 of 0x1f puts 'f' at 15 and '1' at
		// 14, and the rest stay '0'.
		result[15 - i] = digits[( m_h1 >> ( i * 4 ) ) & 0xf];
		result[31 - i] = digits[( m_h2 >> ( i * 4 ) ) & 0xf];
	}
	return result;
}

std::ostream &Vorcel::operator<<( std::ostream &o, const MurmurHash &hash )
{
	return o << hash.toString();
}
