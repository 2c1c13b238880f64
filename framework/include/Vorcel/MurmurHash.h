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

} // namespace Vorcel

#endif // VORCEL_MURMURHASH_H
