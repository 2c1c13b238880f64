/*
 * Checks how shader source texts are found, cached, preprocessed and compiled, from single files
 * up to the loader shared by the whole process. Tests that only read files need no GL; the others
 * derive from GLTest, because creating a shader compiles it. A test typically builds a loader over
 * a temporary directory or over plain texts, then compares source text, object identity, error
 * text or a drawn pixel. Whether a loader preprocesses depends on its second argument: left out,
 * texts go to the compiler as they are, while a pointer to a search path, even an empty one, turns
 * preprocessing on. The last fixture drives the default loader through environment variables, and
 * so works in child processes.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "ShadingTestSupport.h"
#include "TemporaryDirectory.h"

#include "VorcelGL/Exception.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"

#include "Vorcel/CubicBasis.h"
#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/SearchPath.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace fs = std::filesystem;

namespace
{

// Changes the working directory for a scope.
class ScopedWorkingDirectory
{

	public :

		// The initialiser list records the current directory before the body changes it. If `path`
		// does not exist, fs::current_path() throws, the object never comes to life and its
		// destructor does not run, so the directory stays as it was.
		explicit ScopedWorkingDirectory( const fs::path &path )
			:	m_previous( fs::current_path() )
		{
			fs::current_path( path );
		}

		// The working directory belongs to the whole process, so later tests would inherit a
		// change. A local object of this class ends with the test body, before the fixture's
		// temporary directory is destroyed.
		~ScopedWorkingDirectory()
		{
			fs::current_path( m_previous );
		}

	private :

		fs::path m_previous;

};

// Keeps the order given, which is the order of the search, and does not check that the directories
// exist; one test passes a missing one on purpose. An empty list is enough for tests that hand
// their texts to create() and read no files.
Vorcel::SearchPath searchPath( const std::vector<fs::path> &directories )
{
	Vorcel::SearchPath result;
	for( const auto &d : directories )
	{
		result.paths.emplace_back( d.string() );
	}
	return result;
}

bool startsWith( const std::string &s, const std::string &prefix )
{
	// compare() cuts the range to the length of `s`, so a text shorter than the prefix compares
	// unequal instead of throwing: "ab" does not start with "abc".
	return s.compare( 0, prefix.size(), prefix ) == 0;
}

bool contains( const std::string &s, const std::string &part )
{
	// An empty `part` is found at position 0 of any text, so a check with one would prove nothing.
	return s.find( part ) != std::string::npos;
}

/// Line `number` (from 1) of the text.
std::string textLine( const std::string &text, size_t number )
{
	size_t start = 0;
	for( size_t i = 1; i < number && start != std::string::npos; ++i )
	{
		start = text.find( '\n', start );
		// npos has to be kept as it is: npos + 1 wraps round to 0 and would start again at the
		// first line.
		start = start == std::string::npos ? start : start + 1;
	}
	if( start == std::string::npos )
	{
		// A text with too few lines gives the same result as a blank line, so a comparison with
		// some expected content fails rather than throws.
		return std::string();
	}
	// On a last line without a newline find() gives npos, and npos - start is still at least as
	// long as the rest, so substr() runs to the end of the text.
	return text.substr( start, text.find( '\n', start ) - start );
}

/// The colour the shader draws over a small target.
Imath::Color4f drawnColour( const ConstShaderPtr &shader )
{
	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addVertexAttribute( "vertexP", coveringTriangle() );
	RenderTarget target( 4, Imath::M44f() );
	return target.draw( [&] {
		// The binding lives until the end of the lambda, so the set-up is bound for exactly this
		// draw call.
		Shader::Setup::ScopedBinding binding( *setup );
		glDrawArrays( GL_TRIANGLES, 0, 3 );
	} ).centre();
}

/// The text of the VorcelGL::Exception that `create` throws, or a failure.
std::string compileError( ShaderLoader &loader, const std::string &fragment )
{
	try
	{
		// A text that compiles falls through to the failure on the next line, so a caller never
		// mistakes a missing error for an empty one.
		loader.create( "", "", fragment );
		ADD_FAILURE() << "no exception";
	}
	catch( const VorcelGL::Exception &e )
	{
		return e.what();
	}
	catch( const std::exception &e )
	{
		// Any other standard exception is recorded as a failure with its text, instead of leaving
		// the helper and ending the test at once.
		ADD_FAILURE() << "not a compile error: " << e.what();
	}
	// Reached only after a failure has been recorded. ADD_FAILURE() does not leave the function,
	// so the caller receives an empty text and carries on with its other checks.
	return std::string();
}

// Neither fragment ends in a newline. The tests that count added newlines or predict reported line
// numbers rely on that, so adding one here would shift their expectations.
const std::string g_redFragment = "void main() { gl_FragColor = vec4( 1, 0, 0, 1 ); }";
const std::string g_greenFragment = "void main() { gl_FragColor = vec4( 0, 1, 0, 1 ); }";

// Passes triangles through, for the default vertex stage.
const std::string g_geometry =
	"#version 150 compatibility\n"
	"layout( triangles ) in;\n"
	"layout( triangle_strip, max_vertices = 3 ) out;\n"
	"in vec3 geometryI[];\n"
	"in vec3 geometryN[];\n"
	"in vec3 geometryCs[];\n"
	"out vec3 fragmentI;\n"
	"out vec3 fragmentN;\n"
	"out vec3 fragmentCs;\n"
	"void main()\n"
	"{\n"
	"	for( int i = 0; i < 3; i++ )\n"
	"	{\n"
	"		gl_Position = gl_in[i].gl_Position;\n"
	"		fragmentI = geometryI[i];\n"
	"		fragmentN = geometryN[i];\n"
	"		fragmentCs = geometryCs[i];\n"
	"		EmitVertex();\n"
	"	}\n"
	"	EndPrimitive();\n"
	"}\n";

//////////////////////////////////////////////////////////////////////////
// Source texts
//////////////////////////////////////////////////////////////////////////

class ShaderLoaderSourceTest : public ::testing::Test
{

	protected :

		// googletest builds a new fixture object for every test, so files written by one test go
		// through a different directory object than those of the next.
		TemporaryDirectory m_directory;

};

// The contents are taken as the pieces between newlines, and every piece gets a newline, the empty
// one after a final newline included. Later tests build on this count when they compare whole
// sources.
TEST_F( ShaderLoaderSourceTest, FilesAreReadLineByLineWithANewlineAfterEveryLine )
{
	struct Case
	{
		const char *description;
		std::string contents;
		std::string expected;
	};

	// "a\nb\n" has the pieces "a", "b" and "", and so becomes "a\nb\n\n"; an empty file has one
	// empty piece and becomes "\n". Only "\n" separates pieces, so a carriage return is carried
	// along like any other character.
	const std::vector<Case> cases = {
		{ "two lines ending in a newline gain one more", "a\nb\n", "a\nb\n\n" },
		{ "two lines without a final newline gain it", "a\nb", "a\nb\n" },
		{ "an empty file is one newline", "", "\n" },
		{ "a carriage return stays part of its line", "a\r\nb\r\n", "a\r\nb\r\n\n" },
		{ "a lone carriage return does not end a line", "a\rb", "a\rb\n" },
	};

	int index = 0;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		// All cases share one directory, so each gets a file name of its own: shader0, shader1 and
		// so on.
		const std::string name = "shader" + std::to_string( index++ );
		m_directory.write( name + ".frag", c.contents );

		ShaderLoader loader( searchPath( { m_directory.path() } ) );
		// The stale values show that the outputs of stages without a file are emptied. Had they
		// started empty, a call that left them untouched would pass as well.
		std::string vertex = "stale", geometry = "stale", fragment;
		CapturedMessages messages;
		loader.loadSource( name, vertex, geometry, fragment );

		// Only the fragment file exists: the others are empty, and nothing is reported.
		EXPECT_EQ( fragment, c.expected );
		EXPECT_EQ( vertex, "" );
		EXPECT_EQ( geometry, "" );
		EXPECT_TRUE( messages.messages().empty() );
	}
}

// One name gathers three files that differ by extension alone, and each text must land in the
// argument of its own stage. The distinct contents make a swap visible.
TEST_F( ShaderLoaderSourceTest, EachStageComesFromItsOwnExtension )
{
	m_directory.write( "all.vert", "vertex" );
	m_directory.write( "all.geom", "geometry" );
	m_directory.write( "all.frag", "fragment" );
	// Directories earlier on the path win.
	TemporaryDirectory later;
	later.write( "all.vert", "later vertex" );

	// Both directories hold "all.vert". If the last match won, the vertex text would be "later
	// vertex\n".
	ShaderLoader loader( searchPath( { m_directory.path(), later.path() } ) );
	std::string vertex, geometry, fragment;
	loader.loadSource( "all", vertex, geometry, fragment );
	EXPECT_EQ( vertex, "vertex\n" );
	EXPECT_EQ( geometry, "geometry\n" );
	EXPECT_EQ( fragment, "fragment\n" );
}

TEST_F( ShaderLoaderSourceTest, AMissingNameIsReportedOnceAndRemembered )
{
	ShaderLoader loader( searchPath( { m_directory.path() } ) );
	// Installed before the first load and kept to the end, so the message counts below cover all
	// three calls.
	CapturedMessages messages;

	std::string vertex = "x", geometry = "x", fragment = "x";
	loader.loadSource( "missing", vertex, geometry, fragment );
	// Comparing the joined texts with "" checks all three at once, since the sum is empty only if
	// each part is.
	EXPECT_EQ( vertex + geometry + fragment, "" );
	expectMessages( messages.messages(), { { Vorcel::Msg::Error, "VorcelGL::ShaderLoader::loadSource", "Couldn't find \"missing\"." } } );

	// A file that appears later is not seen, and the miss is not reported again.
	m_directory.write( "missing.frag", "void main() {}\n" );
	// Filled again so that a remembered miss must also empty the outputs, not just return early
	// and leave the old text.
	vertex = geometry = fragment = "x";
	loader.loadSource( "missing", vertex, geometry, fragment );
	EXPECT_EQ( vertex + geometry + fragment, "" );
	// Still the one message of the first call: the second one adds nothing.
	EXPECT_EQ( messages.messages().size(), 1u );

	// Until the cache is cleared.
	loader.clear();
	// After clear() the directory is searched again and the file written meanwhile is found. Its
	// text already ends in a newline, so it comes back with two.
	loader.loadSource( "missing", vertex, geometry, fragment );
	EXPECT_EQ( fragment, "void main() {}\n\n" );
	EXPECT_EQ( messages.messages().size(), 1u );
}

TEST_F( ShaderLoaderSourceTest, SourcesAreReadOnce )
{
	m_directory.write( "once.frag", "first" );
	ShaderLoader loader( searchPath( { m_directory.path() } ) );
	std::string vertex, geometry, fragment;
	loader.loadSource( "once", vertex, geometry, fragment );
	m_directory.write( "once.frag", "second" );
	// The file now says "second", but the loader must answer from memory. An edited file therefore
	// shows only after clear().
	loader.loadSource( "once", vertex, geometry, fragment );
	EXPECT_EQ( fragment, "first\n" );
}

// This differs from a missing name, where no stage has a file and an error is reported. Here both
// paths are found, so the unreadable one passes silently and leaves its stage empty.
TEST_F( ShaderLoaderSourceTest, AFoundPathThatCannotBeReadGivesAnEmptyTextWithoutAMessage )
{
	// A directory of the file's name is found on the path but fails as soon as it is read.
	fs::create_directories( m_directory.path() / "odd.frag" );
	// A readable stage beside the unreadable one shows that the failure of one does not spoil the
	// other.
	m_directory.write( "odd.vert", "vertex" );

	ShaderLoader loader( searchPath( { m_directory.path() } ) );
	CapturedMessages messages;
	std::string vertex, geometry, fragment = "x";
	loader.loadSource( "odd", vertex, geometry, fragment );
	EXPECT_EQ( vertex, "vertex\n" );
	EXPECT_EQ( fragment, "" );
	EXPECT_TRUE( messages.messages().empty() );
}

//////////////////////////////////////////////////////////////////////////
// Shaders and their cache
//////////////////////////////////////////////////////////////////////////

class ShaderLoaderTest : public GLTest
{

	protected :

		// The library and default loader fixtures further down derive from this one and write to
		// the same member.
		TemporaryDirectory m_directory;

};

TEST_F( ShaderLoaderTest, EqualTriplesShareOneShaderAndEveryTextCounts )
{
	ShaderLoader loader( searchPath( {} ) );
	ShaderPtr shader = loader.create( "", "", g_redFragment );
	EXPECT_EQ( loader.create( "", "", g_redFragment ), shader );

	struct Case
	{
		const char *description;
		std::string vertex;
		std::string geometry;
		std::string fragment;
	};

	// Each entry changes one text of the first triple. Identity goes by the text and not by its
	// effect: a trailing comment makes another geometry stage, and the default vertex source
	// passed explicitly is not the same as an empty vertex text.
	const std::vector<Case> others = {
		{ "another fragment text", "", "", g_greenFragment },
		{ "a geometry text", "", g_geometry, g_redFragment },
		{ "another geometry text", "", g_geometry + "// another\n", g_redFragment },
		{ "a vertex text", Shader::defaultVertexSource(), "", g_redFragment },
	};

	// Holding every shader matters. A miss sweeps out shaders that nobody holds, and a new shader
	// could then reuse the address of a dead one, which would make the inequality checks
	// meaningless.
	std::vector<ShaderPtr> made;
	for( const auto &c : others )
	{
		SCOPED_TRACE( c.description );
		ShaderPtr other = loader.create( c.vertex, c.geometry, c.fragment );
		EXPECT_NE( other, shader );
		for( const auto &m : made )
		{
			EXPECT_NE( other, m );
		}
		// The same triple again must be a hit, so the entry was stored under its own texts.
		EXPECT_EQ( loader.create( c.vertex, c.geometry, c.fragment ), other );
		made.push_back( other );
	}
}

TEST_F( ShaderLoaderTest, TriplesThatJoinToTheSameTextAreStillDistinct )
{
	// Joined with the stage separators, these two triples read the same.
	const std::string separator = "## Fragment ##\n";
	ShaderLoader loader( searchPath( {} ) );
	// Joined with the separator, both triples read: geometry, "//## Fragment ##", a new line with
	// "//## Fragment ##", then the red fragment. The "//" in front turns each separator inside a
	// text into a GLSL comment, so both still compile. A cache keyed by the joined text would
	// return `a` for `b`.
	ShaderPtr a = loader.create( "", g_geometry + "//" + separator + "//", g_redFragment );
	ShaderPtr b = loader.create( "", g_geometry + "//", "//" + separator + g_redFragment );
	EXPECT_NE( a, b );
	// Shows that `b` was built from its own texts: its geometry ends at "//" plus the one newline
	// added to the stage.
	EXPECT_EQ( b->geometrySource(), g_geometry + "//\n" );
}

TEST_F( ShaderLoaderTest, AReleasedShaderLivesUntilTheNextCreateOfANewTriple )
{
	ShaderLoader loader( searchPath( {} ) );
	ShaderPtr shader = loader.create( "", "", g_redFragment );
	// The GL name is kept because the pointer is about to be released; glIsProgram() can then tell
	// whether the program still exists without holding the shader alive.
	const GLuint program = shader->program();
	// A raw pointer, so that the comparison below does not add a reference and keep the shader in
	// use.
	const Shader *address = shader.get();
	shader.reset();

	// Still cached, and a hit does not sweep.
	EXPECT_TRUE( glIsProgram( program ) );
	shader = loader.create( "", "", g_redFragment );
	EXPECT_EQ( shader.get(), address );
	shader.reset();
	EXPECT_TRUE( glIsProgram( program ) );

	// A shader held elsewhere survives the sweep that a miss makes.
	ShaderPtr held = loader.create( "", "", g_greenFragment );
	// Nobody held the red shader when the green triple missed the cache, so that miss removed it
	// and its program.
	EXPECT_FALSE( glIsProgram( program ) );
	// Red is a miss again, so this call sweeps too. Green is held by `held` and must survive it.
	loader.create( "", "", g_redFragment );
	EXPECT_TRUE( glIsProgram( held->program() ) );
	EXPECT_EQ( loader.create( "", "", g_greenFragment ), held );
}

TEST_F( ShaderLoaderTest, ClearUnusedAndClearDropOnlyWhatTheySay )
{
	ShaderLoader loader( searchPath( {} ) );
	ShaderPtr held = loader.create( "", "", g_redFragment );
	// The returned pointer is a temporary that ends with this statement, which leaves the green
	// shader with no holder outside the loader.
	const GLuint unusedProgram = loader.create( "", "", g_greenFragment )->program();

	loader.clearUnused();
	EXPECT_FALSE( glIsProgram( unusedProgram ) );
	// The red shader had a holder, so it is still in the cache and comes back as the same object.
	EXPECT_EQ( loader.create( "", "", g_redFragment ), held );

	// clear() forgets held shaders too: they live on with their holders, and a new one is made.
	loader.clear();
	ShaderPtr again = loader.create( "", "", g_redFragment );
	// `held` keeps the old shader alive, so the new one cannot share its address and the
	// comparison is meaningful.
	EXPECT_NE( again, held );
	EXPECT_TRUE( glIsProgram( held->program() ) );
}

TEST_F( ShaderLoaderTest, AFailedCompileCachesNothing )
{
	ShaderLoader loader( searchPath( {} ) );
	// The second attempt is the real test: if the first had left an entry behind, the same texts
	// would be a hit and nothing would be thrown.
	for( int attempt = 0; attempt < 2; ++attempt )
	{
		EXPECT_THROW( loader.create( "", "", "void main() { nonsense; }" ), VorcelGL::Exception );
	}
}

TEST_F( ShaderLoaderTest, LoadCompilesTheFilesOfAName )
{
	m_directory.write( "red.frag", g_redFragment );
	ShaderLoader loader( searchPath( { m_directory.path() } ) );
	ShaderPtr shader = loader.load( "red" );
	// Without preprocessing the text gains exactly one newline more than the file gave.
	EXPECT_EQ( shader->fragmentSource(), g_redFragment + "\n\n" );
	EXPECT_EQ( shader->vertexSource(), "" );
	EXPECT_EQ( shader->geometrySource(), "" );
	EXPECT_EQ( loader.load( "red" ), shader );
	// The file has no final newline, so loading it gives the red text plus one newline. Passing
	// that text to create() finds the same shader, so loading by name and creating from texts
	// share one cache.
	EXPECT_EQ( loader.create( "", "", g_redFragment + "\n" ), shader );
}

//////////////////////////////////////////////////////////////////////////
// Preprocessing
//////////////////////////////////////////////////////////////////////////

TEST_F( ShaderLoaderTest, WithoutPreprocessingTheTextGainsOneNewline )
{
	// No include paths are given, so the "#define" stays in the source and is left to the GLSL
	// compiler.
	ShaderLoader loader( searchPath( {} ) );
	const std::string fragment = "#define COLOUR vec4( 1 )\nvoid main() { gl_FragColor = COLOUR; }";
	ShaderPtr shader = loader.create( "", "", fragment );
	EXPECT_EQ( shader->fragmentSource(), fragment + "\n" );
}

TEST_F( ShaderLoaderTest, PreprocessingExpandsMacrosAndKeepsEmptyStagesEmpty )
{
	// Empty but present: the pointer turns preprocessing on, and there is simply nowhere to look
	// for includes. It is declared before the loader and so outlives it.
	const Vorcel::SearchPath noIncludes;
	ShaderLoader loader( searchPath( {} ), &noIncludes );
	ShaderPtr shader = loader.create( "", "", "#define COLOUR vec4( 1 )\nvoid main() { gl_FragColor = COLOUR; }" );
	EXPECT_FALSE( contains( shader->fragmentSource(), "#define" ) );
	EXPECT_FALSE( contains( shader->fragmentSource(), "COLOUR" ) );
	EXPECT_TRUE( contains( shader->fragmentSource(), "gl_FragColor = vec4( 1 );" ) );
	// A stage without text must not come out as a lone newline, since an empty text is what asks
	// for the default vertex stage or for no geometry stage.
	EXPECT_EQ( shader->vertexSource(), "" );
	EXPECT_EQ( shader->geometrySource(), "" );
}

TEST_F( ShaderLoaderTest, VersionAndExtensionLinesPassThroughPreprocessing )
{
	struct Case
	{
		const char *description;
		std::string header;
	};

	// Blanks may stand before the "#" of a version line, while a blank after the "#" is refused,
	// as the test of preprocessing errors shows.
	const std::vector<Case> cases = {
		{ "version and extension", "#version 120\n#extension GL_ARB_texture_rectangle : enable\n" },
		{ "version with a profile", "#version 150 compatibility\n" },
		{ "blanks before the version", "  \t#version 120\n" },
	};

	const Vorcel::SearchPath noIncludes;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ShaderLoader loader( searchPath( {} ), &noIncludes );
		ShaderPtr shader = loader.create( "", "", c.header + g_redFragment );
		// The header must come through character for character at the very start of the output,
		// leading blanks included.
		EXPECT_TRUE( startsWith( shader->fragmentSource(), c.header ) ) << shader->fragmentSource();
	}
}

TEST_F( ShaderLoaderTest, PreprocessedTokensStayApart )
{
	// Macros whose values start with a minus, after a minus: valid GLSL, which joined tokens
	// would turn into a decrement.
	struct Case
	{
		const char *description;
		std::string fragment;
		Imath::Color4f expected;
	};
	// With the tokens apart, -NEG is "- -0.5", which is 0.5; b-Y is -0.75 - -1.0, which is 0.25;
	// and -HALF( -1.0 ) is - -1.0*0.5, which is 0.5. Joined, each would contain "--", which GLSL
	// reads as a decrement of a literal and refuses.
	const std::vector<Case> cases = {
		{
			"a negative macro negated",
			"#define NEG -0.5\nvoid main() { gl_FragColor = vec4( -NEG, 0, 0, 1 ); }",
			Imath::Color4f( 0.5f, 0, 0, 1 )
		},
		{
			"a negative macro subtracted",
			"#define Y -1.0\nvoid main() { float b = -0.75; gl_FragColor = vec4( 0, b-Y, 0, 1 ); }",
			Imath::Color4f( 0, 0.25f, 0, 1 )
		},
		{
			"a function-like macro of a negative argument",
			"#define HALF( x ) x*0.5\nvoid main() { gl_FragColor = vec4( 0, 0, -HALF( -1.0 ), 1 ); }",
			Imath::Color4f( 0, 0, 0.5f, 1 )
		},
	};

	const Vorcel::SearchPath noIncludes;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ShaderLoader loader( searchPath( {} ), &noIncludes );
		ShaderPtr shader;
		// Joined tokens would show here as a compile error. The assertion ends the test, so that a
		// null shader is never drawn.
		ASSERT_NO_THROW( shader = loader.create( "", "", c.fragment ) );
		const Imath::Color4f colour = drawnColour( shader );
		for( int i = 0; i < 4; ++i )
		{
			// The tolerance covers the rounding of stored colours: an 8-bit channel, for example,
			// keeps 0.5 as 128/255, about 0.502.
			EXPECT_NEAR( colour[i], c.expected[i], 0.01f ) << "channel " << i << " of " << shader->fragmentSource();
		}
	}
}

TEST_F( ShaderLoaderTest, PreprocessingKeepsEveryLineWhereTheCompilerCountsIt )
{
	// Directives, comments and skipped blocks vanish from the output, short and long ones alike, but
	// what follows them must stay on its line, so that a compile error names the line of the source
	// it is on. Errors in included files, nested or not, are named by the line numbers the added
	// text assigns to each file.
	m_directory.write( "include/three.h", "// one\n/* two */\nfloat wrongInclude = nonsense;\n#include \"inner.h\"\nfloat wrongAfterInner = nonsense;\n" );
	m_directory.write( "include/inner.h", "\n\nfloat wrongInner = nonsense;" );
	// Built as a list so that expected line numbers follow from its size. A line added here moves
	// the expectations with it.
	std::vector<std::string> lines = {
		"#version 120",
		"// a comment",
		"/* a comment",
		"   of two lines */",
		"#define COLOUR vec4( 1 )",
		"#if 0",
	};
	// Together with the fourteen-line comment below, this makes the long gaps; the comments and
	// directives above are the short ones.
	for( int i = 0; i < 20; ++i )
	{
		lines.push_back( "float skipped" + std::to_string( i ) + ";" );
	}
	lines.push_back( "#endif" );
	lines.push_back( "/* a comment" );
	for( int i = 0; i < 12; ++i )
	{
		lines.push_back( "   of many lines" );
	}
	lines.push_back( "*/" );
	const size_t beforeIncludeLine = lines.size() + 1;
	lines.push_back( "float wrongBeforeInclude = nonsense;" );
	lines.push_back( "#include \"three.h\"" );
	lines.push_back( "" );
	lines.push_back( "void main() { gl_FragColor = COLOUR; }" );
	const size_t mainLine = lines.size();
	lines.push_back( "float wrongMain = nonsense;" );
	std::string fragment;
	for( const auto &line : lines )
	{
		fragment += line + "\n";
	}

	const Vorcel::SearchPath includePaths = searchPath( { m_directory.path() / "include" } );
	ShaderLoader loader( searchPath( {} ), &includePaths );
	// The one error text must name all five wrong declarations, two in the main text and three in
	// the included files.
	const std::string error = compileError( loader, fragment );
	// Mesa names source string and line as "source:line(column)"; the lines of the k-th included
	// file count from k times 100000, as the text added to the compiler's says.
	const std::string places[] = {
		"0:" + std::to_string( beforeIncludeLine ) + "(", "0:" + std::to_string( mainLine + 1 ) + "(",
		"0:100003(", "0:100005(", "0:200003("
	};
	for( const std::string &place : places )
	{
		EXPECT_TRUE( contains( error, place ) ) << place << " in " << error;
	}
	const std::string three = ( m_directory.path() / "include" / "three.h" ).string();
	const std::string inner = ( m_directory.path() / "include" / "inner.h" ).string();
	EXPECT_TRUE( contains( error, "\n<Fragment Shader> line 100000 + N is line N of \"" + three + "\"." ) ) << error;
	EXPECT_TRUE( contains( error, "\n<Fragment Shader> line 200000 + N is line N of \"" + inner + "\"." ) ) << error;

	// Short gaps are kept as blank lines, so that the output itself keeps the main text's lines
	// where they were (long ones become "#line" directives).
	m_directory.write( "include/short.h", "// one\n/* two */\nfloat fromInclude = 1.0;\n" );
	// The numbers beside the strings are the source lines that the checks below refer to; keep
	// them in step when changing the text.
	const std::string shortFragment =
		"#version 120\n"                         // 1
		"// a comment\n"                         // 2
		"/* a comment\n"                         // 3
		"   of two lines */\n"                   // 4
		"#define COLOUR vec4( 1 )\n"             // 5
		"#if 0\n"                                // 6
		"float skipped;\n"                       // 7
		"#endif\n"                               // 8
		"#include \"short.h\"\n"                 // 9
		"\n"                                     // 10
		"void main() { gl_FragColor = COLOUR; }\n" // 11
		"float fromMain = 1.0;\n";               // 12
	ShaderPtr shader = loader.create( "", "", shortFragment );
	const std::string text = shader->fragmentSource();
	EXPECT_EQ( textLine( text, 1 ), "#version 120" );
	EXPECT_TRUE( contains( textLine( text, 11 ), "gl_FragColor = vec4( 1 );" ) ) << text;
	EXPECT_TRUE( contains( textLine( text, 12 ), "float fromMain = 1.0;" ) ) << text;
}

