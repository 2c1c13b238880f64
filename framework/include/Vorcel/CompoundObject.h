#ifndef VORCEL_COMPOUNDOBJECT_H
#define VORCEL_COMPOUNDOBJECT_H

#include "Vorcel/CompoundMembers.h"
#include "Vorcel/Exception.h"
#include "Vorcel/Export.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/Object.h"

#include "boost/format.hpp"

#include <map>

namespace Vorcel
{

/// Named objects of any kind, in name order. Copies are deep.
class VORCEL_API CompoundObject : public Object
{

	public :

		VORCEL_DECLARE_OBJECT( CompoundObject, CompoundObjectTypeId, "CompoundObject", Object )

		typedef std::map<InternedString, ObjectPtr> ObjectMap;

		CompoundObject();
		~CompoundObject() override;

		ObjectMap &members()
		{
			return m_members;
		}

		const ObjectMap &members() const
		{
			return m_members;
		}

		/// The member of that name if it is a T; otherwise null, or with
		/// throwExceptions an Exception naming what was wrong.
		template<class T>
		T *member( const InternedString &name, bool throwExceptions = false )
		{
			return const_cast<T *>( static_cast<const CompoundObject *>( this )->member<T>( name, throwExceptions ) );
		}

		template<class T>
		const T *member( const InternedString &name, bool throwExceptions = false ) const
		{
			return Detail::compoundMember<T>( m_members, "CompoundObject", name, throwExceptions );
		}

	private :

		ObjectMap m_members;

};

VORCEL_DECLAREPTR( CompoundObject )

} // namespace Vorcel

#endif // VORCEL_COMPOUNDOBJECT_H
