#ifndef VORCELGL_TEST_CHILDTESTRUN_H
#define VORCELGL_TEST_CHILDTESTRUN_H

#include "gtest/gtest.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace VorcelGLTest
{

/// Marks a process started by `runCurrentTestInChild`, so that a test that finds its context wrong
/// there too fails instead of starting yet another child.
inline const char *childTestRunVariable()
{
	return "VORCELGLTEST_CHILD_RUN";
}

inline bool isChildTestRun()
{
	const char *value = std::getenv( childTestRunVariable() );
	return value && *value;
}

struct ChildTestRun
{
	/// The child's exit status, or -1 when it did not exit (a signal ended it) or could not start.
	int exitStatus = -1;
	/// What the child wrote to its standard output and error, interleaved.
	std::string output;
};

/// Runs the current test again, alone, in a new process of this executable whose environment is
/// this one's with `environment` set on top. Some settings hold for a whole process (the GL version
/// a driver reports, whether the library was initialised), so a test that needs other values than
/// its process has runs itself this way. gtest's own variables are left out, so that no sharding,
/// repeat or output file of the parent's applies to the child.
inline ChildTestRun runCurrentTestInChild( const std::map<std::string, std::string> &environment )
{
	ChildTestRun result;
	const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
	if( !test )
	{
		result.output = "no test is running";
		return result;
	}

	std::vector<std::string> arguments = {
		"/proc/self/exe",
		std::string( "--gtest_filter=" ) + test->test_suite_name() + "." + test->name(),
		"--gtest_color=no",
	};
	std::vector<std::string> variables;
	for( char **v = environ; *v; ++v )
	{
		const std::string variable( *v );
		const std::string name = variable.substr( 0, variable.find( '=' ) );
		if( name.compare( 0, 6, "GTEST_" ) != 0 && !environment.count( name ) && name != childTestRunVariable() )
		{
			variables.push_back( variable );
		}
	}
	for( const auto &variable : environment )
	{
		variables.push_back( variable.first + "=" + variable.second );
	}
	variables.push_back( std::string( childTestRunVariable() ) + "=1" );

	const auto pointers = []( std::vector<std::string> &strings ) {
		std::vector<char *> result;
		for( auto &s : strings )
		{
			result.push_back( &s[0] );
		}
		result.push_back( nullptr );
		return result;
	};
	std::vector<char *> argv = pointers( arguments );
	std::vector<char *> envp = pointers( variables );

	int pipeEnds[2];
	if( pipe2( pipeEnds, O_CLOEXEC ) != 0 )
	{
		result.output = std::string( "no pipe: " ) + std::strerror( errno );
		return result;
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init( &actions );
	posix_spawn_file_actions_adddup2( &actions, pipeEnds[1], 1 );
	posix_spawn_file_actions_adddup2( &actions, pipeEnds[1], 2 );
	pid_t child = 0;
	const int spawned = posix_spawn( &child, argv[0], &actions, nullptr, argv.data(), envp.data() );
	posix_spawn_file_actions_destroy( &actions );
	close( pipeEnds[1] );
	if( spawned != 0 )
	{
		close( pipeEnds[0] );
		result.output = std::string( "could not start the child: " ) + std::strerror( spawned );
		return result;
	}

	char buffer[4096];
	for( ;; )
	{
		const ssize_t n = read( pipeEnds[0], buffer, sizeof( buffer ) );
		if( n > 0 )
		{
			result.output.append( buffer, size_t( n ) );
		}
		else if( n == 0 || errno != EINTR )
		{
			break;
		}
	}
	close( pipeEnds[0] );

	int status = 0;
	while( waitpid( child, &status, 0 ) < 0 && errno == EINTR )
	{
	}
	if( WIFEXITED( status ) )
	{
		result.exitStatus = WEXITSTATUS( status );
	}
	return result;
}

/// Runs the current test in a child as above and fails unless the child ran that one test and it
/// passed; the child's output goes with the failure.
inline void expectCurrentTestPassesInChild( const std::map<std::string, std::string> &environment )
{
	const ChildTestRun run = runCurrentTestInChild( environment );
	EXPECT_EQ( run.exitStatus, 0 ) << run.output;
	// A filter that matched nothing would pass too.
	EXPECT_NE( run.output.find( "[  PASSED  ] 1 test." ), std::string::npos ) << run.output;
}

/// For a test that needs a context reporting an older GLSL version, which a driver decides once per
/// process. Called by its fixture's SetUp with the version this process reports: when that is not
/// `wanted`, the test runs itself again in a child whose Mesa reports `wanted` (on a GL 3.3
/// compatibility profile) and passes when the child passes. `ranInChild()` then tells the test body
/// that it has nothing more to do here.
class GLSLVersionInChild
{

	public :

		void require( int wanted, int reported )
		{
			if( reported == wanted )
			{
				return;
			}
			if( isChildTestRun() )
			{
				FAIL() << "The context reports GLSL " << reported << ", not " << wanted
					<< ": run with MESA_GL_VERSION_OVERRIDE=3.3COMPAT MESA_GLSL_VERSION_OVERRIDE=" << wanted;
			}
			m_ranInChild = true;
			expectCurrentTestPassesInChild( {
				{ "MESA_GL_VERSION_OVERRIDE", "3.3COMPAT" },
				{ "MESA_GLSL_VERSION_OVERRIDE", std::to_string( wanted ) }
			} );
		}

		/// True when the test has run in a child already, and so has nothing more to do here.
		bool ranInChild() const
		{
			return m_ranInChild;
		}

	private :

		bool m_ranInChild = false;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_CHILDTESTRUN_H