TEST_F( ShaderLoaderTest, GLSLDirectivesReachTheCompiler )
{
	const Vorcel::SearchPath noIncludes;

	// Pragmas are the compiler's.
	{
		ShaderLoader loader( searchPath( {} ), &noIncludes );
		ShaderPtr shader = loader.create( "", "", "#pragma optimize(off)\n#pragma STDGL invariant(all)\n" + g_redFragment );
		EXPECT_TRUE( contains( shader->fragmentSource(), "#pragma optimize(off)\n" ) ) << shader->fragmentSource();
		EXPECT_TRUE( contains( shader->fragmentSource(), "#pragma STDGL invariant(all)\n" ) ) << shader->fragmentSource();
		// An exact comparison is possible because the channels are 0 and 1, which need no
		// rounding.
		EXPECT_EQ( drawnColour( shader ), Imath::Color4f( 1, 0, 0, 1 ) );
	}

	// "#line" renumbers the lines the compiler reports, in both of its forms and by the rule of
	// each GLSL version: the compiler must report what it reports for the text unpreprocessed.
	const std::vector<std::string> versions = { "#version 120\n", "#version 330 compatibility\n" };
	// A line number alone, a line with a source string number, a directive after blank lines, and
	// one with blanks around the "#".
	const std::vector<std::string> directives = { "#line 40\n", "#line 7 3\n", "\n\n#line 2\n", "  #  line 5\n" };
	for( const auto &version : versions )
	{
		for( const auto &directive : directives )
		{
			SCOPED_TRACE( version + directive );
			const std::string fragment = version + "\n" + directive + "float wrong = nonsense;\n" + g_redFragment;
			// A loader without preprocessing supplies the expectation, so the numbering rule of
			// each GLSL version does not have to be written down here.
			ShaderLoader plainLoader( searchPath( {} ) );
			const std::string expected = compileError( plainLoader, fragment );
			ShaderLoader loader( searchPath( {} ), &noIncludes );
			EXPECT_EQ( compileError( loader, fragment ), expected );
			// Guards the comparison above: two equal texts prove something only if they really are
			// the error about the wrong declaration.
			EXPECT_TRUE( contains( expected, "nonsense" ) ) << expected;
		}
	}
}

