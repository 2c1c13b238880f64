#include "VorcelGL/ShaderLoader.h"

#include "GLSLPreprocessingHooks.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "boost/filesystem/operations.hpp"
#include "boost/format.hpp"
#include "boost/wave.hpp"
#include "boost/wave/cpplexer/cpp_lex_iterator.hpp"
#include "boost/wave/cpplexer/cpp_lex_token.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

using namespace VorcelGL;

namespace
{

typedef boost::wave::cpplexer::lex_token<> Token;
typedef boost::wave::cpplexer::lex_iterator<Token> LexIterator;
typedef boost::wave::context<
	std::string::iterator,
	LexIterator,
	boost::wave::iteration_context_policies::load_file_to_string,
	Detail::GLSLPreprocessingHooks
> WaveContext;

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
			const std::string preprocessedVertex = preprocessShader( "<Vertex Shader>", vertex );
			const std::string preprocessedGeometry = preprocessShader( "<Geometry Shader>", geometry );
			const std::string preprocessedFragment = preprocessShader( "<Fragment Shader>", fragment );
			ShaderPtr shader = new Shader( preprocessedVertex, preprocessedGeometry, preprocessedFragment );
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

		std::string preprocessShader( const std::string &name, const std::string &source ) const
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
				WaveContext context( text.begin(), text.end(), fileName.c_str() );
				context.set_language( boost::wave::language_support( boost::wave::support_normal ) );
				for( const auto &directory : includePaths.paths )
				{
					// Wave refuses, and we skip silently, anything that is not an existing directory.
					context.add_include_path( absolute( directory ).string().c_str() );
				}

				std::string result;
				for( auto it = context.begin(), end = context.end(); it != end; ++it )
				{
					const auto &value = ( *it ).get_value();
					result.append( value.begin(), value.end() );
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
	m_implementation->loadSource( name, vertexSource, geometrySource, fragmentSource );
}

ShaderPtr ShaderLoader::create( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource )
{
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
	m_implementation->clear();
}

void ShaderLoader::clearUnused()
{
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
		// Set, even to nothing, means preprocess.
		const Vorcel::SearchPath includeSearchPath( includePaths ? includePaths : "" );
		g_loader = new ShaderLoader( searchPath, includePaths ? &includeSearchPath : nullptr );
	} );
	return g_loader;
}
