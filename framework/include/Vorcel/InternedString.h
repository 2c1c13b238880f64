#ifndef VORCEL_INTERNEDSTRING_H
#define VORCEL_INTERNEDSTRING_H

#include "Vorcel/Export.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

namespace Vorcel
{

/// A string kept once per process: equal texts give one value, so copies and
/// comparisons for equality are a pointer's cost. The texts live until the
/// process ends. Construction is thread-safe.
class VORCEL_API InternedString
{

	public :

		/// The empty string.
		InternedString();
		InternedString( const char *value );
		InternedString( const std::string &value );
		InternedString( const char *value, size_t length );

		const std::string &string() const
		{
			return *m_value;
		}

		const char *c_str() const
		{
			return m_value->c_str();
		}

		size_t size() const
		{
			return m_value->size();
		}

		operator const std::string &() const
		{
			return *m_value;
		}

		/// By identity.
		bool operator==( const InternedString &other ) const
		{
			return m_value == other.m_value;
		}

		bool operator!=( const InternedString &other ) const
		{
			return m_value != other.m_value;
		}

		/// By text, so that maps of interned strings iterate in alphabetical order.
		bool operator<( const InternedString &other ) const
		{
			return m_value != other.m_value && *m_value < *other.m_value;
		}

		/// The number of distinct strings interned so far.
		static size_t numUniqueStrings();

	private :

		static const std::string *internedString( const char *value, size_t length );

		const std::string *m_value;

};

VORCEL_API std::ostream &operator<<( std::ostream &o, const InternedString &s );

inline size_t hash_value( const InternedString &s )
{
	return std::hash<const void *>()( &s.string() );
}

} // namespace Vorcel

namespace std
{

template<>
struct hash<Vorcel::InternedString>
{
	size_t operator()( const Vorcel::InternedString &s ) const
	{
		return Vorcel::hash_value( s );
	}
};

} // namespace std

#endif // VORCEL_INTERNEDSTRING_H