TEST_F( ShaderLoaderTest, IncludesWithAngleBracketsAndWithoutAFinalNewlineAreRead )
{
	// Hosts write include files without a final newline; the file reads as if it had one.
	m_directory.write( "include/Colour.h", "#define COLOUR vec4( 0, 1, 0, 1 )" );
	// Uses a macro defined in the other file, so the includes work only in this order and only if
	// definitions carry over from one file to the next.
	m_directory.write( "include/Main.h", "void main() { gl_FragColor = COLOUR; }" );
	const Vorcel::SearchPath includePaths = searchPath( { m_directory.path() / "include" } );

	const std::vector<std::string> includes = {
		"#include \"Colour.h\"\n#include \"Main.h\"\n",
		"#include <Colour.h>\n#include <Main.h>\n",
	};
	for( const auto &include : includes )
	{
		SCOPED_TRACE( include );
		ShaderLoader loader( searchPath( {} ), &includePaths );
		ShaderPtr shader;
		// The declaration follows the unterminated last line of "Main.h" and must not be joined to
		// it.
		ASSERT_NO_THROW( shader = loader.create( "", "", include + "float after = 1.0;\n" ) );
		EXPECT_EQ( drawnColour( shader ), Imath::Color4f( 0, 1, 0, 1 ) );
	}
}

