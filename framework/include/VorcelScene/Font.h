#ifndef VORCELSCENE_FONT_H
#define VORCELSCENE_FONT_H

#include "VorcelScene/Export.h"
#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/RefCounted.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathVec.h"

#include <memory>
#include <string>

namespace VorcelScene
{

/// The glyph outlines and metrics of one font file, one unit per em, the pen at
/// the origin and the baseline on y = 0. Every character 0 to 127 has a triangle
/// mesh of its filled outline in the z = 0 plane (Vertex V3f "P", "linear"
/// interpolation), each triangle counter-clockwise seen from +z; curves are
/// flattened so that no edge strays more than a thousandth of an em. Control
/// characters (0 to 31 and 127) are blank and take no advance; a printable
/// character the font lacks, and any character outside 0 to 127, gets the font's
/// missing-character glyph.
///
/// Everything is read at construction, so a font is safe to read from several
/// threads at once; only the kerning factor can change afterwards.
class VORCELSCENE_API Font : public Vorcel::RefCounted
{

	public :

		/// Throws Vorcel::IOException when FreeType cannot read the file as a
		/// scalable font.
		explicit Font( const std::string &fileName );
		~Font() override;

		const std::string &fileName() const;

		/// Scales the pair kerning that `advance()` adds: 1 (the default) for the
		/// font's own kerning, 0 for none.
		void setKerning( float kerning );
		float getKerning() const;

		/// The font's baseline-to-baseline distance as a multiple of the height of
		/// `bound()`.
		float getLineSpacing() const;

		/// Never null; an empty mesh for a blank character.
		ConstMeshPrimitivePtr mesh( char c ) const;

		/// The box of every glyph of the characters 0 to 127.
		const Imath::Box2f &bound() const;
		/// The box of one glyph; empty for a blank character.
		const Imath::Box2f &bound( char c ) const;

		/// The pen step from `c` to `next`: the advance of `c` plus the kerning of the
		/// pair times the kerning factor. y is always 0.
		Imath::V2f advance( char c, char next ) const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Font )

} // namespace VorcelScene

#endif // VORCELSCENE_FONT_H
