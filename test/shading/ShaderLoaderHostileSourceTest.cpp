#include "GLTestFixture.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"

#include "Vorcel/SearchPath.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

const std::string g_redFragment = "void main() { gl_FragColor = vec4( 1, 0, 0, 1 ); }";

std::string includes( const std::string &file, int count )
{
	std::string result;
	for( int i = 0; i < count; ++i )
	{
		result += "#include \"" + file + "\"\n";
	}
	return result;
}

class ShaderLoaderHostileSourceTest : public GLTest
{

	protected :

		TemporaryDirectory m_directory;

};

} // namespace

TEST_F( ShaderLoaderHostileSourceTest, AnIncludeThatNamesADirectoryIsNotFound )
{
	// Include paths hold folders of library files; a name that reaches one of those folders once
	// ended the host's process with an exception from deep inside the file reading.
	std::filesystem::create_directories( m_directory.path() / "VorcelGL" );
	m_directory.write( "VorcelGL/Lights.h", "#define LIGHTS 1\n" );
	Vorcel::SearchPath includePaths;
	includePaths.paths.push_back( m_directory.path().string() );

	struct Case
	{
		const char *include;
		std::string expected;
	};
	const Case cases[] = {
		{ "VorcelGL", "Error during preprocessing : <Fragment Shader> line 1 : error: could not find include file: VorcelGL" },
		{ "VorcelGL/", "Error during preprocessing : <Fragment Shader> line 1 : error: could not find include file: VorcelGL/" },
		{ "VorcelGL/Lights.h", "" },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.include );
		ShaderLoader loader( Vorcel::SearchPath(), &includePaths );
		const std::string fragment = std::string( "#include \"" ) + c.include + "\"\n" + g_redFragment;
		EXPECT_EQ( thrownText( [&] { loader.create( "", "", fragment ); } ), c.expected );
	}
}

TEST_F( ShaderLoaderHostileSourceTest, ALineDirectiveInsideALineIsPlainText )
{
	// Only a "#line" that starts its line is a directive; one after other text once ended the
	// host's process with a conversion error instead of reaching the compiler.
	const Vorcel::SearchPath noIncludes;
	ShaderLoader loader( Vorcel::SearchPath(), &noIncludes );
	const std::string text = thrownText( [&] { loader.create( "", "", g_redFragment + "\nfloat x =#line 10\n" ); } );
	// The compiler refuses what follows the "=", with a text of its own.
	EXPECT_NE( text, "<another exception>" );
	EXPECT_NE( text, "" );
}

TEST_F( ShaderLoaderHostileSourceTest, OnePreprocessingOpensAtMostTenThousandIncludedFiles )
{
	// Files that each include the next eight times multiply the work at every level: six levels
	// once held a host for seconds. The include that passes the limit stops the preprocessing, and
	// the error names the line of that include in the file that holds it (here line 4 of level4.h,
	// the 10001st file opened, depth first).
	m_directory.write( "empty.h", "" );
	for( int level = 0; level < 5; ++level )
	{
		m_directory.write( "level" + std::to_string( level ) + ".h", includes( "level" + std::to_string( level + 1 ) + ".h", 8 ) );
	}
	m_directory.write( "level5.h", "// the end\n" );
	Vorcel::SearchPath includePaths;
	includePaths.paths.push_back( m_directory.path().string() );

	const std::string tooMany = "fatal error: too many includes: more than 10000 files included";
	struct Case
	{
		const char *description;
		std::string fragment;
		std::string expected;
	};
	const Case cases[] = {
		{ "ten thousand includes of one file", includes( "empty.h", 10000 ), "" },
		{ "one include more", includes( "empty.h", 10001 ), "Error during preprocessing : <Fragment Shader> line 10001 : " + tooMany },
		{ "eight includes of the next file, six levels deep", includes( "level0.h", 1 ), "Error during preprocessing : <Fragment Shader> line 4 : " + tooMany },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		ShaderLoader loader( Vorcel::SearchPath(), &includePaths );
		EXPECT_EQ( thrownText( [&] { loader.create( "", "", c.fragment + g_redFragment ); } ), c.expected );
	}

	// The limit is per stage: a shader whose every stage includes as many files as allowed compiles.
	ShaderLoader loader( Vorcel::SearchPath(), &includePaths );
	EXPECT_EQ( thrownText( [&] {
		loader.create( includes( "empty.h", 10000 ) + "void main() { gl_Position = ftransform(); }", "", includes( "empty.h", 10000 ) + g_redFragment );
	} ), "" );
}

