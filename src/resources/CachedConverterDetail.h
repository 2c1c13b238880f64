#ifndef VORCELGL_CACHEDCONVERTERDETAIL_H
#define VORCELGL_CACHEDCONVERTERDETAIL_H

#include "TestSeam.h"

#include <cstddef>

namespace VorcelGL
{

namespace Detail
{

/// The budget in bytes of the default cache for the text of VORCELGL_CACHEDCONVERTER_MEMORY, null
/// for an unset variable (500 megabytes). The whole text must be a decimal int, an optional sign
/// included: anything else throws boost::bad_lexical_cast, and a negative number throws
/// Vorcel::Exception.
VORCELGL_TEST_SEAM size_t cachedConverterMemoryFromEnvironment( const char *value );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CACHEDCONVERTERDETAIL_H
