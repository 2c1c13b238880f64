#ifndef VORCELGL_CACHEDCONVERTER_H
#define VORCELGL_CACHEDCONVERTER_H

#include "VorcelGL/Export.h"

#include "Vorcel/Object.h"
#include "Vorcel/RefCounted.h"
#include "Vorcel/RunTimeTyped.h"

#include <cstddef>

namespace VorcelGL
{

class CachedConverter;
VORCEL_DECLAREPTR( CachedConverter )

namespace Detail
{
struct CachedConverterAccess;
} // namespace Detail

/// Converts framework objects to GL objects through the converter registry and keeps the results
/// under the objects' content hashes, so that equal content shares one GL object. The cache is
/// bounded by a budget in bytes, charged with the memory usage of the framework objects. `convert`
/// may run on any number of threads at once; evicted objects are never released by the evicting
/// thread but wait until `clearUnused` is called on the GL thread.
class VORCELGL_API CachedConverter : public Vorcel::RefCounted
{

	public :

		explicit CachedConverter( size_t maxMemory );
		/// Releases the evicted objects and then every entry, on the calling thread.
		~CachedConverter() override;

		/// The GL object for the object's content. Throws what the conversion threw, now or when
		/// this content was first converted (until its entry is evicted). A result dearer than the
		/// whole budget is returned but not kept.
		Vorcel::RunTimeTypedPtr convert( const Vorcel::Object *object );

		/// The budget in bytes.
		size_t getMaxMemory() const;
		/// Sets the budget, evicting down to it at once when it is lower than before, then calls
		/// `clearUnused`. GL thread only.
		void setMaxMemory( size_t bytes );
		/// The memory usage of the objects whose results are kept.
		size_t currentMemory() const;

		/// Drops the references to the evicted objects, so that those nothing else holds are
		/// destroyed on the calling thread. GL thread only.
		void clearUnused();

		/// The process-wide instance, made at the first call with the budget that
		/// VORCELGL_CACHEDCONVERTER_MEMORY gives in megabytes (500 when unset). While the variable
		/// cannot be read, every call throws and nothing is made.
		static CachedConverter *defaultCachedConverter();

	private :

		friend struct Detail::CachedConverterAccess;

		struct MemberData;
		MemberData *m_data;

};

} // namespace VorcelGL

#endif // VORCELGL_CACHEDCONVERTER_H