TEST_F( ShaderLoaderTest, PreprocessingErrorsNameTheStageAndLine )
{
	struct Case
	{
		const char *description;
		std::string vertex;
		std::string fragment;
		// The text after "Error during preprocessing : " is the preprocessor's own.
		std::string expected;
	};

	const std::string vertexBody = "void main() { gl_Position = vec4( 0 ); }\n";
	const std::vector<Case> cases = {
		{
			"an unknown directive", "", "#foo bar\n" + g_redFragment,
			"Error during preprocessing : <Fragment Shader> line 1 : error: ill formed preprocessor directive: #foo bar"
		},
		{
			"a blank between the # and version", "", "# version 120\n" + g_redFragment,
			"Error during preprocessing : <Fragment Shader> line 1 : error: ill formed preprocessor directive: # version 120"
		},
		{
			"an unknown directive in the vertex stage", "\n\n#vertexonly\n" + vertexBody, g_redFragment,
			"Error during preprocessing : <Vertex Shader> line 3 : error: ill formed preprocessor directive: #vertexonly"
		},
		{
			"an #error", "", "#error stop here\n" + g_redFragment,
			"Error during preprocessing : <Fragment Shader> line 1 : fatal error: encountered #error directive or #pragma wave stop(): stop here"
		},
		{
			"a missing include", "", "#include \"VorcelGL/Missing.h\"\n" + g_redFragment,
			"Error during preprocessing : <Fragment Shader> line 1 : error: could not find include file: VorcelGL/Missing.h"
		},
		{
			"a comment left open, which the lexer finds", "", g_redFragment + "\n/* open",
			"Error during preprocessing : <Fragment Shader> line 3 : warning: generic lexer warning: Unterminated 'C' style comment"
		},
		{
			"errors in two stages", "#foo\n" + vertexBody, "#bar\n" + g_redFragment,
			"Error during preprocessing : <Vertex Shader> line 1 : error: ill formed preprocessor directive: #foo"
		},
	};

	const Vorcel::SearchPath noIncludes;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ShaderLoader loader( searchPath( {} ), &noIncludes );
		try
		{
			loader.create( c.vertex, "", c.fragment );
			ADD_FAILURE() << "no exception";
		}
		catch( const VorcelGL::Exception &e )
		{
			// Handlers are tried in order, and this one stands first so that an error from the
			// GLSL compiler is not taken for one from the preprocessor.
			ADD_FAILURE() << "compile error instead: " << e.what();
		}
		catch( const Vorcel::Exception &e )
		{
			// The whole text is compared, so anything added before or after the message fails too.
			EXPECT_EQ( std::string( e.what() ), c.expected );
		}
	}
}

