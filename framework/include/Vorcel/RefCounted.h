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

		/// True when the caller's reference is the only one. Read with acquire, so that whatever
		/// other threads did through references they have dropped since comes before what the
		/// caller then does to the object: taking it apart, say.
		bool isLastRef() const
		{
			return m_refCount.load( std::memory_order_acquire ) == 1;
		}

		/// Drops `count` references that the caller holds unless they are all that is left: then
		/// it drops all but one, which the caller still holds, and returns false. Nothing is ever
		/// deleted here, so a thread that must not free an object (one that may hold GL objects,
		/// say) can still let go of it whenever someone else will release it later. A reference
		/// another thread drops meanwhile is seen: of two threads dropping the last two, one keeps.
		bool removeRefsUnlessLast( int count ) const
		{
			int current = m_refCount.load( std::memory_order_relaxed );
			while( true )
			{
				const int remaining = current > count ? current - count : 1;
				if( remaining == current )
				{
					return false;
				}
				// acq_rel as in removeRef: what was written through these references comes before
				// the destructor, wherever the last release runs.
				if( m_refCount.compare_exchange_weak( current, remaining, std::memory_order_acq_rel, std::memory_order_relaxed ) )
				{
					return current > count;
				}
			}
		}

		/// Drops `count` references that the caller holds, deleting the object when they were the
		/// last. Held by the caller alone, the object goes without an atomic change of its count,
		/// which waits for every memory access before it: nobody else can take a reference then.
		void removeRefs( int count ) const
		{
			// acquire as in removeRef: what was written through the references that other threads
			// released comes before the destructor.
			if( m_refCount.load( std::memory_order_acquire ) == count || m_refCount.fetch_sub( count, std::memory_order_acq_rel ) == count )
			{
				delete this;
			}
		}

		/// One reference, as `removeRefsUnlessLast`: false, and the reference still held, when it
		/// is the last.
		bool removeRefUnlessLast() const
		{
			return removeRefsUnlessLast( 1 );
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
