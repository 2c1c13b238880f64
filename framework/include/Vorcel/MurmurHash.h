#ifndef VORCEL_MURMURHASH_H
#define VORCEL_MURMURHASH_H

#include "Vorcel/Export.h"
#include "Vorcel/InternedString.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"
#include "Imath/ImathQuat.h"
#include "Imath/ImathVec.h"
#include "Imath/half.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

namespace Vorcel
{

namespace Detail
{

/// True for the types whose bytes are their value: numbers (bool excepted) and the
/// Imath values made of them. Arrays of these are hashed in one pass over their bytes.
template<class T> struct IsHashedAsBytes : std::bool_constant<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>> {};
template<> struct IsHashedAsBytes<Imath::half> : std::true_type {};
template<class T> struct IsHashedAsBytes<Imath::Vec2<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Vec3<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Vec4<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Color3<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Color4<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Box<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Matrix33<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Matrix44<T>> : IsHashedAsBytes<T> {};
template<class T> struct IsHashedAsBytes<Imath::Quat<T>> : IsHashedAsBytes<T> {};

} // namespace Detail

/// A 128-bit hash, built by appending values. Every append is one XXH3-128 pass
/// (xxHash) over the value's bytes, seeded with the first word of the hash so far and
/// folded with its second, so the order of appends matters; on a fresh hash one pass
/// gives XXH3-128 with seed 0 (low word first). An append of no bytes changes nothing.
/// Strings append their length, then their bytes. The name is the class's first one.
class VORCEL_API MurmurHash
{

	public :

		MurmurHash()
			:	m_h1( 0 ), m_h2( 0 )
		{
		}

		MurmurHash( uint64_t h1, uint64_t h2 )
			:	m_h1( h1 ), m_h2( h2 )
		{
		}

		uint64_t h1() const
		{
			return m_h1;
		}

		uint64_t h2() const
		{
			return m_h2;
		}

		bool operator==( const MurmurHash &other ) const
		{
			return m_h1 == other.m_h1 && m_h2 == other.m_h2;
		}

		bool operator!=( const MurmurHash &other ) const
		{
			return !( *this == other );
		}

		bool operator<( const MurmurHash &other ) const
		{
			return m_h1 < other.m_h1 || ( m_h1 == other.m_h1 && m_h2 < other.m_h2 );
		}

		/// 32 lower-case hexadecimal digits, h1 first.
		std::string toString() const;

