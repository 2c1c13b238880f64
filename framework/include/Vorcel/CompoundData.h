#ifndef VORCEL_COMPOUNDDATA_H
#define VORCEL_COMPOUNDDATA_H

#include "Vorcel/CompoundMembers.h"
#include "Vorcel/Exception.h"
#include "Vorcel/Export.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <map>

namespace Vorcel
{

typedef std::map<InternedString, DataPtr> CompoundDataMap;

namespace Detail
{

template<>
struct TypedDataIdentity<CompoundDataMap>
{
	static constexpr Vorcel::TypeId typeId = CompoundDataTypeId;
	static constexpr bool derivedOnly = true;
	static const char *typeName() { return "CompoundData"; }
};

template<>
struct VORCEL_API DataValue<CompoundDataMap>
{
	typedef NotNumeric Base;
	static constexpr bool isVector = false;
	/// The names and the members' own hashes, in name order.
	static void hash( MurmurHash &h, const CompoundDataMap &v );
	/// The map's nodes and the members' memory.
	static size_t memory( const CompoundDataMap &v );
};

} // namespace Detail

/// Data made of named data, in name order. Copies are deep.
class VORCEL_API CompoundData : public TypedData<CompoundDataMap>
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( CompoundData, CompoundDataTypeId, "CompoundData", Data )

		CompoundData();
		explicit CompoundData( const CompoundDataMap &members );
		~CompoundData() override;

		using Object::hash;

		/// Copies every member too.
		ObjectPtr copy() const override;
		/// Members compared by content, not identity.
		bool isEqualTo( const Object *other ) const override;

		/// The member of that name if it is a T; otherwise null, or with
		/// throwExceptions an Exception naming what was wrong.
		template<class T>
		T *member( const InternedString &name, bool throwExceptions = false )
		{
			return const_cast<T *>( static_cast<const CompoundData *>( this )->member<T>( name, throwExceptions ) );
		}

		template<class T>
		const T *member( const InternedString &name, bool throwExceptions = false ) const
		{
			return Detail::compoundMember<T>( m_data, "CompoundData", name, throwExceptions );
		}

};

VORCEL_DECLAREPTR( CompoundData )

} // namespace Vorcel

#endif // VORCEL_COMPOUNDDATA_H
