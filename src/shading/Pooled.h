#ifndef VORCELGL_POOLED_H
#define VORCELGL_POOLED_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined( __SANITIZE_ADDRESS__ ) || defined( __SANITIZE_THREAD__ )
#define VORCELGL_POOLED_BY_SANITIZER 1
#elif defined( __has_feature )
#if __has_feature( address_sanitizer ) || __has_feature( thread_sanitizer )
#define VORCELGL_POOLED_BY_SANITIZER 1
#endif
#endif

#ifndef VORCELGL_POOLED_BY_SANITIZER
#include "tbb/scalable_allocator.h"
#endif

namespace VorcelGL
{

namespace Detail
{

/// Where the small objects that a deferred build makes by the thousand on every worker come from
/// (render states' entries, render contexts, procedural tasks): TBB's scalable allocator, whose
/// per-thread pools neither contend nor lock when one thread releases what another made, as a
/// scene built on many threads and released on one does. Under the sanitizers the plain allocator
/// is used instead: they must see every allocation, and ThreadSanitizer cannot see the scalable
/// allocator hand memory from one thread to another.
inline void *pooledAllocate( std::size_t size )
{
#ifdef VORCELGL_POOLED_BY_SANITIZER
	return ::operator new( size );
#else
	if( void *p = scalable_malloc( size ) )
	{
		return p;
	}
	throw std::bad_alloc();
#endif
}

inline void pooledRelease( void *p ) noexcept
{
#ifdef VORCELGL_POOLED_BY_SANITIZER
	::operator delete( p );
#else
	scalable_free( p );
#endif
}

/// Asks the memory system, with the intent to write, for what freeing an object from the pool
/// touches: the object itself, the word before it, which the scalable allocator reads to tell a
/// large object from a small one, and the bookkeeping at the start of the 16 KB block a small object
/// came from, whose list of objects other threads freed is changed atomically. A walk that frees
/// thousands of objects made on other threads waits there at every free otherwise. Only a hint: an
/// object that came from elsewhere costs a wasted fetch.
inline void prefetchForRelease( const void *p )
{
	__builtin_prefetch( p, 1 );
	__builtin_prefetch( static_cast<const char *>( p ) - sizeof( void * ) );
#ifndef VORCELGL_POOLED_BY_SANITIZER
	const char *block = reinterpret_cast<const char *>( reinterpret_cast<std::uintptr_t>( p ) & ~std::uintptr_t( 16 * 1024 - 1 ) );
	__builtin_prefetch( block, 1 );
	__builtin_prefetch( block + 64, 1 );
#endif
}

/// A base whose derived classes are made from the pool.
struct Pooled
{
	static void *operator new( std::size_t size )
	{
		return pooledAllocate( size );
	}

	static void operator delete( void *p ) noexcept
	{
		pooledRelease( p );
	}
};

/// A standard allocator over the pool, for the containers of pooled objects.
template<typename T>
struct PooledAllocator
{
	typedef T value_type;

	PooledAllocator() noexcept = default;

	template<typename U>
	PooledAllocator( const PooledAllocator<U> & ) noexcept
	{
	}

	T *allocate( std::size_t n )
	{
		if( n > std::size_t( -1 ) / sizeof( T ) )
		{
			throw std::bad_array_new_length();
		}
		return static_cast<T *>( pooledAllocate( n * sizeof( T ) ) );
	}

	void deallocate( T *p, std::size_t ) noexcept
	{
		pooledRelease( p );
	}

	template<typename U>
	bool operator==( const PooledAllocator<U> & ) const noexcept
	{
		return true;
	}

	template<typename U>
	bool operator!=( const PooledAllocator<U> & ) const noexcept
	{
		return false;
	}
};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_POOLED_H
