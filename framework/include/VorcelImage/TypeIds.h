#ifndef VORCELIMAGE_TYPEIDS_H
#define VORCELIMAGE_TYPEIDS_H

#include "Vorcel/TypeIds.h"

namespace VorcelImage
{

/// Run-time type ids of VorcelImage's classes besides `Vorcel::ImagePrimitiveTypeId`,
/// all in the range 104000-104999 that the core leaves to this library.
enum TypeId : int
{
	SplineToImageTypeId = 104002,
	ImageWriterTypeId = 104003,
	ImageReaderTypeId = 104004,
};

} // namespace VorcelImage

#endif // VORCELIMAGE_TYPEIDS_H
