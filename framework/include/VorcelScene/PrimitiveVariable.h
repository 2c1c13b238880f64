#ifndef VORCELSCENE_PRIMITIVEVARIABLE_H
#define VORCELSCENE_PRIMITIVEVARIABLE_H

#include "VorcelScene/Export.h"

#include "Vorcel/TypedData.h"

#include <map>
#include <string>

namespace VorcelScene
{

/// One named value set of a primitive: how it varies over the primitive, its
/// data, and optionally indices into that data (one index per element of the
/// interpolation, so that repeated values are stored once).
struct VORCELSCENE_API PrimitiveVariable
{

	enum Interpolation
	{
		Invalid = 0,
		Constant = 1,
		Uniform = 2,
		Vertex = 3,
		Varying = 4,
		FaceVarying = 5
	};

	PrimitiveVariable();
	PrimitiveVariable( Interpolation interpolation, Vorcel::DataPtr data );
	PrimitiveVariable( Interpolation interpolation, Vorcel::DataPtr data, Vorcel::IntVectorDataPtr indices );
	/// A copy of `other`; its data and indices are shared, or copied too when `deepCopy` is true.
	PrimitiveVariable( const PrimitiveVariable &other, bool deepCopy );

	PrimitiveVariable( const PrimitiveVariable &other ) = default;
	PrimitiveVariable &operator=( const PrimitiveVariable &other ) = default;

	/// Equal interpolation, and data and indices equal in content (or both null).
	bool operator==( const PrimitiveVariable &other ) const;
	bool operator!=( const PrimitiveVariable &other ) const;

	/// A new copy of the data with the indices applied (a plain copy when there are
	/// none); null when the data is null. Indexed data must be vector typed data, and
	/// every index must lie inside it, else Vorcel::Exception is thrown.
	Vorcel::DataPtr expandedData() const;

	Interpolation interpolation;
	Vorcel::DataPtr data;
	Vorcel::IntVectorDataPtr indices;

};

/// Iterated in name order.
typedef std::map<std::string, PrimitiveVariable> PrimitiveVariableMap;

/// "Constant", "Uniform", ... ("Invalid" for anything unknown): for messages.
VORCELSCENE_API const char *interpolationName( PrimitiveVariable::Interpolation interpolation );

} // namespace VorcelScene

#endif // VORCELSCENE_PRIMITIVEVARIABLE_H
