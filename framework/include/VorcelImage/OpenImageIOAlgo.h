#ifndef VORCELIMAGE_OPENIMAGEIOALGO_H
#define VORCELIMAGE_OPENIMAGEIOALGO_H

#include "VorcelImage/Export.h"

#include "OpenImageIO/oiioversion.h"

#include <string>

OIIO_NAMESPACE_BEGIN
class ImageSpec;
OIIO_NAMESPACE_END

namespace VorcelImage
{

namespace OpenImageIOAlgo
{

/// The colour space that pixels of a file in the given OpenImageIO format
/// ("openexr", "png", "jpeg", "tiff" ...) are encoded in: "linear" for OpenEXR,
/// Radiance HDR and floating-point pixels, "sRGB" for everything else, integer
/// pixels being display-referred. The empty name gives the working space,
/// "linear". Every name returned is one OpenImageIO's colour configuration knows.
VORCELIMAGE_API std::string colorSpace( const std::string &fileFormatName, const OIIO::ImageSpec &spec );

} // namespace OpenImageIOAlgo

} // namespace VorcelImage

#endif // VORCELIMAGE_OPENIMAGEIOALGO_H
