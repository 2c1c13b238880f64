#include "VorcelGL/ShaderLoader.h"

#include "GLSLPreprocessingHooks.h"

#include "VorcelGL/Exception.h"
#include "LibraryGLSLDirectory.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "boost/filesystem/operations.hpp"
#include "boost/format.hpp"
#include "boost/lexical_cast.hpp"
#include "boost/wave.hpp"
#include "boost/wave/cpplexer/cpp_lex_iterator.hpp"
#include "boost/wave/cpplexer/cpp_lex_token.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

using namespace VorcelGL;

namespace
{

typedef boost::wave::cpplexer::lex_token<> Token;
typedef boost::wave::cpplexer::lex_iterator<Token> LexIterator;
typedef boost::wave::context<
	std::string::iterator,
	LexIterator,
	Detail::LoadGLSLFile,
	Detail::GLSLPreprocessingHooks
> WaveContext;

// Kept apart: "-NEG" with NEG "-0.5" must not become "--0.5". Line markers keep each line of the
// output where the compiler will count it, and pragmas are the compiler's business.
const boost::wave::language_support g_language = boost::wave::language_support(
	boost::wave::support_normal | boost::wave::support_option_insert_whitespace |
	boost::wave::support_option_emit_line_directives | boost::wave::support_option_emit_pragma_directives
);

// A forward jump within one source up to this many lines is made with newlines rather than a
// #line directive, so nothing but blank lines can come before a "#version".
const unsigned g_maxNewlinePadding = 1000;

// The lines of the k-th file a stage includes are numbered from k times this, so that a compiler's
// error names the file by its line number alone (Mesa prints no source-string numbers).
const int g_includedLineBase = 100000;

/// The files one preprocessed stage included, each with the number its lines are counted from.
typedef std::vector<std::pair<int, std::string>> IncludedSources;


const char *g_geometrySeparator = "\n## Geometry ##\n";
const char *g_fragmentSeparator = "## Fragment ##\n";

// The three texts joined by the separators, then their lengths: a geometry or fragment text
// that itself holds "## Fragment ##\n" must not make two triples share a key.
std::string sourceKey( const std::string &vertex, const std::string &geometry, const std::string &fragment )
{
	std::string key;
	key.reserve( vertex.size() + geometry.size() + fragment.size() + 48 );
	key += vertex;
	key += g_geometrySeparator;
	key += geometry;
	key += g_fragmentSeparator;
	key += fragment;
	key += '\0';
	key += std::to_string( vertex.size() );
	key += ':';
	key += std::to_string( geometry.size() );
	return key;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

class ShaderLoader::Implementation : public Vorcel::RefCounted
{

	public :

		struct Source
		{
			std::string vertex;
			std::string geometry;
			std::string fragment;
		};

		Implementation( const Vorcel::SearchPath &searchPath, const Vorcel::SearchPath *includePaths )
			:	preprocess( includePaths != nullptr )
		{
			for( const auto &path : searchPath.paths )
			{
				this->searchPath.paths.push_back( path );
			}
			if( includePaths )
			{
				for( const auto &path : includePaths->paths )
				{
					this->includePaths.paths.push_back( path );
				}
				// Last, so that the caller's files win: the library's own GLSL files, which its
				// built-in sources include.
				const std::string &libraryDirectory = Detail::libraryGLSLDirectory();
				if( !libraryDirectory.empty() )
				{
					this->includePaths.paths.push_back( libraryDirectory );
				}
			}
		}

		~Implementation() override
		{
		}

		void loadSource( const std::string &name, std::string &vertex, std::string &geometry, std::string &fragment )
		{
			auto it = sources.find( name );
			if( it == sources.end() )
			{
				const boost::filesystem::path vertexPath = searchPath.find( name + ".vert" );
				const boost::filesystem::path geometryPath = searchPath.find( name + ".geom" );
				const boost::filesystem::path fragmentPath = searchPath.find( name + ".frag" );
				if( vertexPath.empty() && geometryPath.empty() && fragmentPath.empty() )
				{
					Vorcel::msg( Vorcel::Msg::Error, "VorcelGL::ShaderLoader::loadSource", boost::format( "Couldn't find \"%s\"." ) % name );
				}

				// Misses are remembered too, so a missing shader is reported once.
				Source source;
				source.vertex = readFile( vertexPath );
				source.geometry = readFile( geometryPath );
				source.fragment = readFile( fragmentPath );
				it = sources.emplace( name, source ).first;
			}

			vertex = it->second.vertex;
			geometry = it->second.geometry;
			fragment = it->second.fragment;
		}

		ShaderPtr create( const std::string &vertex, const std::string &geometry, const std::string &fragment )
		{
			const std::string key = sourceKey( vertex, geometry, fragment );
			const auto it = shaders.find( key );
			if( it != shaders.end() )
			{
				return it->second;
			}

			clearUnused();

			// One statement each, so that the first stage in order is the one whose error is reported.
			// Anything thrown from here on leaves the cache as it is, so the next request tries again.
			std::string sourcesText;
			const std::string preprocessedVertex = preprocessShader( "<Vertex Shader>", vertex, sourcesText );
			const std::string preprocessedGeometry = preprocessShader( "<Geometry Shader>", geometry, sourcesText );
			const std::string preprocessedFragment = preprocessShader( "<Fragment Shader>", fragment, sourcesText );
			ShaderPtr shader;
			try
			{
				shader = new Shader( preprocessedVertex, preprocessedGeometry, preprocessedFragment );
			}
			catch( const Exception &e )
			{
				// The compiler names included files only by number: say which file each number is.
				if( sourcesText.empty() )
				{
					throw;
				}
				throw Exception( std::string( e.what() ) + sourcesText );
			}
			shaders[key] = shader;
			return shader;
		}

		void clear()
		{
			sources.clear();
			shaders.clear();
		}

		void clearUnused()
		{
			for( auto it = shaders.begin(); it != shaders.end(); )
			{
				if( it->second->refCount() == 1 )
				{
					it = shaders.erase( it );
				}
				else
				{
					++it;
				}
			}
		}

		std::map<std::string, Source> sources;
		std::map<std::string, ShaderPtr> shaders;
		Vorcel::SearchPath searchPath;
		bool preprocess;
		Vorcel::SearchPath includePaths;
		// Guards both caches: renderers on several host threads share the default loader, and
		// procedurals read sources from worker threads.
		std::mutex mutex;

	private :

		// Every line followed by "\n", the line after the last newline included: a file ending in
		// a newline gains one more, an empty file gives "\n". A file that cannot be opened, or
		// fails while being read (a directory of that name, say), gives nothing at all.
		std::string readFile( const boost::filesystem::path &path ) const
		{
			if( path.empty() )
			{
				return std::string();
			}
			std::ifstream file( path.string().c_str() );
			if( !file.is_open() )
			{
				return std::string();
			}

			std::string result;
			std::string line;
			while( file.good() )
			{
				std::getline( file, line );
				result += line;
				result += "\n";
			}
			if( file.bad() )
			{
				return std::string();
			}
			return result;
		}

		/// Appends to `sourcesText` a line for each included file the output names by number.
		std::string preprocessShader( const std::string &name, const std::string &source, std::string &sourcesText ) const
		{
			// Empty stays empty, so the shader still chooses its default stage or no geometry stage.
			if( source.empty() )
			{
				return source;
			}

			std::string text = source + "\n";
			if( !preprocess )
			{
				return text;
			}

			// Wave completes relative paths against the working directory it first saw, not the
			// current one, so it only ever gets absolute ones. The top-level text "lives" in the
			// current directory, where quoted includes are looked for first. Should the working
			// directory be gone, the paths go as they are.
			boost::system::error_code noWorkingDirectory;
			const boost::filesystem::path workingDirectory = boost::filesystem::current_path( noWorkingDirectory );
			const auto absolute = [&]( const boost::filesystem::path &path ) {
				return path.is_absolute() || noWorkingDirectory ? path : workingDirectory / path;
			};
			const std::string fileName = absolute( name ).string();

			try
			{
				std::string prepared = Detail::prepareGLSLText( text );
				WaveContext context( prepared.begin(), prepared.end(), fileName.c_str() );
				context.set_language( g_language );
				for( const auto &directory : includePaths.paths )
				{
					// Wave refuses, and we skip silently, anything that is not an existing directory.
					// "<name>" is looked for where "name" is: GLSL has no system headers.
					const std::string path = absolute( directory ).string();
					context.add_include_path( path.c_str() );
					context.add_sysinclude_path( path.c_str() );
				}

				IncludedSources included;
				std::string result = joinTokens( context, fileName, included );
				for( const auto &source : included )
				{
					sourcesText += boost::str( boost::format( "\n%s line %d + N is line N of \"%s\"." ) % name % source.first % source.second );
				}
				return result;
			}
			catch( const boost::wave::cpp_exception &e )
			{
				throw preprocessingError( name, e.line_no(), e.description() );
			}
			// The lexer's errors (an unterminated comment, say) are not cpp_exceptions, and their
			// what() names only the class.
			catch( const boost::wave::cpplexer::cpplexer_exception &e )
			{
				throw preprocessingError( name, e.line_no(), e.description() );
			}
		}

		/// The tokens' texts in order, with the line markers of the hooks turned into what keeps the
		/// compiler's count of lines: newlines for a short jump forward within a file, "#line"
		/// otherwise. Lines of the stage's own text keep their numbers (as renumbered by its own
		/// "#line" directives); the lines of the k-th included file are numbered k * 100000 plus
		/// their line in it, which is what `included` records for the error text.
		static std::string joinTokens( WaveContext &context, const std::string &mainFile, IncludedSources &included )
		{
			// Where the compiler's numbers stand from the physical lines of a file, and its source
			// string number, as the file's own "#line" directives left them.
			struct Numbering
			{
				int offset;
				int source;
			};
			std::map<std::string, Numbering> numberings = { { mainFile, { 0, 0 } } };
			const auto numbering = [&]( const std::string &file ) -> Numbering & {
				auto it = numberings.find( file );
				if( it == numberings.end() )
				{
					const int k = int( included.size() ) + 1;
					included.emplace_back( k * g_includedLineBase, file );
					it = numberings.emplace( file, Numbering{ k * g_includedLineBase, 0 } ).first;
				}
				return it->second;
			};
			// Before GLSL 3.30, "#line N" numbers the line after it N + 1, not N.
			const auto numbersTheNextLine = [&]() {
				return context.get_hooks().version() >= 330;
			};
			const auto directiveLine = [&]( int compilerLine ) {
				return numbersTheNextLine() ? compilerLine : compilerLine - 1;
			};

			std::string result;
			std::string file = mainFile;
			unsigned line = 1;
			bool skipNewline = false;
			// A file's own "#line" directive is gathered, handed on, and read for the numbering of
			// the lines after it, which the compiler applies too.
			bool inDirective = false;
			std::string directive;
			for( auto it = context.begin(), end = context.end(); it != end; ++it )
			{
				const boost::wave::token_id id = boost::wave::token_id( *it );
				const auto &value = ( *it ).get_value();
				if( inDirective )
				{
					if( id != boost::wave::T_NEWLINE )
					{
						directive.append( value.begin(), value.end() );
						continue;
					}
					static const std::regex g_numbers( "[ \t]*#[ \t]*line[ \t]+([0-9]+)(?:[ \t]+([0-9]+))?[ \t\r]*" );
					std::smatch match;
					if( std::regex_match( directive, match, g_numbers ) )
					{
						const int number = std::atoi( match.str( 1 ).c_str() );
						Numbering &n = numbering( file );
						n.offset = ( numbersTheNextLine() ? number : number + 1 ) - int( line + 1 );
						if( match[2].matched )
						{
							n.source = std::atoi( match.str( 2 ).c_str() );
						}
					}
					result += directive;
					inDirective = false;
				}
				else if( id == boost::wave::T_PP_LINE && value == "#line" )
				{
					inDirective = true;
					directive.clear();
					continue;
				}
				// Only the hooks' markers hold a bare line number; the lexer also calls a "#line"
				// in the middle of a line by this id, and that is text like any other.
				else if( id == boost::wave::T_PP_LINE && !value.empty() && std::all_of( value.begin(), value.end(), []( char c ) { return c >= '0' && c <= '9'; } ) )
				{
					const unsigned target = boost::lexical_cast<unsigned>( std::string( value.begin(), value.end() ) );
					const std::string targetFile( ( *it ).get_position().get_file().c_str() );
					const Numbering &n = numbering( targetFile );
					if( targetFile == file && target >= line && target - line <= g_maxNewlinePadding )
					{
						result.append( target - line, '\n' );
					}
					else if( n.source )
					{
						result += boost::str( boost::format( "#line %d %d\n" ) % directiveLine( int( target ) + n.offset ) % n.source );
					}
					else
					{
						result += boost::str( boost::format( "#line %d\n" ) % directiveLine( int( target ) + n.offset ) );
					}
					file = targetFile;
					line = target;
					// The marker's own newline is in what was just written.
					skipNewline = true;
					continue;
				}
				else if( skipNewline && ( id == boost::wave::T_NEWLINE || id == boost::wave::T_GENERATEDNEWLINE ) )
				{
					skipNewline = false;
					continue;
				}
				result.append( value.begin(), value.end() );
				line += unsigned( std::count( value.begin(), value.end(), '\n' ) );
			}
			return result;
		}

		static Vorcel::Exception preprocessingError( const std::string &name, size_t line, const char *description )
		{
			return Vorcel::Exception( boost::str(
				boost::format( "Error during preprocessing : %s line %d : %s" ) % name % line % description
			) );
		}

};

//////////////////////////////////////////////////////////////////////////
// ShaderLoader
//////////////////////////////////////////////////////////////////////////

ShaderLoader::ShaderLoader( const Vorcel::SearchPath &searchPath, const Vorcel::SearchPath *includeSearchPath )
	:	m_implementation( new Implementation( searchPath, includeSearchPath ) )
{
}

ShaderLoader::~ShaderLoader()
{
}

void ShaderLoader::loadSource( const std::string &name, std::string &vertexSource, std::string &geometrySource, std::string &fragmentSource )
{
	std::lock_guard<std::mutex> lock( m_implementation->mutex );
	m_implementation->loadSource( name, vertexSource, geometrySource, fragmentSource );
}

ShaderPtr ShaderLoader::create( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource )
{
	std::lock_guard<std::mutex> lock( m_implementation->mutex );
	return m_implementation->create( vertexSource, geometrySource, fragmentSource );
}

ShaderPtr ShaderLoader::load( const std::string &name )
{
	std::string vertex, geometry, fragment;
	loadSource( name, vertex, geometry, fragment );
	return create( vertex, geometry, fragment );
}

void ShaderLoader::clear()
{
	std::lock_guard<std::mutex> lock( m_implementation->mutex );
	m_implementation->clear();
}

void ShaderLoader::clearUnused()
{
	std::lock_guard<std::mutex> lock( m_implementation->mutex );
	m_implementation->clearUnused();
}

ShaderLoaderPtr ShaderLoader::defaultShaderLoader()
{
	// Made once even when several threads ask first at the same moment. Should the construction
	// throw, the flag stays unset and the next call tries again.
	static std::once_flag g_once;
	static ShaderLoaderPtr g_loader;
	std::call_once( g_once, [] {
		const char *paths = std::getenv( "VORCELGL_SHADER_PATHS" );
		const char *includePaths = std::getenv( "VORCELGL_SHADER_INCLUDE_PATHS" );
		const Vorcel::SearchPath searchPath( paths ? paths : "" );
		// Always preprocessed, so that the built-in sources that include the library's GLSL files
		// compile without the host setting anything; the variable's directories come first.
		const Vorcel::SearchPath includeSearchPath( includePaths ? includePaths : "" );
		g_loader = new ShaderLoader( searchPath, &includeSearchPath );
	} );
	return g_loader;
}

//////////////////////////////////////////////////////////////////////////
// Preparing GLSL texts for the preprocessor
//////////////////////////////////////////////////////////////////////////

std::string VorcelGL::Detail::prepareGLSLText( const std::string &text )
{
	// Blanks are allowed around the "#".
	static const std::regex g_lineDirective( "([ \t]*#[ \t]*)line([ \t].*|\r?)" );
	// A pragma is empty when nothing but blanks and comments follow its name.
	static const std::regex g_emptyPragma( "([ \t]*#[ \t]*)pragma((?:[ \t]|/\\*(?:[^*]|\\*+[^*/])*\\*+/)*(?://.*)?\r?)" );

	std::string result;
	result.reserve( text.size() + 1 );
	size_t start = 0;
	do
	{
		// A line ends at a newline (a carriage return before it stays in the line, where the
		// patterns allow it) or at a carriage return alone, which ends a line for the preprocessor
		// and the compiler too: a directive must be read here as they read it.
		size_t end = text.find_first_of( "\r\n", start );
		while( end != std::string::npos && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' )
		{
			end = text.find_first_of( "\r\n", end + 1 );
		}
		const char terminator = end == std::string::npos ? '\n' : text[end];
		if( end == std::string::npos )
		{
			end = text.size();
		}
		const std::string line = text.substr( start, end - start );
		std::smatch match;
		if( line.find( '#' ) != std::string::npos && std::regex_match( line, match, g_lineDirective ) )
		{
			result += match.str( 1 ) + passedLineDirective() + match.str( 2 );
		}
		else if( line.find( '#' ) != std::string::npos && std::regex_match( line, match, g_emptyPragma ) )
		{
			result += match.str( 1 ) + passedEmptyPragma() + match.str( 2 );
		}
		else
		{
			result += line;
		}
		result += terminator;
		start = end + 1;
	} while( start < text.size() );
	return result;
}