		MurmurHash &append( bool data );
		MurmurHash &append( char data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( signed char data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( unsigned char data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( short data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( unsigned short data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( int data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( unsigned int data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( long data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( unsigned long data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( long long data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( unsigned long long data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( Imath::half data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( float data ) { return appendBytes( &data, sizeof( data ) ); }
		MurmurHash &append( double data ) { return appendBytes( &data, sizeof( data ) ); }

		MurmurHash &append( const char *data );
		/// Pointers other than texts would otherwise hash as a bool.
		template<class T> MurmurHash &append( const T *data ) = delete;
		MurmurHash &append( const std::string &data );
		MurmurHash &append( const InternedString &data );
		MurmurHash &append( const MurmurHash &data );

		template<class T> MurmurHash &append( const Imath::Vec2<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Vec3<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Vec4<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Color3<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Color4<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Box<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Matrix33<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Matrix44<T> &data ) { return appendValue( data ); }
		template<class T> MurmurHash &append( const Imath::Quat<T> &data ) { return appendValue( data ); }

		/// A whole array: numbers and Imath values in one pass over `count * sizeof( T )`
		/// bytes, other types (strings, interned strings, bools) element by element.
		/// The count is not appended: callers that need it append it themselves.
		template<class T>
		MurmurHash &append( const T *data, size_t count )
		{
			if constexpr( Detail::IsHashedAsBytes<T>::value )
			{
				return appendBytes( data, count * sizeof( T ) );
			}
			else
			{
				for( size_t i = 0; i < count; ++i )
				{
					append( data[i] );
				}
				return *this;
			}
		}

		/// One pass over raw bytes.
		MurmurHash &appendBytes( const void *data, size_t bytes );

	private :

		template<class T>
		MurmurHash &appendValue( const T &data )
		{
			static_assert( Detail::IsHashedAsBytes<T>::value, "value must be made of numbers alone" );
			return appendBytes( &data, sizeof( T ) );
		}

		uint64_t m_h1;
		uint64_t m_h2;

};

VORCEL_API std::ostream &operator<<( std::ostream &o, const MurmurHash &hash );

/// Gathers the appends of a value made of many small parts (a primitive's type, names, counts
/// and short arrays) into one pass of a running hash, where appending each would be a pass of its
/// own: the passes of a running hash depend on one another, so a dozen short ones cost a dozen
/// times one. The bytes gathered reach the hash when the buffer fills, at `flush()` and when the
/// buffer goes. A run too long for the buffer flushes it and is a pass of its own.
///
/// Nothing marks where one append ends and the next begins: a value of varying length is told
/// apart by the count appended before it (strings do so themselves). Equal appends give equal
/// hashes; what a buffer gives differs from the same appends made to the hash directly.
class HashBuffer
{

	public :

		/// The most bytes one pass takes: XXH3's short and middle paths, which have no set-up.
		static constexpr size_t capacity = 240;

		explicit HashBuffer( MurmurHash &hash )
			:	m_hash( hash ), m_size( 0 )
		{
		}

		HashBuffer( const HashBuffer & ) = delete;
		HashBuffer &operator=( const HashBuffer & ) = delete;

		~HashBuffer()
		{
			flush();
		}

		HashBuffer &append( bool data )
		{
			const unsigned char byte = data ? 1 : 0;
			return appendBytes( &byte, 1 );
		}

		/// Numbers and the Imath values made of them, as their bytes.
		template<class T, std::enable_if_t<Detail::IsHashedAsBytes<T>::value, int> = 0>
		HashBuffer &append( const T &data )
		{
			return appendBytes( &data, sizeof( T ) );
		}

		/// Pointers other than strings would otherwise be taken as a bool.
		template<class T> HashBuffer &append( const T *data ) = delete;

		/// The length, then the bytes, as a running hash takes a string.
		HashBuffer &append( const std::string &data )
		{
			append( uint64_t( data.size() ) );
			return appendBytes( data.data(), data.size() );
		}

		HashBuffer &appendBytes( const void *data, size_t bytes )
		{
			if( bytes > capacity - m_size )
			{
				flush();
				if( bytes > capacity )
				{
					m_hash.appendBytes( data, bytes );
					return *this;
				}
			}
			copy( m_bytes + m_size, static_cast<const unsigned char *>( data ), bytes );
			m_size += bytes;
			return *this;
		}

		/// Hands what is gathered to the hash, which it gives for appends of its own.
		MurmurHash &flush()
		{
			m_hash.appendBytes( m_bytes, m_size );
			m_size = 0;
			return m_hash;
		}

	private :

		// Most runs are a name or a short array of a few bytes, whose copy is a call of its own
		// when the length is not known where it is compiled: up to 16 bytes are two overlapping
		// moves in place.
		static void copy( unsigned char *to, const unsigned char *from, size_t bytes )
		{
			if( bytes >= 8 && bytes <= 16 )
			{
				std::memcpy( to, from, 8 );
				std::memcpy( to + bytes - 8, from + bytes - 8, 8 );
			}
			else if( bytes >= 4 && bytes < 8 )
			{
				std::memcpy( to, from, 4 );
				std::memcpy( to + bytes - 4, from + bytes - 4, 4 );
			}
			else if( bytes && bytes < 4 )
			{
				to[0] = from[0];
				to[bytes / 2] = from[bytes / 2];
				to[bytes - 1] = from[bytes - 1];
			}
			else if( bytes )
			{
				std::memcpy( to, from, bytes );
			}
		}

		MurmurHash &m_hash;
		size_t m_size;
		unsigned char m_bytes[capacity];

};

} // namespace Vorcel

#endif // VORCEL_MURMURHASH_H
