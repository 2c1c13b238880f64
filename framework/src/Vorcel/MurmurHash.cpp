#include "Vorcel/MurmurHash.h"

#include <cstring>
#include <ostream>

using namespace Vorcel;

// Inlined, so that the compiler sees the whole of XXH3 and gives it the vector unit the build
// targets (SSE2 on any x86-64), without a call through a shared library. Its AVX2 loop is compiled
// besides, for the CPUs that have it; every variant computes the same values.
#define XXH_INLINE_ALL
#if defined( __x86_64__ ) && defined( __GNUC__ ) && !defined( __AVX2__ )
#define XXH_DISPATCH_AVX2 1
#define XXH_TARGET_AVX2 __attribute__( ( __target__( "avx2" ) ) )
#define VORCEL_HASH_AVX2
#endif
#include "xxhash.h"

namespace
{

#ifdef VORCEL_HASH_AVX2

// Long inputs are where the vector unit counts; short ones take the common path.
__attribute__( ( __target__( "avx2" ) ) ) XXH128_hash_t hashAVX2( const void *data, size_t bytes, uint64_t seed )
{
	if( bytes <= XXH3_MIDSIZE_MAX )
	{
		return XXH3_128bits_withSeed( data, bytes, seed );
	}
	return XXH3_hashLong_128b_withSeed_internal( data, bytes, seed, XXH3_accumulate_512_avx2, XXH3_scrambleAcc_avx2, XXH3_initCustomSecret_avx2 );
}

XXH128_hash_t hash128( const void *data, size_t bytes, uint64_t seed )
{
	static const bool g_avx2 = __builtin_cpu_supports( "avx2" );
	return g_avx2 ? hashAVX2( data, bytes, seed ) : XXH3_128bits_withSeed( data, bytes, seed );
}

#else

XXH128_hash_t hash128( const void *data, size_t bytes, uint64_t seed )
{
	return XXH3_128bits_withSeed( data, bytes, seed );
}

#endif

// MurmurHash3's finaliser: a bijection of 64 bits that leaves 0 at 0.
inline uint64_t fmix( uint64_t k )
{
	k ^= k >> 33;
	k *= 0xff51afd7ed558ccdULL;
	k ^= k >> 33;
	k *= 0xc4ceb9fe1a85ec53ULL;
	k ^= k >> 33;
	return k;
}

} // namespace

MurmurHash &MurmurHash::appendBytes( const void *data, size_t bytes )
{
	// Nothing appended, nothing changed: what must count (a length, a type) is appended as a
	// value of its own.
	if( !bytes )
	{
		return *this;
	}
	// The first word seeds the pass and the second is folded into its result, so neither is lost;
	// on a fresh hash (both 0) one pass is exactly XXH3-128 with seed 0.
	// Most appends are single numbers: XXH3's own path for up to 16 bytes, taken here directly so
	// that it is compiled in place rather than behind the dispatch on the length.
	const XXH128_hash_t pass = bytes <= 16 ?
		XXH3_len_0to16_128b( static_cast<const xxh_u8 *>( data ), bytes, XXH3_kSecret, m_h1 ) :
		hash128( data, bytes, m_h1 )
	;
	m_h1 = pass.low64 ^ m_h2;
	m_h2 = pass.high64 + fmix( m_h2 );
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
