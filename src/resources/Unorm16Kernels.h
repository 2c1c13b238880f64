#ifndef VORCELGL_UNORM16KERNELS_H
#define VORCELGL_UNORM16KERNELS_H

// The row kernels of the colour textures' 16-bit normalised transfers, four pixels at a time where
// SSE2 is there. Floats are converted on our side instead of by GL, which is faster, so every value
// must come out as GL itself would make it.

#include <cstddef>
#include <cstdint>

#if defined( __SSE2__ )
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace VorcelGL
{

namespace Detail
{

/// GL's conversion of a float into a 16-bit normalised value, as Mesa makes it: clamped to 0 to 1
/// (NaN to 0), scaled by 65535 in single precision and rounded to nearest, ties upwards.
inline uint16_t unorm16( float value )
{
	const float clamped = value > 0.0f ? ( value > 1.0f ? 1.0f : value ) : 0.0f;
	return static_cast<uint16_t>( clamped * 65535.0f + 0.5f );
}

/// GL's conversion of a 16-bit normalised value into a float, as Mesa makes it.
inline float unorm16ToFloat( uint16_t value )
{
	return float( value ) * ( 1.0f / 65535.0f );
}

/// One row of four float channels interleaved as GL_RGBA unsigned shorts, each value as `unorm16`
/// makes it. Four pixels at a time by the same single-precision steps in the same order (a maximum
/// that takes NaN to 0, a minimum, a product, a sum, a truncation), so the values are the same.
inline void interleaveRowAsUnorm16RGBA( const float *const in[4], size_t width, uint16_t *out )
{
	size_t x = 0;
#if defined( __SSE2__ )
	const __m128 zero = _mm_setzero_ps();
	const __m128 one = _mm_set1_ps( 1.0f );
	const __m128 scale = _mm_set1_ps( 65535.0f );
	const __m128 half = _mm_set1_ps( 0.5f );
	// SSE2 packs with signed saturation only: values go through it offset by 32768.
	const __m128i offset32 = _mm_set1_epi32( 32768 );
	const __m128i offset16 = _mm_set1_epi16( -32768 );
	for( ; x + 4 <= width; x += 4 )
	{
		__m128 c[4];
		for( unsigned k = 0; k < 4; ++k )
		{
			const __m128 clamped = _mm_min_ps( _mm_max_ps( _mm_loadu_ps( in[k] + x ), zero ), one );
			c[k] = _mm_castsi128_ps( _mm_cvttps_epi32( _mm_add_ps( _mm_mul_ps( clamped, scale ), half ) ) );
		}
		// From four channels of four pixels to four pixels of four channels.
		_MM_TRANSPOSE4_PS( c[0], c[1], c[2], c[3] );
		for( unsigned p = 0; p < 4; p += 2 )
		{
			const __m128i pair = _mm_packs_epi32(
				_mm_sub_epi32( _mm_castps_si128( c[p] ), offset32 ),
				_mm_sub_epi32( _mm_castps_si128( c[p + 1] ), offset32 )
			);
			_mm_storeu_si128( reinterpret_cast<__m128i *>( out ), _mm_xor_si128( pair, offset16 ) );
			out += 8;
		}
	}
#endif
	for( ; x < width; ++x )
	{
		for( unsigned k = 0; k < 4; ++k )
		{
			*out++ = unorm16( in[k][x] );
		}
	}
}

/// One row of GL_RGBA unsigned shorts split into four float rows, each value as `unorm16ToFloat`
/// makes it (an exact conversion and one product, four pixels at a time).
inline void splitRowFromUnorm16RGBA( const uint16_t *in, size_t width, float *const out[4] )
{
	size_t x = 0;
#if defined( __SSE2__ )
	const __m128 scale = _mm_set1_ps( 1.0f / 65535.0f );
	const __m128i zero = _mm_setzero_si128();
	for( ; x + 4 <= width; x += 4 )
	{
		const __m128i first = _mm_loadu_si128( reinterpret_cast<const __m128i *>( in + 4 * x ) );
		const __m128i second = _mm_loadu_si128( reinterpret_cast<const __m128i *>( in + 4 * x + 8 ) );
		__m128 p[4] = {
			_mm_mul_ps( _mm_cvtepi32_ps( _mm_unpacklo_epi16( first, zero ) ), scale ),
			_mm_mul_ps( _mm_cvtepi32_ps( _mm_unpackhi_epi16( first, zero ) ), scale ),
			_mm_mul_ps( _mm_cvtepi32_ps( _mm_unpacklo_epi16( second, zero ) ), scale ),
			_mm_mul_ps( _mm_cvtepi32_ps( _mm_unpackhi_epi16( second, zero ) ), scale ),
		};
		_MM_TRANSPOSE4_PS( p[0], p[1], p[2], p[3] );
		for( unsigned k = 0; k < 4; ++k )
		{
			_mm_storeu_ps( out[k] + x, p[k] );
		}
	}
#endif
	for( ; x < width; ++x )
	{
		for( unsigned k = 0; k < 4; ++k )
		{
			out[k][x] = unorm16ToFloat( in[4 * x + k] );
		}
	}
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_UNORM16KERNELS_H
