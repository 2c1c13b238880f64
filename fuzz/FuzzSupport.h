#ifndef VORCELGL_FUZZ_FUZZSUPPORT_H
#define VORCELGL_FUZZ_FUZZSUPPORT_H

#include "Vorcel/MessageHandler.h"

#include "boost/filesystem/operations.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

extern char **environ;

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

/// Removes `directory` once this process has ended, however it ends. libFuzzer leaves a process
/// with _Exit on a finding, a time-out or its memory limit, where no destructor runs, and a kill
/// leaves no chance at all: so a small process of its own waits for the end of a pipe that only
/// this process holds open, which the kernel closes on every exit, and then removes the directory.
/// It runs in a session of its own, so that a signal to this process's group (a terminal's
/// interrupt, a time-out's kill) spares it.
inline void removeWhenThisProcessEnds( const boost::filesystem::path &directory )
{
	int ends[2];
	if( pipe2( ends, O_CLOEXEC ) != 0 )
	{
		return;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	posix_spawn_file_actions_adddup2( &actions, ends[0], 0 );
	posix_spawn_file_actions_addopen( &actions, 1, "/dev/null", O_WRONLY, 0 );
	posix_spawn_file_actions_addopen( &actions, 2, "/dev/null", O_WRONLY, 0 );
	posix_spawnattr_t attributes;
	posix_spawnattr_init( &attributes );
	posix_spawnattr_setflags( &attributes, POSIX_SPAWN_SETSID );
	std::string path = directory.string();
	char shell[] = "/bin/sh";
	char option[] = "-c";
	char command[] = "cat > /dev/null; exec rm -rf -- \"$0\"";
	char *argv[] = { shell, option, command, &path[0], nullptr };
	pid_t watcher = 0;
	posix_spawn( &watcher, shell, &actions, &attributes, argv, environ );
	posix_spawnattr_destroy( &attributes );
	posix_spawn_file_actions_destroy( &actions );
	// The write end stays open, unused, for the life of the process; exec closes it in children.
	close( ends[0] );
}

/// A directory of this process's own, made at first use and removed when the process ends. Inputs
/// become files in it, so that they go through the same search paths and file readers a host's
/// files do.
inline const boost::filesystem::path &scratchDirectory()
{
	static const boost::filesystem::path directory = [] {
		const boost::filesystem::path path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path( "vorcelgl-fuzz-%%%%-%%%%-%%%%" );
		boost::filesystem::create_directories( path );
		removeWhenThisProcessEnds( path );
		return path;
	}();
	// An ordinary exit removes it at once, before anything waits for this process.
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
