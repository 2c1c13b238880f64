#ifndef VORCELIMAGE_FONT_H
#define VORCELIMAGE_FONT_H

#include "VorcelImage/Export.h"
#include "VorcelImage/ImagePrimitive.h"

#include "Imath/ImathBox.h"

#include <memory>
#include <string>

namespace VorcelImage
{

/// The glyphs of a font file as one image, for drawing text as textured quads.
/// The atlas holds character codes 0 to 127 in 16 columns and 8 rows of equal
/// cells, code c in column c mod 16 and row c div 16 counted from the top. Every
/// cell spans `bound()`, the box of all those glyphs, so a quad of that box placed
/// at a character's pen position and mapped onto its cell shows the glyph in place.
/// Control codes (0 to 31 and 127) leave their cells dark; a printable code the
/// font lacks shows its missing-character glyph. Glyphs are those of the scene
/// library's font of the same file, so sprites and glyph meshes agree.
class VORCELIMAGE_API Font : public Vorcel::RefCounted
{

	public :

		/// Throws Vorcel::IOException when the file is not a font with outlines.
		explicit Font( const std::string &fileName );
		~Font() override;

		const std::string &fileName() const;

		/// The box of the outlines of codes 0 to 127, in ems, the baseline at y 0 and
		/// each glyph's origin at x 0. Empty for a font without any of those glyphs.
		const Imath::Box2f &bound() const;

		/// The atlas: float channel "Y" of coverage from 0 to 1, with equal data
		/// and display windows. Rendered on first use, then shared; thread-safe.
		ConstImagePrimitivePtr image() const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Font )

} // namespace VorcelImage

#endif // VORCELIMAGE_FONT_H
