/*
 * Finds fonts by name on a search path, loads them and hands out one shared GL font per name.
 * Results are cached under a mutex, failures included, until the cache is cleared.
 */
#include "VorcelGL/FontLoader.h"

#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

#include <cstdlib>
#include <exception>

using namespace VorcelGL;

FontLoader::FontLoader( const Vorcel::SearchPath &searchPath )
	:	m_searchPath( searchPath )
{
}

FontLoader::~FontLoader()
{
}

FontPtr FontLoader::load( const std::string &name )
{
	// Held through the whole load, so two threads asking for the same name get one font, the
	// second waiting for the first.
	std::lock_guard<std::mutex> lock( m_mutex );
	FontMap::const_iterator it = m_loadedFonts.find( name );
	if( it != m_loadedFonts.end() )
	{
		// Null for a name that failed before: the error is reported once, and only clearing makes
		// the loader look again.
		return it->second;
	}

	const boost::filesystem::path path = m_searchPath.find( name );
	if( path.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Error, "VorcelGL::FontLoader::load", boost::format( "Couldn't find \"%s\"." ) % name );
		m_loadedFonts[name] = nullptr;
		return nullptr;
	}

	VorcelScene::FontPtr coreFont;
	try
	{
		coreFont = new VorcelScene::Font( path.string() );
	}
	catch( const std::exception &e )
	{
		Vorcel::msg( Vorcel::Msg::Error, "VorcelGL::Font::load", boost::format( "Failed to load \"%s\" ( %s )." ) % path.string() % e.what() );
		m_loadedFonts[name] = nullptr;
		return nullptr;
	}

	// Made outside the try: a failure here is not the file's, so it is not remembered either.
	FontPtr font = new Font( coreFont );
	m_loadedFonts[name] = font;
	return font;
}

void FontLoader::clear()
{
	std::lock_guard<std::mutex> lock( m_mutex );
	// Fonts still referenced by callers live on; the next load of their name makes a new one.
	m_loadedFonts.clear();
}

FontLoader *FontLoader::defaultFontLoader()
{
	// Renderers on several host threads ask for it at their worlds' beginnings.
	static const FontLoaderPtr g_loader = [] {
		// Read once, at the first call; later changes to the variable have no effect.
		const char *paths = std::getenv( "VORCEL_FONT_PATHS" );
		return FontLoaderPtr( new FontLoader( Vorcel::SearchPath( paths ? paths : "" ) ) );
	}();
	return g_loader.get();
}