TEST_F( ShaderLoaderTest, PreprocessingSeesNoGLSLVersion )
{
	const Vorcel::SearchPath noIncludes;
	ShaderLoader loader( searchPath( {} ), &noIncludes );
	// An undefined name counts as 0 in "#if", so with no __VERSION__ known the condition reads 0
	// <= 120 and the red branch is kept, although the text declares version 150. The compiler
	// never sees the other branch.
	ShaderPtr shader = loader.create( "", "",
		"#version 150\n"
		"#if __VERSION__ <= 120\n"
		"#define COLOUR vec4( 1, 0, 0, 1 )\n"
		"#else\n"
		"#define COLOUR vec4( 0, 1, 0, 1 )\n"
		"#endif\n"
		"void main() { gl_FragColor = COLOUR; }\n"
	);
	EXPECT_TRUE( contains( shader->fragmentSource(), "gl_FragColor = vec4( 1, 0, 0, 1 );" ) ) << shader->fragmentSource();
}

TEST_F( ShaderLoaderTest, IncludesAreFoundBesideTheIncludingFileThenOnTheIncludePaths )
{
	// Each directory's "inner.h" says where it lives.
	const auto inner = []( const std::string &where ) {
		return "const float from" + where + " = 1.0;\n";
	};
	m_directory.write( "a/outer.h", "#include \"inner.h\"\n" );
	m_directory.write( "a/inner.h", inner( "A" ) );
	m_directory.write( "b/inner.h", inner( "B" ) );
	m_directory.write( "b/onlyInB.h", inner( "OnlyB" ) );
	m_directory.write( "cwd/inner.h", inner( "WorkingDirectory" ) );
	m_directory.write( "cwd/relative/relative.h", inner( "Relative" ) );
	// A regular file, used below as an include path that must be skipped and not end the search.
	const fs::path aFile = m_directory.write( "notADirectory", "" );

	struct Case
	{
		const char *description;
		std::vector<fs::path> includePaths;
		std::string include;
		std::string expected;
	};

	const fs::path a = m_directory.path() / "a";
	const fs::path b = m_directory.path() / "b";
	// "outer.h" is only in `a`, and its own include of "inner.h" must find the neighbour in `a`
	// although `b` is first on the path. The same include written in the top-level text finds the
	// copy in the working directory, ahead of both paths. The last case has to get past a missing
	// directory and a plain file to reach `b`.
	const std::vector<Case> cases = {
		{ "the including file's directory comes before the include paths", { b, a }, "outer.h", "fromA" },
		{ "the top-level text lives in the working directory", { b, a }, "inner.h", "fromWorkingDirectory" },
		{ "include paths in order", { b, a }, "onlyInB.h", "fromOnlyB" },
		{ "relative include paths start from the working directory", { "relative" }, "relative.h", "fromRelative" },
		{ "entries that are not directories are skipped", { m_directory.path() / "none", aFile, b }, "onlyInB.h", "fromOnlyB" },
	};

	// The preprocessor takes the working directory of its first use for good: use it once here,
	// then move elsewhere, where relative paths must now start from.
	const Vorcel::SearchPath noIncludes;
	// The loader is a temporary and ends with this statement; only the effect of having
	// preprocessed once remains.
	ShaderLoader( searchPath( {} ), &noIncludes ).create( "", "", g_redFragment );
	ScopedWorkingDirectory workingDirectory( m_directory.path() / "cwd" );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		// Converted after the change of directory and passed on as written, so "relative" has to
		// be resolved against the new working directory.
		const Vorcel::SearchPath includePaths = searchPath( c.includePaths );
		ShaderLoader loader( searchPath( {} ), &includePaths );
		ShaderPtr shader = loader.create( "", "", "#include \"" + c.include + "\"\n" + g_redFragment );
		// Each "inner.h" declares a constant named after its place, so the constant present in the
		// output tells which file was read.
		EXPECT_TRUE( contains( shader->fragmentSource(), "const float " + c.expected + " = 1.0;" ) ) << shader->fragmentSource();
	}
}

//////////////////////////////////////////////////////////////////////////
// The GLSL library files
//////////////////////////////////////////////////////////////////////////

class ShaderLoaderLibraryTest : public ShaderLoaderTest
{

	protected :

		// Takes the GLSL files from the source tree, so an include such as
		// "VorcelGL/CurvesPrimitive.h" is looked up under its "glsl" directory.
		ShaderLoaderLibraryTest()
			:	m_includePaths( std::string( VORCELGL_SOURCE_DIR ) + "/glsl" ), m_loader( new ShaderLoader( searchPath( {} ), &m_includePaths ) )
		{
		}

		// Must stay declared before `m_loader`. Members are initialised in the order of
		// declaration, and the loader is built from the address of this one.
		Vorcel::SearchPath m_includePaths;
		ShaderLoaderPtr m_loader;

};

