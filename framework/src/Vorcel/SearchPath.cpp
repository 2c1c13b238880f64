/*
 * Splits a string into a list of directories and finds the first of them that holds a given file;
 * an empty path from find() means it was not found.
 */
#include "Vorcel/SearchPath.h"

#include "boost/filesystem/operations.hpp"

using namespace Vorcel;

SearchPath::SearchPath()
{
}

SearchPath::SearchPath( const std::string &paths, const std::string &separators )
{
	size_t begin = 0;
	while( begin <= paths.size() )
	{
		size_t end = paths.find_first_of( separators, begin );
		if( end == std::string::npos )
		{
			end = paths.size();
		}
		// Skips empty pieces: with ":" as separator, "a::b" gives just "a" and "b".
		if( end > begin )
		{
			this->paths.emplace_back( paths.substr( begin, end - begin ) );
		}
		// After the last piece end is the string's size, so begin moves past it and the loop
		// stops.
		begin = end + 1;
	}
}

boost::filesystem::path SearchPath::find( const boost::filesystem::path &file ) const
{
	if( file.empty() )
	{
		return boost::filesystem::path();
	}

	// The non-throwing forms: a directory we may not read is a miss, not an error.
	boost::system::error_code error;
	if( file.is_absolute() )
	{
		return boost::filesystem::exists( file, error ) ? file : boost::filesystem::path();
	}

	for( const auto &directory : paths )
	{
		const boost::filesystem::path candidate = directory / file;
		if( boost::filesystem::exists( candidate, error ) )
		{
			return candidate;
		}
	}
	return boost::filesystem::path();
}
