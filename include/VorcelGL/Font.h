#ifndef VORCELGL_FONT_H
#define VORCELGL_FONT_H

#include "VorcelGL/AlphaTexture.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/Font.h"

#include "Vorcel/RunTimeTyped.h"

#include <memory>
#include <string>

namespace VorcelGL
{

class State;

/// The GL side of one framework font: a GL mesh per character and an alpha texture of the glyph
/// atlas, both made on first use and kept, and the drawing of a string as glyph meshes or as
/// textured quads at the current model-view origin. Nothing here locks: use a font from one thread
/// at a time, and the GL thread for the atlas and all drawing. Characters outside 0 to 127 have no
/// glyph here: they draw nothing but still move the pen.
class VORCELGL_API Font : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Font, FontTypeId, "VorcelGL::Font", Vorcel::RunTimeTyped )

		/// Also reads the framework image font of the same file; what that throws reaches the
		/// caller. No GL call.
		explicit Font( VorcelScene::FontPtr font );
		~Font() override;

		/// The framework font, whose kerning a caller may set.
		VorcelScene::Font *coreFont();

		/// The glyph mesh of the character, converted at the first call and owned by the font; null
		/// for a character outside 0 to 127.
		const MeshPrimitive *mesh( char c ) const;

		/// Each glyph mesh drawn with all the passes the state asks for, one line below the other
		/// at each newline.
		void renderMeshes( const std::string &text, State *state ) const;
		/// One quad of the whole font's box per character, textured with its cell of the atlas.
		/// The caller binds the atlas and sets the texturing up.
		void renderSprites( const std::string &text ) const;

		/// The glyph atlas, uploaded at the first call (which needs the GL thread) and owned by the
		/// font. Throws Vorcel::Exception when the atlas image has no float channel "Y".
		const AlphaTexture *texture() const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_memberData;

};

VORCEL_DECLAREPTR( Font )

} // namespace VorcelGL

#endif // VORCELGL_FONT_H
