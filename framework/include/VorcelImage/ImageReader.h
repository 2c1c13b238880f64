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

		/// "maximumMegabytes": the most memory, in megabytes of 1,048,576 bytes, that the channels
		/// of an image may take once read (2 bytes a value for half channels, 4 for the others). A
		/// file whose header claims more is refused with an IOException before anything is
		/// allocated, since a header of a few bytes can claim any size. 8192 by default: far above
		/// the images hosts read (a 16,384 x 16,384 RGBA float image takes 4096), far below what a
		/// header can claim.
		Vorcel::IntParameter *maximumMegabytesParameter();
		const Vorcel::IntParameter *maximumMegabytesParameter() const;

	protected :

		Vorcel::ObjectPtr doRead( const Vorcel::CompoundObject *operands ) override;

	private :

		Vorcel::IntParameterPtr m_maximumMegabytesParameter;

};

VORCEL_DECLAREPTR( ImageReader )

} // namespace VorcelImage

#endif // VORCELIMAGE_IMAGEREADER_H
