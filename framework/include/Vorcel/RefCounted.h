#ifndef VORCEL_REFCOUNTED_H
#define VORCEL_REFCOUNTED_H

#include "Vorcel/Export.h"

#include "boost/intrusive_ptr.hpp"
#include "boost/noncopyable.hpp"

#include <atomic>

/// Declares `TypePtr` and `ConstTypePtr` for a class (or a forward declaration) at namespace scope.
#define VORCEL_DECLAREPTR( TYPE ) \
	typedef boost::intrusive_ptr<TYPE> TYPE ## Ptr; \
	typedef boost::intrusive_ptr<const TYPE> Const ## TYPE ## Ptr;

namespace Vorcel
{

namespace Detail
{
struct UncountedPin;
} // namespace Detail

/// Base of every shared object: an atomic intrusive count, 0 at construction,
/// the object deleted when the last reference is released.
class VORCEL_API RefCounted : boost::noncopyable
{

	public :

		typedef boost::intrusive_ptr<RefCounted> Ptr;
		typedef boost::intrusive_ptr<const RefCounted> ConstPtr;

		RefCounted();

		void addRef() const
		{
			m_refCount.fetch_add( 1, std::memory_order_relaxed );
		}

		void removeRef() const
		{
			// acq_rel so that every write made through other references is visible to the destructor.
			if( m_refCount.fetch_sub( 1, std::memory_order_acq_rel ) == 1 )
			{
				delete this;
			}
		}

		int refCount() const
		{
			return m_refCount.load( std::memory_order_relaxed );
		}

	protected :

		virtual ~RefCounted();

	private :

		friend struct Detail::UncountedPin;
		// Drops a reference taken by UncountedPin without deleting: the object was
		// never owned through a counted pointer, so its life is its creator's business.
		void removeRefWithoutDelete() const
		{
			m_refCount.fetch_sub( 1, std::memory_order_acq_rel );
		}

		mutable std::atomic<int> m_refCount;

};

VORCEL_DECLAREPTR( RefCounted )

inline void intrusive_ptr_add_ref( const RefCounted *r )
{
	r->addRef();
}

inline void intrusive_ptr_release( const RefCounted *r )
{
	r->removeRef();
}

namespace Detail
{

/// Keeps an object that nobody holds through a counted pointer (count 0) alive
/// while a counted pointer to it is taken and dropped, as the typed-data
/// dispatch does around its functor call.
struct VORCEL_API UncountedPin : boost::noncopyable
{
	explicit UncountedPin( const RefCounted *object )
		:	m_object( object && object->refCount() == 0 ? object : nullptr )
	{
		if( m_object )
		{
			m_object->addRef();
		}
	}

	~UncountedPin()
	{
		if( m_object )
		{
			m_object->removeRefWithoutDelete();
		}
	}

	private :

		const RefCounted *m_object;
};

} // namespace Detail

} // namespace Vorcel

#endif // VORCEL_REFCOUNTED_H
