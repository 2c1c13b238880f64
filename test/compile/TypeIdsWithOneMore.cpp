// Compiled on its own by the tests, never linked: the library's type ids with one more row, whose
// id the command line gives. It must compile for a free id and fail for any other.
#include "VorcelGL/TypeIds.h"

#define VORCELGL_TYPEIDS_AND_ONE_MORE( X ) VORCELGL_TYPEIDS( X ) X( OneMoreTypeId, VORCELGL_ONE_MORE_TYPEID )

void checkTypeIdsAndOneMore()
{
	VORCELGL_CHECK_TYPEIDS( VORCELGL_TYPEIDS_AND_ONE_MORE )
}
