#ifndef VORCELGL_CACHEDCONVERTERDETAIL_H
#define VORCELGL_CACHEDCONVERTERDETAIL_H

#include "TestSeam.h"

#include "VorcelGL/CachedConverter.h"

#include "Vorcel/LRUCachePolicy.h"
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

/// Where the cache keeps a content's record: given to a later conversion of the same content, it
/// spares that conversion the look-up while the record is known to be there still. Its address is
/// otherwise good for prefetching alone.
typedef Vorcel::LRUCachePolicy::ParallelHint CacheHint;

/// What `cache.convert()` gives for the object that `make( context )` makes, `hash` being that
/// object's hash: the object is made only when the cache does not hold a result for its content,
/// so a caller that can hash a description without building it pays for building only once per
/// content. With `hint`, the record it names is tried first, and the hint is set to the record of
/// this content.
VORCELGL_TEST_SEAM Vorcel::RunTimeTypedPtr convertDescribed( CachedConverter &cache, const Vorcel::MurmurHash &hash, ObjectMaker make, const void *context, CacheHint *hint = nullptr );

/// The same for a callable `make`, which returns the object.
template<typename Maker>
Vorcel::RunTimeTypedPtr convertDescribed( CachedConverter &cache, const Vorcel::MurmurHash &hash, const Maker &make, CacheHint *hint = nullptr )
{
	return convertDescribed(
		cache, hash,
		[]( const void *context ) -> Vorcel::ConstObjectPtr { return ( *static_cast<const Maker *>( context ) )(); },
		&make, hint
	);
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_CACHEDCONVERTERDETAIL_H