TEST_F( ShaderLoaderHostileSourceTest, IncludesNestedAHundredDeepStillPreprocess )
{
	// Each file includes the next once; the last defines the colour the fragment stage draws.
	const int depth = 100;
	for( int level = 0; level < depth; ++level )
	{
		m_directory.write( "chain" + std::to_string( level ) + ".h", includes( "chain" + std::to_string( level + 1 ) + ".h", 1 ) );
	}
	m_directory.write( "chain" + std::to_string( depth ) + ".h", "#define COLOUR vec4( 0, 1, 0, 1 )\n" );
	Vorcel::SearchPath includePaths;
	includePaths.paths.push_back( m_directory.path().string() );

	ShaderLoader loader( Vorcel::SearchPath(), &includePaths );
	ShaderPtr shader;
	ASSERT_NO_THROW( shader = loader.create( "", "", includes( "chain0.h", 1 ) + "void main() { gl_FragColor = COLOUR; }" ) );
	EXPECT_NE( shader->fragmentSource().find( "gl_FragColor = vec4( 0, 1, 0, 1 );" ), std::string::npos ) << shader->fragmentSource();
}

TEST_F( ShaderLoaderHostileSourceTest, APragmaWithNothingAfterItReachesTheCompilerAsWritten )
{
	// The preprocessor's own reading of such a line stepped past the end of its tokens, which
	// ended the host's process.
	const Vorcel::SearchPath noIncludes;
	for( const std::string pragma : { "#pragma", "#pragma   ", " # pragma\t" } )
	{
		SCOPED_TRACE( pragma );
		ShaderLoader loader( Vorcel::SearchPath(), &noIncludes );
		ShaderPtr shader;
		ASSERT_NO_THROW( shader = loader.create( "", "", pragma + "\n" + g_redFragment ) );
		const std::string &source = shader->fragmentSource();
		EXPECT_EQ( source.substr( 0, source.find( '\n' ) ), pragma ) << source;
	}
	// Comments are no tokens: after them too the pragma is empty.
	for( const std::string pragma : { "#pragma// a note", "#pragma /* a note */", "#pragma /* a */ /** b **/ // c" } )
	{
		SCOPED_TRACE( pragma );
		ShaderLoader loader( Vorcel::SearchPath(), &noIncludes );
		ShaderPtr shader;
		ASSERT_NO_THROW( shader = loader.create( "", "", pragma + "\n" + g_redFragment ) );
		const std::string &source = shader->fragmentSource();
		EXPECT_EQ( source.substr( 0, 7 ), "#pragma" ) << source;
	}
	// A carriage return alone ends a line for the preprocessor and the compiler alike, so what
	// follows it on the same line of the file is no part of the pragma.
	for( const std::string pragma : { "#pragma\r// optimize( off )\n", "#pragma \r\r\n", "#pragma\r" } )
	{
		SCOPED_TRACE( pragma );
		ShaderLoader loader( Vorcel::SearchPath(), &noIncludes );
		ShaderPtr shader;
		ASSERT_NO_THROW( shader = loader.create( "", "", pragma + g_redFragment ) );
		const std::string &source = shader->fragmentSource();
		EXPECT_EQ( source.substr( 0, source.find( '\n' ) ), pragma.substr( 0, pragma.find( '\r' ) ) ) << source;
	}
}
