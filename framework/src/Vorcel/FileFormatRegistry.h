#ifndef VORCEL_FILEFORMATREGISTRY_H
#define VORCEL_FILEFORMATREGISTRY_H

#include "Vorcel/Exception.h"

#include "boost/filesystem/path.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Vorcel
{

namespace Detail
{

/// File-name extensions to the formats that handle them, shared by the readers
/// and the writers. Extensions compare without the dot and without case.
template<class Format>
class FileFormatRegistry
{

	public :

		void add( const std::vector<std::string> &extensions, const Format &format, const char *context )
		{
			if( extensions.empty() )
			{
				throw InvalidArgumentException( std::string( context ) + " needs at least one extension." );
			}
			std::vector<std::string> keys;
			for( const auto &extension : extensions )
			{
				keys.push_back( normalised( extension ) );
				if( keys.back().empty() )
				{
					throw InvalidArgumentException( std::string( context ) + " was given an empty extension." );
				}
			}

			std::lock_guard<std::mutex> lock( m_mutex );
			for( const auto &key : keys )
			{
				// A multimap inserts after equal keys, so the first registered comes first.
				m_formats.emplace( key, format );
			}
		}

		/// The formats registered for the file name's extension, first registered first.
		std::vector<Format> formats( const std::string &fileName ) const
		{
			const std::string key = normalised( boost::filesystem::path( fileName ).extension().string() );
			std::vector<Format> result;
			if( key.empty() )
			{
				return result;
			}
			std::lock_guard<std::mutex> lock( m_mutex );
			const auto range = m_formats.equal_range( key );
			for( auto it = range.first; it != range.second; ++it )
			{
				result.push_back( it->second );
			}
			return result;
		}

	private :

		static std::string normalised( std::string extension )
		{
			if( !extension.empty() && extension[0] == '.' )
			{
				extension.erase( 0, 1 );
			}
			std::transform( extension.begin(), extension.end(), extension.begin(), []( unsigned char c ) { return std::tolower( c ); } );
			return extension;
		}

		mutable std::mutex m_mutex;
		std::multimap<std::string, Format> m_formats;

};

} // namespace Detail

} // namespace Vorcel

#endif // VORCEL_FILEFORMATREGISTRY_H
