#ifndef VORCELGL_TEXTURELOADER_H
#define VORCELGL_TEXTURELOADER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Texture.h"

#include "Vorcel/RefCounted.h"
#include "Vorcel/SearchPath.h"

#include <memory>
#include <string>

namespace VorcelGL
{

class TextureLoader;
VORCEL_DECLAREPTR( TextureLoader )

/// Finds image files on a search path, reads them at a MIP level no larger than a requested
/// resolution, converts their colours into the working colour space and makes a ColorTexture
/// (R, G, B and optional A channels) or a LuminanceTexture (Y and optional A). Each result, and
/// each failure, is remembered per name and resolution limit, so a file is read at most once for
/// each limit. Not locked: use a loader from one thread at a time, the GL thread.
class VORCELGL_API TextureLoader : public Vorcel::RefCounted
{

	public :

		explicit TextureLoader( const Vorcel::SearchPath &searchPaths );
		~TextureLoader() override;

		/// The texture of the file `name` found on the search path, read at the first MIP level
		/// whose larger side is at most `maximumResolution` (the int maximum means no limit).
		/// Null on failure, which is reported at Error level; a failure is not retried. Pixels
		/// that do not decode and a lack of memory are failures too. A level larger than
		/// GL_MAX_TEXTURE_SIZE, or whose reading would hold more floats than the largest RGBA
		/// texture GL takes (or than OpenImageIO's "limits:imagesize_MB", when lower), throws
		/// VorcelGL::Exception before anything is allocated, and is asked for again next time.
		TexturePtr load( const std::string &name, int maximumResolution );

		/// Forgets every result and every recorded failure.
		void clear();

		/// The process-wide loader, searching `VORCELGL_TEXTURE_PATHS` as it was at first use.
		static TextureLoaderPtr defaultTextureLoader();

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

} // namespace VorcelGL

#endif // VORCELGL_TEXTURELOADER_H
