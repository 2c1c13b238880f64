#ifndef VORCEL_COMPOUNDOBJECT_H
#define VORCEL_COMPOUNDOBJECT_H

#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"
#include "Vorcel/Object.h"

#include "boost/format.hpp"

#include <map>

namespace Vorcel
{

/// Named objects of any kind, in name order. Copies are deep.
class CompoundObject : public Object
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
			auto it = m_members.find( name );
			if( it == m_members.end() )
			{
				if( throwExceptions )
				{
					throw Exception( boost::str( boost::format( "CompoundObject has no child named \"%s\"." ) % name.string() ) );
				}
				return nullptr;
			}
			const T *result = runTimeCast<T>( it->second.get() );
			if( !result && throwExceptions )
			{
				throw Exception( boost::str( boost::format( "CompoundObject child \"%s\" is not of type \"%s\"." ) % name.string() % T::staticTypeName() ) );
			}
			return result;
		}

	private :

		ObjectMap m_members;

};

VORCEL_DECLAREPTR( CompoundObject )

} // namespace Vorcel

#endif // VORCEL_COMPOUNDOBJECT_H
