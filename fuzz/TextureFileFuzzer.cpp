// Bytes as PNG, TIFF and EXR files read through the texture loader and the framework's image reader.
//
// The first byte picks the file's extension, the second the loader's resolution limit (0 for
// none, otherwise the limit itself, so that small limits walk the generated MIP levels); the rest
// is the file. A bad file must give the loader's reported failure (a null texture) or an
// exception with a text, never a crash, and leave no GL error behind.

#include "FuzzGL.h"
#include "FuzzSupport.h"

#include "VorcelGL/TextureLoader.h"

#include "VorcelImage/ImageReader.h"

#include "Vorcel/Exception.h"
#include "Vorcel/Reader.h"

#include "OpenImageIO/imageio.h"

#include <cstdlib>
#include <iostream>
#include <limits>

using namespace VorcelGLFuzz;

namespace
{

const char *g_extensions[] = { "png", "tif", "exr" };

void expectText( const Vorcel::Exception &e )
{
	if( !*e.what() )
	{
		std::cerr << "An exception without a text" << std::endl;
		std::abort();
	}
}

// A header of a few bytes can claim an image of any size. Such inputs are fuzzed like any other,
// under limits far below the fuzzer's memory limit (-rss_limit_mb in .ci/run):
// OpenImageIO's limit of believable images, which the loader takes as its budget when it is the
// lower, and the reader's own limit.
const int g_imageMegabytes = 128;
// The reader's limit is lower still. Opening a file the reader accepts, OpenEXR makes line buffers
// of the claimed width for each of its threads: untouched address space that costs nothing
// without sanitizers, but whose shadow AddressSanitizer poisons, several seconds for a row of a few
// megabytes. The limit bounds the row, and so each input's time, well inside the fuzzer's timeout.
const int g_readerMegabytes = 4;

} // namespace

extern "C" int LLVMFuzzerInitialize( int *, char *** )
{
	silenceMessages();
	initGL();
	OIIO::attribute( "limits:imagesize_MB", g_imageMegabytes );
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	if( size < 2 )
	{
		return 0;
	}
	const std::string name = std::string( "texture." ) + g_extensions[data[0] % 3];
	const int limit = data[1] ? int( data[1] ) : std::numeric_limits<int>::max();
	const boost::filesystem::path path = scratchDirectory() / name;
	writeFile( path, data + 2, size - 2 );

	{
		Vorcel::SearchPath searchPath;
		searchPath.paths.push_back( scratchDirectory() );
		// A loader per input: it remembers results per name, so a second input would be answered
		// from the first one's entry.
		VorcelGL::TextureLoaderPtr loader = new VorcelGL::TextureLoader( searchPath );
		try
		{
			loader->load( name, limit );
		}
		catch( const Vorcel::Exception &e )
		{
			expectText( e );
		}
	}
	expectNoGLError();

	try
	{
		if( Vorcel::ReaderPtr reader = Vorcel::Reader::create( path.string() ) )
		{
			if( auto imageReader = Vorcel::runTimeCast<VorcelImage::ImageReader>( reader ) )
			{
				imageReader->maximumMegabytesParameter()->setTypedValue( g_readerMegabytes );
			}
			reader->read();
		}
	}
	catch( const Vorcel::Exception &e )
	{
		expectText( e );
	}

	boost::filesystem::remove( path );
	return 0;
}
