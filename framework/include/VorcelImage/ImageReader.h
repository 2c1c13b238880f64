#ifndef VORCELIMAGE_IMAGEREADER_H
#define VORCELIMAGE_IMAGEREADER_H

#include "VorcelImage/Export.h"
#include "VorcelImage/TypeIds.h"

#include "Vorcel/Reader.h"

namespace VorcelImage
{

/// Reads the first subimage of an image file through OpenImageIO as an
/// ImagePrimitive, registered with `Vorcel::Reader::create` for the extensions
/// the ImageWriter writes. Data and display windows come from the file (the
/// display window equals the data window for formats without one); every channel
/// keeps its name, half, float and unsigned int channels their type, and other
/// types become float values scaled to 0 to 1 (8-bit 255 reads as 1). Pixel values
/// are read without colour conversion; colour stored unassociated from alpha (PNG)
/// comes back multiplied by it, as the ImageWriter takes it. Failures throw
/// Vorcel::IOException.
class VORCELIMAGE_API ImageReader : public Vorcel::Reader
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ImageReader, ImageReaderTypeId, "ImageReader", Vorcel::Reader )

		ImageReader();
		~ImageReader() override;

	protected :

		Vorcel::ObjectPtr doRead( const Vorcel::CompoundObject *operands ) override;

};

VORCEL_DECLAREPTR( ImageReader )

} // namespace VorcelImage

#endif // VORCELIMAGE_IMAGEREADER_H
