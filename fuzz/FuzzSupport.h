#ifndef VORCELGL_FUZZ_FUZZSUPPORT_H
#define VORCELGL_FUZZ_FUZZSUPPORT_H

#include "Vorcel/MessageHandler.h"

#include "boost/filesystem/operations.hpp"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace VorcelGLFuzz
{

/// Swallows every message: reported failures are an expected outcome of bad input, and printing
/// each one would slow the fuzzer down to the speed of the terminal.
class QuietMessageHandler : public Vorcel::MessageHandler
{
	public :
		void handle( Vorcel::Msg::Level, const std::string &, const std::string & ) override
		{
		}
};

/// Installs a QuietMessageHandler for the life of the process.
inline void silenceMessages()
{
	static Vorcel::MessageHandler::Scope scope( new QuietMessageHandler );
}

/// A directory of this process's own, made at first use and removed at exit. Inputs become files
/// in it, so that they go through the same search paths and file readers a host's files do.
inline const boost::filesystem::path &scratchDirectory()
{
	static const boost::filesystem::path directory = [] {
		const boost::filesystem::path path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path( "vorcelgl-fuzz-%%%%-%%%%-%%%%" );
		boost::filesystem::create_directories( path );
		return path;
	}();
	static const struct Remover
	{
		~Remover()
		{
			boost::system::error_code ignored;
			boost::filesystem::remove_all( directory, ignored );
		}
	} remover;
	return directory;
}

inline void writeFile( const boost::filesystem::path &path, const void *data, size_t size )
{
	std::ofstream file( path.string(), std::ios::binary | std::ios::trunc );
	file.write( static_cast<const char *>( data ), std::streamsize( size ) );
	if( !file )
	{
		// A harness that cannot write its input would test nothing.
		std::cerr << "cannot write " << path.string() << std::endl;
		std::abort();
	}
}

} // namespace VorcelGLFuzz

#endif // VORCELGL_FUZZ_FUZZSUPPORT_H
