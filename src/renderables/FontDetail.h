#ifndef VORCELGL_FONTDETAIL_H
#define VORCELGL_FONTDETAIL_H

#include "../resources/TestSeam.h"

#include "VorcelGL/AlphaTexture.h"

#include "VorcelScene/Font.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Imath/ImathVec.h"

#include <string>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// Where each character of a text is drawn, one pen position per character: every character but
/// the last moves the pen by its advance, except a newline, after which the next line starts at
/// x 0, the font's line height (the height of its box times its line spacing) lower. A newline's
/// own entry is the pen position it breaks at. The sprites and the bound lay text out by this, and
/// the glyph meshes' translations step along the same positions.
std::vector<Imath::V2f> fontPenPositions( const VorcelScene::Font &font, const std::string &text );

/// The corners of the sprite quads of a text, four per drawn character, counter-clockwise from the
/// bottom left, with the texture coordinates of each character's atlas cell. Newlines and
/// characters outside 0 to 127 get no quad.
VORCELGL_TEST_SEAM void fontSpriteQuads( const VorcelScene::Font &font, const std::string &text, std::vector<Imath::V2f> &positions, std::vector<Imath::V2f> &texCoords );

/// The glyph atlas texture of an atlas image: its float channel "Y", sized by the data window
/// (1 x 1 for an empty one), mipmapped. Throws Vorcel::Exception when there is no such channel,
/// rather than upload from nothing.
VORCELGL_TEST_SEAM AlphaTexturePtr fontAtlasTexture( const VorcelImage::ImagePrimitive *image );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_FONTDETAIL_H
