#include "GLTestFixture.h"
#include "TemporaryDirectory.h"
#include "ThrownText.h"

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
