#ifndef VORCELGL_TEXTUREFORCHANNELS_H
#define VORCELGL_TEXTUREFORCHANNELS_H

#include "VorcelGL/Texture.h"

#include "VorcelImage/ImagePrimitive.h"

namespace VorcelGL
{

namespace Detail
{

/// The texture an image's channels ask for: a mipmapped colour texture for valid "R", "G" and "B"
/// without "Y", a mipmapped luminance texture for "Y" alone (with "A" when it has one); null for any
/// other combination.
TexturePtr textureForChannels( const VorcelImage::ImagePrimitive *image );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_TEXTUREFORCHANNELS_H
