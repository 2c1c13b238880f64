#ifndef VORCELIMAGE_IMAGEWRITER_H
#define VORCELIMAGE_IMAGEWRITER_H

#include "VorcelImage/Export.h"
#include "VorcelImage/TypeIds.h"

#include "Vorcel/Writer.h"

#include <string>

namespace VorcelImage
{

/// Writes an ImagePrimitive through OpenImageIO in one file format, registered
/// with `Vorcel::Writer::create` for its extensions: OpenEXR ("exr"), TIFF
/// ("tif", "tiff"), PNG ("png") and JPEG ("jpg", "jpeg"). The format is the one
/// chosen at construction, whatever the extension of the file name written to.
///
/// Channels "R", "G", "B", "Y", "A" and "Z" are written, in that order, where the
/// image has them; OpenEXR writes every other channel too, in name order, and keeps
/// channel names, value types (float, half, unsigned int) and both windows. The
/// other formats write the data window's pixels as an image of that size at the
/// origin: TIFF in the channels' type (float when they differ; unsigned ints are
/// converted by value, not scaled), PNG and JPEG as 8-bit values of 0 to 1, clamped,
/// with no colour conversion. Colour is taken as associated with alpha, as OpenEXR
/// holds it; PNG stores it unassociated, so OpenImageIO divides it by alpha on the
/// way out. PNG holds at most four channels and JPEG one or three. A channel a
/// format cannot hold is left out with a Warning; an invalid channel, an empty data
/// window or nothing to write throws Vorcel::IOException, as does any failure of
/// OpenImageIO, which also removes the file it had begun.
class VORCELIMAGE_API ImageWriter : public Vorcel::Writer
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( ImageWriter, ImageWriterTypeId, "ImageWriter", Vorcel::Writer )

		/// `extension` is one of the format's extensions, with or without the dot and in
		/// any case. Throws Vorcel::InvalidArgumentException for any other.
		explicit ImageWriter( const std::string &extension );
		~ImageWriter() override;

		/// OpenImageIO's name of the format: "openexr", "tiff", "png" or "jpeg".
		const std::string &formatName() const;

	protected :

		void doWrite( const Vorcel::CompoundObject *operands ) override;

	private :

		std::string m_formatName;

};

VORCEL_DECLAREPTR( ImageWriter )

} // namespace VorcelImage

#endif // VORCELIMAGE_IMAGEWRITER_H
