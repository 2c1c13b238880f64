#ifndef VORCELGL_FONTLOADER_H
#define VORCELGL_FONTLOADER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Font.h"

#include "Vorcel/RefCounted.h"
#include "Vorcel/SearchPath.h"

#include <map>
#include <mutex>
#include <string>

namespace VorcelGL
{

class FontLoader;
VORCEL_DECLAREPTR( FontLoader )

/// Finds font files on a search path and keeps every font it loaded, and every failure, by the
/// name it was asked for, so each name is read once and its font shared. Loads from several threads
/// at once are safe; the fonts it hands out are shared, and what they fill in as they draw is not
/// locked.
class VORCELGL_API FontLoader : public Vorcel::RefCounted
{

	public :

		explicit FontLoader( const Vorcel::SearchPath &searchPath );
		~FontLoader() override;

		/// The font of that name, or null after reporting an Error when it is not on the search path
		/// or the framework cannot read it; either failure is remembered and later loads of the name
		/// return null silently. An exception while the GL font is made from a font that was read
		/// reaches the caller and is not remembered.
		FontPtr load( const std::string &name );

		/// Forgets every font and every failure.
		void clear();

		/// The process-wide loader, searching `VORCEL_FONT_PATHS` (directories separated by ':') as
		/// it was at the first call, made once also when several threads ask first. Never null.
		static FontLoader *defaultFontLoader();

	private :

		typedef std::map<std::string, FontPtr> FontMap;
		FontMap m_loadedFonts;
		Vorcel::SearchPath m_searchPath;
		// Guards the map. Held while a font is read, so that two threads asking for one name read
		// it once.
		std::mutex m_mutex;

};

} // namespace VorcelGL

#endif // VORCELGL_FONTLOADER_H
