/*
 * Finds the GLSL include directory from the path this library was loaded from, on the first call,
 * and keeps the answer for later ones.
 */
#include "LibraryGLSLDirectory.h"

#include "boost/filesystem/operations.hpp"

#include <dlfcn.h>

using namespace VorcelGL;

namespace
{

std::string findLibraryGLSLDirectory()
{
	// The address of anything in this library names the file it was loaded from.
	Dl_info info;
	if( !dladdr( reinterpret_cast<const void *>( &Detail::libraryGLSLDirectory ), &info ) || !info.dli_fname )
	{
		return std::string();
	}

	boost::system::error_code error;
	const boost::filesystem::path libraryDirectory = boost::filesystem::weakly_canonical( boost::filesystem::path( info.dli_fname ), error ).parent_path();
	if( error )
	{
		return std::string();
	}

	// Both paths are canonical, so a symbolic link does not hide a match; an error here only means
	// the library is treated as installed.
	const boost::filesystem::path buildDirectory = boost::filesystem::weakly_canonical( VORCELGL_BUILD_LIBRARY_DIR, error );
	if( !error && libraryDirectory == buildDirectory )
	{
		return VORCELGL_SOURCE_GLSL_DIR;
	}

	const boost::filesystem::path installed( VORCELGL_LIBRARY_TO_GLSL );
	// With the library in /opt/lib, a relative ../glsl gives /opt/glsl.
	return ( installed.is_absolute() ? installed : ( libraryDirectory / installed ).lexically_normal() ).string();
}

} // namespace

const std::string &Detail::libraryGLSLDirectory()
{
	// An empty result is kept too, so a failed search is not repeated.
	static const std::string g_directory = findLibraryGLSLDirectory();
	return g_directory;
}
