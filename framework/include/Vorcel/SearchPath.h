#ifndef VORCEL_SEARCHPATH_H
#define VORCEL_SEARCHPATH_H

#include "Vorcel/Export.h"

#include "boost/filesystem/path.hpp"

#include <list>
#include <string>

namespace Vorcel
{

/// An ordered list of directories in which files are looked for, first to last.
class VORCEL_API SearchPath
{

	public :

		SearchPath();
		/// Splits `paths` at any of the `separators`; empty entries are dropped, so
		/// an empty string gives an empty list.
		SearchPath( const std::string &paths, const std::string &separators = ":" );

		/// The first directory entry joined with `file` that exists. An absolute `file`
		/// is returned when it exists itself. An empty path when nothing matches.
		boost::filesystem::path find( const boost::filesystem::path &file ) const;

		std::list<boost::filesystem::path> paths;

};

} // namespace Vorcel

#endif // VORCEL_SEARCHPATH_H
