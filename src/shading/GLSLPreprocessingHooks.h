#ifndef VORCELGL_GLSLPREPROCESSINGHOOKS_H
#define VORCELGL_GLSLPREPROCESSINGHOOKS_H

#include "boost/filesystem/operations.hpp"
#include "boost/lexical_cast.hpp"
#include "boost/wave/cpp_exceptions.hpp"
#include "boost/wave/language_support.hpp"
#include "boost/wave/preprocessing_hooks.hpp"
#include "boost/wave/token_ids.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace VorcelGL
{

namespace Detail
{

/// The name a GLSL "#line" directive is given on its way through Wave (see `prepareGLSLText`).
inline const char *passedLineDirective()
{
	return "__vorcelgl_line";
}

/// The name a "#pragma" with nothing after it is given on its way through Wave, whose own reading
/// of such a line steps past the end of its tokens (see `prepareGLSLText`).
inline const char *passedEmptyPragma()
{
	return "__vorcelgl_empty_pragma";
}

/// Wave's default hooks, except that GLSL's own directives survive: a "#version", "#extension" or
/// (renamed by `prepareGLSLText`) "#line" or empty "#pragma" line is handed on, token for token,
/// for the GLSL compiler to read. Every other directive Wave does not know stays an ill-formed directive error.
///
/// Line markers, `T_PP_LINE` tokens, tell the caller what the compiler's line count must follow:
/// - where the output jumps to another line (after an include or a skipped block), a marker in
///   place of Wave's own `#line N "file"` (which GLSL cannot read), whose value is the line number
///   and whose position names the file;
/// - before a passed "#line" directive, a marker whose value is "#line" at the directive's position.
class GLSLPreprocessingHooks : public boost::wave::context_policies::default_preprocessing_hooks
{

	public :

		/// The most files one preprocessing may open. Each "#include" costs work in proportion to
		/// the file, and files that include the next several times each multiply it at every level:
		/// eight includes six levels deep took seconds. A real library stays far below this.
		static const unsigned maxIncludes = 10000;

		GLSLPreprocessingHooks()
			:	m_version( 0 ), m_includes( 0 )
		{
		}

		/// The number of the first "#version" line handed on, 0 before one.
		int version() const
		{
			return m_version;
		}

		template<typename ContextT, typename ContainerT>
		bool found_unknown_directive( const ContextT &context, const ContainerT &line, ContainerT &pending )
		{
			typedef typename ContainerT::value_type TokenType;
			// Blanks may come before the "#", which must be the first token after them.
			auto it = line.begin();
			while( it != line.end() && isBlank( *it ) )
			{
				++it;
			}
			if( it == line.end() || it->get_value() != "#" )
			{
				return false;
			}
			const auto hash = it;
			++it;
			// "# version" is not accepted: the name must follow the "#" directly. GLSL's "# line"
			// was renamed, blanks and all.
			auto name = it;
			while( name != line.end() && isBlank( *name ) )
			{
				++name;
			}
			if( name != line.end() && name->get_value() == passedLineDirective() )
			{
				it = name;
				pending.push_back( TokenType( boost::wave::T_PP_LINE, "#line", hash->get_position() ) );
				for( auto t = line.begin(); t != line.end(); ++t )
				{
					pending.push_back( t == it ? TokenType( boost::wave::T_IDENTIFIER, "line", t->get_position() ) : *t );
				}
				return true;
			}
			if( name != line.end() && name->get_value() == passedEmptyPragma() )
			{
				for( auto t = line.begin(); t != line.end(); ++t )
				{
					pending.push_back( t == name ? TokenType( boost::wave::T_IDENTIFIER, "pragma", t->get_position() ) : *t );
				}
				return true;
			}
			if( it == line.end() || ( it->get_value() != "version" && it->get_value() != "extension" ) )
			{
				return false;
			}
			if( it->get_value() == "version" && !m_version )
			{
				for( auto t = std::next( it ); t != line.end(); ++t )
				{
					if( !isBlank( *t ) )
					{
						m_version = std::atoi( std::string( t->get_value().begin(), t->get_value().end() ).c_str() );
						break;
					}
				}
			}
			pending = line;
			return true;
		}

		template<typename ContextT, typename ContainerT>
		bool emit_line_directive( const ContextT &context, ContainerT &pending, const typename ContextT::token_type &token )
		{
			typedef typename ContextT::token_type TokenType;
			typename TokenType::position_type position = token.get_position();
			const std::string line = boost::lexical_cast<std::string>( position.get_line() );
			pending.push_back( TokenType( boost::wave::T_PP_LINE, line.c_str(), position ) );
			pending.push_back( TokenType( boost::wave::T_GENERATEDNEWLINE, "\n", position ) );
			return true;
		}

		/// Counts the files opened, and stops the preprocessing at the include that would pass
		/// `maxIncludes`, with a text that says so at that include's line.
		template<typename ContextT>
		void opened_include_file( const ContextT &context, const std::string &, const std::string &, bool )
		{
			if( ++m_includes <= maxIncludes )
			{
				return;
			}
			// Still the position of the "#include": the preprocessor moves on to the new file after
			// this hook.
			const auto &position = context.get_main_pos();
			const std::string text = "fatal error: too many includes: more than " + std::to_string( maxIncludes ) + " files included";
			throw boost::wave::preprocess_exception(
				text.c_str(), boost::wave::preprocess_exception::include_nesting_too_deep,
				position.get_line(), position.get_column(), position.get_file().c_str()
			);
		}

		/// A directory is not an include file: without this, naming one ends in an exception from
		/// deep inside the reading of files instead of Wave's "could not find include file".
		template<typename ContextT>
		bool locate_include_file( ContextT &context, std::string &filePath, bool isSystem, const char *currentName, std::string &directoryPath, std::string &nativeName )
		{
			// Finding a file replaces the name with its path; Wave's error names what was written.
			const std::string written = filePath;
			if( !default_preprocessing_hooks::locate_include_file( context, filePath, isSystem, currentName, directoryPath, nativeName ) )
			{
				return false;
			}
			boost::system::error_code error;
			if( boost::filesystem::is_directory( nativeName, error ) )
			{
				filePath = written;
				return false;
			}
			return true;
		}

	private :

		template<typename TokenType>
		static bool isBlank( const TokenType &token )
		{
			return boost::wave::token_id( token ) == boost::wave::T_SPACE || boost::wave::token_id( token ) == boost::wave::T_SPACE2;
		}

		int m_version;
		unsigned m_includes;

};

/// Prepares a GLSL text for Wave without changing its line count. A "#line" directive is the
/// compiler's, but Wave would read it itself (refusing GLSL's source-string numbers), so its name
/// becomes `passedLineDirective()`, which the hooks hand on as "#line"; likewise a "#pragma" with
/// nothing after it, which Wave cannot read, becomes `passedEmptyPragma()`. A text that does not end in
/// a newline gets one, as if it had been there.
std::string prepareGLSLText( const std::string &text );

/// Wave's loading of included files, through `prepareGLSLText`: hosts write include files
/// without a final newline, which Wave would refuse.
struct LoadGLSLFile
{

	template<typename IterationContext>
	class inner
	{

		public :

			template<typename Position>
			static void init_iterators( IterationContext &iterationContext, const Position &position, boost::wave::language_support language )
			{
				typedef typename IterationContext::iterator_type Iterator;
				std::ifstream file( iterationContext.filename.c_str(), std::ios::binary );
				if( !file.is_open() )
				{
					BOOST_WAVE_THROW_CTX(
						iterationContext.ctx, boost::wave::preprocess_exception, bad_include_file,
						iterationContext.filename.c_str(), position
					);
					return;
				}
				const std::string text( ( std::istreambuf_iterator<char>( file ) ), std::istreambuf_iterator<char>() );
				iterationContext.instring = prepareGLSLText( text );
				iterationContext.first = Iterator(
					iterationContext.instring.begin(), iterationContext.instring.end(),
					Position( iterationContext.filename ), language
				);
				iterationContext.last = Iterator();
			}

		private :

			std::string instring;

	};

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_GLSLPREPROCESSINGHOOKS_H
