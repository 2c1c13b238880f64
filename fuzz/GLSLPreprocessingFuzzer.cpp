// Bytes as GLSL sources through the shader loader's preprocessing and the GL compiler behind it.
//
// The input is split at lines holding just "%%": the first part is a fragment source, the next
// ones become the include files "first.glsl" and "nested/second.glsl" on the loader's include
// path, so that inputs can include each other, themselves and files that are not there. Every
// input must end in a shader or in a Vorcel::Exception (VorcelGL::Exception for a compile error)
// with a text, with no GL error left behind.

#include "FuzzGL.h"
#include "FuzzSupport.h"

#include "VorcelGL/ShaderLoader.h"

#include "Vorcel/Exception.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

using namespace VorcelGLFuzz;

namespace
{

const char *g_separator = "\n%%\n";
const char *g_includeNames[] = { "first.glsl", "nested/second.glsl" };

std::vector<std::string> parts( const uint8_t *data, size_t size )
{
	const std::string text( reinterpret_cast<const char *>( data ), size );
	std::vector<std::string> result;
	size_t start = 0;
	while( result.size() < 1 + sizeof( g_includeNames ) / sizeof( g_includeNames[0] ) )
	{
		const size_t end = text.find( g_separator, start );
		if( end == std::string::npos )
		{
			result.push_back( text.substr( start ) );
			break;
		}
		result.push_back( text.substr( start, end - start ) );
		start = end + std::strlen( g_separator );
	}
	return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize( int *, char *** )
{
	silenceMessages();
	initGL();
	boost::filesystem::create_directories( scratchDirectory() / "nested" );
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	const std::vector<std::string> sources = parts( data, size );
	for( size_t i = 0; i < sizeof( g_includeNames ) / sizeof( g_includeNames[0] ); ++i )
	{
		const boost::filesystem::path path = scratchDirectory() / g_includeNames[i];
		if( i + 1 < sources.size() )
		{
			writeFile( path, sources[i + 1].data(), sources[i + 1].size() );
		}
		else
		{
			boost::filesystem::remove( path );
		}
	}

	// A directory that does not exist stays on the path: it must be skipped, not fail the load.
	Vorcel::SearchPath includePaths;
	includePaths.paths.push_back( scratchDirectory() );
	includePaths.paths.push_back( scratchDirectory() / "missing" );

	{
		// A loader per input, so that no input is answered from another's cache.
		VorcelGL::ShaderLoaderPtr loader = new VorcelGL::ShaderLoader( Vorcel::SearchPath(), &includePaths );
		try
		{
			loader->create( "", "", sources[0] );
		}
		catch( const Vorcel::Exception &e )
		{
			if( !*e.what() )
			{
				std::cerr << "An exception without a text" << std::endl;
				std::abort();
			}
		}
	}
	expectNoGLError();
	return 0;
}