TEST_F( ShaderLoaderLibraryTest, LambertShadesByTheFixedFunctionLights )
{
	CapturedMessages messages;
	ShaderPtr shader = m_loader->create( "", "", Shader::lambertFragmentSource() );
	// The message on the right is evaluated only if the expectation fails, so the first element is
	// never asked of an empty list.
	EXPECT_TRUE( messages.messages().empty() ) << messages.messages()[0].message;
	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addVertexAttribute( "vertexP", coveringTriangle() );

	struct Case
	{
		const char *description;
		Imath::V4f position;
		Imath::V3f expected;
		float linearAttenuation;
		// Spot lights point down -z, GL's default.
		float spotCutoff;
	};

	// The default vertex stage gives the covering triangle the normal (0, 0, 1); the pixel
	// looked at lies close to the origin.
	const float c60 = 0.5f, s60 = std::sqrt( 3.0f ) / 2.0f;
	// A w of 0 makes a directional light and 1 a point light. At 60 degrees the cosine 0.5 halves
	// the diffuse colour (1, 0.5, 0.25). At distance 10 a linear attenuation of 0.1 gives 1 / (1 +
	// 0.1 * 10), also a half. The spot light at (5, 0, 10) sees the origin about 27 degrees off
	// its axis, outside a cutoff of 10. A cutoff of 180 means no cone.
	const std::vector<Case> cases = {
		{ "a directional light head on", Imath::V4f( 0, 0, 1, 0 ), Imath::V3f( 1, 0.5, 0.25 ), 0, 180 },
		{ "a directional light at 60 degrees", Imath::V4f( s60, 0, c60, 0 ), Imath::V3f( 0.5, 0.25, 0.125 ), 0, 180 },
		{ "a directional light from behind", Imath::V4f( 0, 0, -1, 0 ), Imath::V3f( 0 ), 0, 180 },
		{ "a point light above", Imath::V4f( 0, 0, 10, 1 ), Imath::V3f( 1, 0.5, 0.25 ), 0, 180 },
		{ "a point light fading with distance", Imath::V4f( 0, 0, 10, 1 ), Imath::V3f( 0.5, 0.25, 0.125 ), 0.1f, 180 },
		{ "a spot light above", Imath::V4f( 0, 0, 10, 1 ), Imath::V3f( 1, 0.5, 0.25 ), 0, 10 },
		{ "a spot light to the side", Imath::V4f( 5, 0, 10, 1 ), Imath::V3f( 0 ), 0, 10 },
	};

	RenderTarget target( 4, Imath::M44f() );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		const Imath::Color4f colour = target.draw( [&] {
			// Saves the light settings, so no case inherits the position or cutoff of the one
			// before.
			glPushAttrib( GL_LIGHTING_BIT );
			// Light positions go through the current model-view matrix, the identity here.
			const GLfloat diffuse[] = { 1, 0.5, 0.25, 1 };
			glLightfv( GL_LIGHT0, GL_DIFFUSE, diffuse );
			// glLightfv() reads four floats from this address, the x, y, z and w of the vector.
			glLightfv( GL_LIGHT0, GL_POSITION, &c.position[0] );
			glLightf( GL_LIGHT0, GL_LINEAR_ATTENUATION, c.linearAttenuation );
			glLightf( GL_LIGHT0, GL_SPOT_CUTOFF, c.spotCutoff );
			{
				// The inner block ends the binding before glPopAttrib(), so state is undone in the
				// reverse order of its making.
				Shader::Setup::ScopedBinding binding( *setup );
				glDrawArrays( GL_TRIANGLES, 0, 3 );
			}
			glPopAttrib();
		} ).centre();
		// The tolerance also covers a pixel that is not exactly below the light: a quarter unit
		// off in x and y at distance 10, the cosine is still about 0.999.
		EXPECT_NEAR( colour.r, c.expected[0], 0.01f );
		EXPECT_NEAR( colour.g, c.expected[1], 0.01f );
		EXPECT_NEAR( colour.b, c.expected[2], 0.01f );
		EXPECT_NEAR( colour.a, 1.0f, 0.01f );
	}
}

TEST_F( ShaderLoaderLibraryTest, PointsAndCurvesLibraryFilesBuildTheirStages )
{
	// Stages written against the interface the points and curves primitives' own sources use.
	const std::string instancingVertex =
		"#version 120\n"
		"#include \"VorcelGL/PointsPrimitive.h\"\n"
		"#include \"VorcelGL/VertexShader.h\"\n"
		"VORCELGL_POINTSPRIMITIVE_DECLAREVERTEXPARAMETERS\n"
		"VORCELGL_VERTEXSHADER_IN vec3 vertexCs;\n"
		"VORCELGL_VERTEXSHADER_IN vec3 instanceP;\n"
		"VORCELGL_VERTEXSHADER_IN vec3 instanceN;\n"
		"VORCELGL_VERTEXSHADER_IN vec2 instanceuv;\n"
		"uniform bool vertexCsActive = false;\n"
		"uniform vec3 Cs = vec3( 1, 1, 1 );\n"
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentI;\n"
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentN;\n"
		"VORCELGL_VERTEXSHADER_OUT vec2 fragmentuv;\n"
		"VORCELGL_VERTEXSHADER_OUT vec3 fragmentCs;\n"
		"void main()\n"
		"{\n"
		"	mat4 instanceMatrix = VORCELGL_POINTSPRIMITIVE_INSTANCEMATRIX;\n"
		"	vec4 pCam = instanceMatrix * vec4( instanceP, 1 );\n"
		"	gl_Position = gl_ProjectionMatrix * pCam;\n"
		"	fragmentN = normalize( ( instanceMatrix * vec4( instanceN, 0.0 ) ).xyz );\n"
		"	fragmentI = gl_ProjectionMatrix[2][3] != 0.0 ? normalize( -pCam.xyz ) : vec3( 0, 0, -1 );\n"
		"	fragmentCs = mix( Cs, vertexCs, float( vertexCsActive ) );\n"
		"	fragmentuv = instanceuv;\n"
		"}\n";

	const std::string curvesHeader =
		"#version 150 compatibility\n"
		"#include \"VorcelGL/CurvesPrimitive.h\"\n";

	// Ten vertices with `t` going from 0 to 1 in steps of 1/9, both ends included, drawn as one
	// line strip per curve segment.
	const std::string cubicLines = curvesHeader +
		"VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_LINES_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"	for( int i = 0; i < 10; i++ )\n"
		"	{\n"
		"		float t = float( i ) / 9.0;\n"
		"		vec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );\n"
		"		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );\n"
		"		gl_Position = VORCELGL_CURVESPRIMITIVE_POSITION( coeffs );\n"
		"		EmitVertex();\n"
		"	}\n"
		"}\n";

	// Two vertices per step, one to each side of the curve, so ten steps make a strip of twenty.
	const std::string cubicRibbons = curvesHeader +
		"VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"	for( int i = 0; i < 10; i++ )\n"
		"	{\n"
		"		float t = float( i ) / 9.0;\n"
		"		vec4 coeffs = VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t );\n"
		"		vec4 derivCoeffs = VORCELGL_CURVESPRIMITIVE_DERIVATIVE_COEFFICIENTS( t );\n"
		"		vec4 p, n, uTangent, vTangent;\n"
		"		VORCELGL_CURVESPRIMITIVE_CUBICFRAME( coeffs, derivCoeffs, p, n, uTangent, vTangent );\n"
		"		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );\n"
		"		fragmentN = n.xyz; fragmentI = -n.xyz; fragmentuv = vec2( 0, t );\n"
		"		gl_Position = p + width * uTangent;\n"
		"		EmitVertex();\n"
		"		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coeffs );\n"
		"		fragmentN = n.xyz; fragmentI = -n.xyz; fragmentuv = vec2( 1, t );\n"
		"		gl_Position = p - width * uTangent;\n"
		"		EmitVertex();\n"
		"	}\n"
		"}\n";

	// A straight segment needs only its two ends, so `i` is 0 and 1 and the strip has four
	// vertices.
	const std::string linearRibbons = curvesHeader +
		"VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"	for( int i = 0; i < 2; i++ )\n"
		"	{\n"
		"		vec4 p, n, uTangent, vTangent;\n"
		"		VORCELGL_CURVESPRIMITIVE_LINEARFRAME( i, p, n, uTangent, vTangent );\n"
		"		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );\n"
		"		fragmentN = n.xyz; fragmentI = -n.xyz;\n"
		"		gl_Position = p + width * uTangent;\n"
		"		EmitVertex();\n"
		"		VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i );\n"
		"		fragmentN = n.xyz; fragmentI = -n.xyz;\n"
		"		gl_Position = p - width * uTangent;\n"
		"		EmitVertex();\n"
		"	}\n"
		"}\n";

	struct Case
	{
		const char *description;
		std::string vertex;
		std::string geometry;
		std::string fragment;
		std::vector<std::string> uniforms;
		std::vector<std::string> attributes;
	};

	// The lists name what is looked for and are not complete. Names such as "vertexpatchrotation"
	// do not occur in the vertex text above, so they must come from the library's macros. Linkers
	// may drop inputs that nothing uses, so finding one also shows that the included code reads
	// it.
	const std::vector<Case> cases = {
		{
			"instanced points", instancingVertex, "", "",
			{ "constantwidth", "useAspectRatio", "useRotation", "useWidth" },
			{ "instanceN", "instanceP", "vertexP", "vertexpatchaspectratio", "vertexpatchrotation", "vertexwidth" }
		},
		{ "cubic lines", "", cubicLines, Shader::constantFragmentSource(), { "basis" }, { "vertexP" } },
		{ "cubic ribbons", "", cubicRibbons, "", { "basis", "width" }, { "vertexP" } },
		{ "linear ribbons", "", linearRibbons, "", { "width" }, { "vertexP" } },
	};

	CapturedMessages messages;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		ShaderPtr shader;
		// A compile or link error ends the test here, before the null shader is asked for its
		// parameters.
		ASSERT_NO_THROW( shader = m_loader->create( c.vertex, c.geometry, c.fragment ) );
		for( const auto &u : c.uniforms )
		{
			EXPECT_TRUE( shader->uniformParameter( u ) ) << u;
		}
		for( const auto &a : c.attributes )
		{
			EXPECT_TRUE( shader->vertexAttribute( a ) ) << a;
		}
	}
	// No compiler or linker complaint either.
	for( const auto &m : messages.messages() )
	{
		EXPECT_NE( m.level, Vorcel::Msg::Warning ) << m.message;
	}
}

