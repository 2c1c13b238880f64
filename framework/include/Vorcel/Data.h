#ifndef VORCEL_DATA_H
#define VORCEL_DATA_H

#include "Vorcel/Export.h"
#include "Vorcel/Object.h"

namespace Vorcel
{

/// Base of all data: typed values, arrays and compounds of them.
class VORCEL_API Data : public Object
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Data, DataTypeId, "Data", Object )

		Data();
		~Data() override;

		/// Appends what `hash()` would to a buffer of a hash that gathers many small values
		/// (a primitive's variables): numeric typed data gathers its type, count and values,
		/// other data hands the buffer's bytes to the hash and then hashes itself into it.
		/// Equal data appends equally.
		virtual void appendTo( HashBuffer &buffer ) const;

};

VORCEL_DECLAREPTR( Data )

/// The contiguous base elements of numeric data (the floats of V3f vector data, the
/// 16 doubles of M44d data). Throws InvalidArgumentException for other data.
VORCEL_API const void *address( const Data *data );
VORCEL_API void *address( Data *data );

} // namespace Vorcel

#endif // VORCEL_DATA_H
