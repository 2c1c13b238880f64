#ifndef VORCELGL_CACHEDCONVERTERDETAIL_H
#define VORCELGL_CACHEDCONVERTERDETAIL_H

#include "TestSeam.h"

#include "VorcelGL/CachedConverter.h"

#include "Vorcel/MurmurHash.h"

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

/// Makes the object that a described conversion converts.
typedef Vorcel::ConstObjectPtr (*ObjectMaker)( const void *context );

/// What `cache.convert()` gives for the object that `make( context )` makes, `hash` being that
/// object's hash: the object is made only when the cache does not hold a result for its content,
/// so a caller that can hash a description without building it pays for building only once per
/// content. With `where`, also the address of the content's record in the cache, to be prefetched
/// (never read) before the same content is asked for again.
VORCELGL_TEST_SEAM Vorcel::RunTimeTypedPtr convertDescribed( CachedConverter &cache, const Vorcel::MurmurHash &hash, ObjectMaker make, const void *context, const void **where = nullptr );

/// The same for a callable `make`, which returns the object.
template<typename Maker>
Vorcel::RunTimeTypedPtr convertDescribed( CachedConverter &cache, const Vorcel::MurmurHash &hash, const Maker &make, const void **where = nullptr )
{
	return convertDescribed(
		cache, hash,
		[]( const void *context ) -> Vorcel::ConstObjectPtr { return ( *static_cast<const Maker *>( context ) )(); },
		&make, where
	);
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CACHEDCONVERTERDETAIL_H