TEST_F( ShaderLoaderLibraryTest, CurveRibbonsFollowTheBasisAtTheirWidth )
{
	const std::string header =
		"#version 150 compatibility\n"
		"#include \"VorcelGL/CurvesPrimitive.h\"\n";
	// Outputs are undefined after EmitVertex(), so each vertex passes the inputs through again.
	const auto emitPair = []( const std::string &passThrough ) {
		// Returns the GLSL for one pair of vertices, on either side of `p` along `uTangent`. The
		// caller supplies the pass-through because the cubic and linear macros take different
		// arguments.
		return
			"		" + passThrough + ";\n"
			"		gl_Position = p + width * uTangent;\n"
			"		EmitVertex();\n"
			"		" + passThrough + ";\n"
			"		gl_Position = p - width * uTangent;\n"
			"		EmitVertex();\n";
	};
	const std::string cubicRibbons = header +
		"VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"	for( int i = 0; i < 10; i++ )\n"
		"	{\n"
		"		float t = float( i ) / 9.0;\n"
		"		vec4 p, n, uTangent, vTangent;\n"
		"		VORCELGL_CURVESPRIMITIVE_CUBICFRAME( VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t ), VORCELGL_CURVESPRIMITIVE_DERIVATIVE_COEFFICIENTS( t ), p, n, uTangent, vTangent );\n" +
		emitPair( "VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t ) )" ) +
		"	}\n"
		"}\n";
	const std::string linearRibbons = header +
		"VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS\n"
		"void main()\n"
		"{\n"
		"	for( int i = 0; i < 2; i++ )\n"
		"	{\n"
		"		vec4 p, n, uTangent, vTangent;\n"
		"		VORCELGL_CURVESPRIMITIVE_LINEARFRAME( i, p, n, uTangent, vTangent );\n" +
		emitPair( "VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i )" ) +
		"	}\n"
		"}\n";

	// The pixel an 8 x 8 target reports (row 4 of the top-down image) is sampled at (0.125, -0.125).
	// Each curve is placed so that at its middle it runs level, `offset` above that point.
	struct Case
	{
		const char *description;
		// A reference and not a copy, because the loop tells cubic from linear cases by comparing
		// addresses. The strings must outlive the cases.
		const std::string &geometry;
		const Vorcel::CubicBasisf &basis;
		float offset;
		float width;
		bool covers;
	};

	// A ribbon 0.1 wide reaches 0.05 to each side of its curve, so one running 0.08 above the
	// sampled point misses it; at 0.3 it reaches 0.15 and covers it. The pairs thus check that
	// `width` is the full width, not half of it.
	const std::vector<Case> cases = {
		{ "a linear ribbon on the point", linearRibbons, Vorcel::CubicBasisf::linear(), 0.0f, 0.1f, true },
		{ "a narrow linear ribbon beside the point", linearRibbons, Vorcel::CubicBasisf::linear(), 0.08f, 0.1f, false },
		{ "a wide linear ribbon beside the point", linearRibbons, Vorcel::CubicBasisf::linear(), 0.08f, 0.3f, true },
		{ "a b-spline ribbon on the point", cubicRibbons, Vorcel::CubicBasisf::bSpline(), 0.0f, 0.1f, true },
		{ "a narrow b-spline ribbon beside the point", cubicRibbons, Vorcel::CubicBasisf::bSpline(), 0.08f, 0.1f, false },
		{ "a wide b-spline ribbon beside the point", cubicRibbons, Vorcel::CubicBasisf::bSpline(), 0.08f, 0.3f, true },
	};

	RenderTarget target( 8, Imath::M44f() );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		// An arch for the cubic (its middle lies where the basis puts it), a straight line for the
		// linear segment, which runs from the second point to the third.
		std::vector<Imath::V3f> points;
		if( &c.geometry == &cubicRibbons )
		{
			// The arch is symmetric about x = 0, so its tangent at the middle is level and the
			// ribbon spreads straight up and down there.
			points = { Imath::V3f( -0.9, -0.5, 0 ), Imath::V3f( -0.3, 0.5, 0 ), Imath::V3f( 0.3, 0.5, 0 ), Imath::V3f( 0.9, -0.5, 0 ) };
		}
		else
		{
			points = { Imath::V3f( -1.5, 0, 0 ), Imath::V3f( -0.5, 0, 0 ), Imath::V3f( 0.75, 0, 0 ), Imath::V3f( 1.5, 0, 0 ) };
		}
		// For the b-spline the weights at 0.5 are 1/48, 23/48, 23/48 and 1/48, which puts the
		// middle of the arch at about (0, 0.458). The linear points already lie on y = 0 and need
		// no such correction.
		const Imath::V3f middle = &c.geometry == &cubicRibbons ? c.basis( 0.5f, points[0], points[1], points[2], points[3] ) : Imath::V3f( 0 );
		// Moves the middle of the arch to (0.125, -0.125 + offset). The straight segment from -0.5
		// to 0.75 moves to run from -0.375 to 0.875, which still spans the sampled x.
		const Imath::V3f shift = Imath::V3f( 0.125f, -0.125f + c.offset, 0 ) - Imath::V3f( &c.geometry == &cubicRibbons ? middle.x : 0.0f, middle.y, 0 );
		for( auto &p : points )
		{
			p += shift;
		}

		ShaderPtr shader = m_loader->create( "", c.geometry, Shader::constantFragmentSource() );
		Shader::SetupPtr setup = new Shader::Setup( shader );
		setup->addVertexAttribute( "vertexP", new Vorcel::V3fVectorData( points ) );
		setup->addUniformParameter( "basis", new Vorcel::M44fData( c.basis.matrix ) );
		setup->addUniformParameter( "width", new Vorcel::FloatData( c.width ) );

		const Imath::Color4f colour = target.draw( [&] {
			Shader::Setup::ScopedBinding binding( *setup );
			// Four vertices make a single lines-with-adjacency primitive, so the geometry stage
			// receives all of them at once as the control points of one segment.
			glDrawArrays( GL_LINES_ADJACENCY, 0, 4 );
		} ).centre();
		EXPECT_EQ( colour.r, c.covers ? 1.0f : 0.0f );
	}
}

//////////////////////////////////////////////////////////////////////////
// The default loader
//////////////////////////////////////////////////////////////////////////

// The default loader is made once per process, so each case runs in a child process of its own.
class DefaultShaderLoaderDeathTest : public ShaderLoaderTest
{

	protected :

		void SetUp() override
		{
			// In this style googletest runs the test binary afresh for the child instead of only
			// forking, so no default loader made earlier in the parent is carried over. It has to
			// be set before the first EXPECT_EXIT.
			GTEST_FLAG_SET( death_test_style, "threadsafe" );
			ShaderLoaderTest::SetUp();
		}

};

TEST_F( DefaultShaderLoaderDeathTest, EnvironmentDecidesPathsAndPreprocessing )
{
	struct Case
	{
		const char *description;
		// Null for unset.
		const char *shaderPaths;
		const char *includePaths;
		bool found;
		bool preprocessed;
	};

	// "@" stands for the test's directory.
	const std::vector<Case> cases = {
		{ "nothing set", nullptr, nullptr, false, false },
		// Preprocessed all the same: the built-in sources include the library's GLSL files.
		{ "shader paths only", "/nonexistent:@", nullptr, true, true },
		{ "include paths set but empty", "@", "", true, true },
		{ "include paths set", "@", "@", true, true },
	};

	// The macro is the probe: its "#define" line is still in the source if the loader did not
	// preprocess, and gone if it did.
	m_directory.write( "environment.frag", "#define COLOUR vec4( 1 )\nvoid main() { gl_FragColor = COLOUR; }\n" );
	const std::string directory = m_directory.path().string();
	// Replaces the first "@" only, which is all the cases use: "/nonexistent:@" becomes a missing
	// directory followed by the test's own. Must not be called with null.
	const auto expand = [&directory]( const char *value ) {
		std::string result = value;
		const size_t at = result.find( '@' );
		return at == std::string::npos ? result : result.replace( at, 1, directory );
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		const auto setEnvironment = [&] {
			for( const auto &variable : { std::make_pair( "VORCELGL_SHADER_PATHS", c.shaderPaths ), std::make_pair( "VORCELGL_SHADER_INCLUDE_PATHS", c.includePaths ) } )
			{
				// Null and "" are different cases: an empty string is set as an empty variable,
				// and only null removes it.
				if( variable.second )
				{
					setenv( variable.first, expand( variable.second ).c_str(), 1 );
				}
				else
				{
					unsetenv( variable.first );
				}
			}
		};
		// Also set before the child starts: the fixture may ask for the default loader before the
		// test body runs in the child.
		setEnvironment();

		auto child = [&] {
			// The child runs the fixture and the test body anew, so this sets the variables from
			// its own `directory` just before the loader is asked for.
			setEnvironment();

			CapturedMessages messages;
			ShaderLoaderPtr loader = ShaderLoader::defaultShaderLoader();
			// Read at first use only.
			setenv( "VORCELGL_SHADER_PATHS", "", 1 );
			unsetenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
			// The variables were changed after the first call. The same object must come back, and
			// the load below must still find its file through the paths read earlier.
			if( ShaderLoader::defaultShaderLoader() != loader )
			{
				std::fprintf( stderr, "another loader\n" );
				std::exit( 1 );
			}

			const std::string fragment = loader->load( "environment" )->fragmentSource();
			const bool found = !fragment.empty() && messages.messages().empty();
			const bool preprocessed = !contains( fragment, "#define" );
			// Preprocessing is compared only when the file was found: the empty text of a miss has
			// no "#define" either and would pass for preprocessed.
			if( found != c.found || ( found && preprocessed != c.preprocessed ) )
			{
				std::fprintf( stderr, "found %d, preprocessed %d\n", int( found ), int( preprocessed ) );
				std::exit( 1 );
			}
			// EXPECT_EXIT matches its pattern against the child's stderr, so the result is written
			// there. The anchored pattern makes any further output a failure.
			std::fprintf( stderr, "ok\n" );
			std::exit( 0 );
		};
		EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );
	}
	unsetenv( "VORCELGL_SHADER_PATHS" );
	unsetenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
}

TEST_F( DefaultShaderLoaderDeathTest, LambertCompilesFromTheLibrarysGLSLFilesAfterTheVariablesDirectories )
{
	// The variable's directory holds a ColorAlgo.h of its own, which must win over the library's.
	const std::string colorAlgo = std::string( VORCELGL_SOURCE_DIR ) + "/glsl/VorcelGL/ColorAlgo.h";
	std::ifstream original( colorAlgo.c_str() );
	ASSERT_TRUE( original.is_open() ) << colorAlgo;
	// The extra parentheses around the first argument keep this from being parsed as the
	// declaration of a function.
	const std::string originalText( ( std::istreambuf_iterator<char>( original ) ), std::istreambuf_iterator<char>() );
	// A full copy with a marker constant in front: the Lambert source can still use everything the
	// library's file defines, and the marker shows which of the two files was included.
	m_directory.write( "VorcelGL/ColorAlgo.h", "const float environmentColorAlgo = 1.0;\n" + originalText );

	struct Case
	{
		const char *description;
		bool includePathsSet;
		bool fromEnvironment;
	};
	const std::vector<Case> cases = {
		{ "no variable set", false, false },
		{ "the variable naming a directory", true, true },
	};

	const std::string directory = m_directory.path().string();
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		// Set before the child starts, so that it holds whenever the child first asks for the
		// default loader, and given back afterwards.
		const auto setEnvironment = [&directory]( bool includePathsSet ) {
			// Removed in both cases, so that only the include variable can make a difference.
			unsetenv( "VORCELGL_SHADER_PATHS" );
			if( includePathsSet )
			{
				setenv( "VORCELGL_SHADER_INCLUDE_PATHS", directory.c_str(), 1 );
			}
			else
			{
				unsetenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
			}
		};
		const char *previous = std::getenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
		// Copied because setenv() and unsetenv() may invalidate the pointer from getenv(). After
		// this, `previous` is used only to tell whether the variable was set.
		const std::string previousValue = previous ? previous : "";
		setEnvironment( c.includePathsSet );

		auto child = [&] {
			setEnvironment( c.includePathsSet );
			ShaderPtr shader;
			try
			{
				shader = ShaderLoader::defaultShaderLoader()->create( "", "", Shader::lambertFragmentSource() );
			}
			catch( const std::exception &e )
			{
				// Writing the error to stderr makes it part of what a failed death test prints, so
				// the reason is visible in the parent.
				std::fprintf( stderr, "%s\n", e.what() );
				std::exit( 1 );
			}
			const bool fromEnvironment = contains( shader->fragmentSource(), "environmentColorAlgo" );
			// Checks both that the shader has a GL program and that the marker is present exactly
			// when the variable names the directory.
			if( !shader->program() || fromEnvironment != c.fromEnvironment )
			{
				std::fprintf( stderr, "program %u, from the environment %d\n", shader->program(), int( fromEnvironment ) );
				std::exit( 1 );
			}
			std::fprintf( stderr, "ok\n" );
			std::exit( 0 );
		};
		EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );

		if( previous )
		{
			// Puts back the old value, or below its absence, so that the next case and later tests
			// start from the environment this process had.
			setenv( "VORCELGL_SHADER_INCLUDE_PATHS", previousValue.c_str(), 1 );
		}
		else
		{
			unsetenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
		}
	}
}

TEST_F( DefaultShaderLoaderDeathTest, FirstUseFromManyThreadsAtOnceMakesOneLoader )
{
	// Needs a process in which the default loader has not been made yet, since only the first use
	// can race.
	auto child = [] {
		const int threadCount = 16;
		// Sized before any thread starts, so each thread writes to an element of its own and the
		// vector never reallocates; no lock is needed.
		std::vector<ShaderLoaderPtr> seen( threadCount );
		std::vector<std::thread> threads;
		for( int i = 0; i < threadCount; ++i )
		{
			// `i` is captured by value because the loop goes on changing it while the threads run.
			threads.emplace_back( [&seen, i] { seen[i] = ShaderLoader::defaultShaderLoader(); } );
		}
		for( auto &t : threads )
		{
			// Joining every thread before the results are read makes their writes visible here and
			// ends the use of `seen`.
			t.join();
		}
		// The first element is tested for null as well, since sixteen null pointers would also be
		// equal to one another.
		const bool ok = seen[0] && std::all_of( seen.begin(), seen.end(), [&seen]( const ShaderLoaderPtr &l ) { return l == seen[0]; } );
		std::fprintf( stderr, ok ? "ok\n" : "several loaders\n" );
		std::exit( ok ? 0 : 1 );
	};
	EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );
}

} // namespace
