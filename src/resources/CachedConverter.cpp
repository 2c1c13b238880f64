#include "VorcelGL/CachedConverter.h"

#include "CachedConverterDetail.h"

#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/Exception.h"
#include "Vorcel/LRUCache.h"
#include "Vorcel/MurmurHash.h"

#include "boost/format.hpp"
#include "boost/lexical_cast.hpp"

#include "tbb/concurrent_queue.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace VorcelGL;

namespace
{

// The object being converted travels with its hash; the hash alone is the cache key, so objects
// of different types with equal hashes share one entry.
struct CacheGetterKey
{
	explicit CacheGetterKey( const Vorcel::Object *object )
		:	object( object ), hash( object->hash() ), make( nullptr ), makeContext( nullptr )
	{
	}

	CacheGetterKey( const Vorcel::MurmurHash &hash, Detail::ObjectMaker make, const void *makeContext )
		:	object( nullptr ), hash( hash ), make( make ), makeContext( makeContext )
	{
	}

	operator const Vorcel::MurmurHash &() const
	{
		return hash;
	}

	// Null when the object is described instead: `make` then makes it, on a miss only.
	const Vorcel::Object *object;
	Vorcel::MurmurHash hash;
	Detail::ObjectMaker make;
	const void *makeContext;
};

// Both words take part in the bin choice and in the bins' tables.
struct MurmurHashHasher
{
	size_t operator()( const Vorcel::MurmurHash &h ) const
	{
		return static_cast<size_t>( h.h1() ^ h.h2() );
	}
};

typedef Vorcel::LRUCache<Vorcel::MurmurHash, Vorcel::RunTimeTypedPtr, Vorcel::LRUCachePolicy::Parallel, CacheGetterKey, MurmurHashHasher> Cache;

const size_t g_megabyte = 1024 * 1024;
const int g_defaultMegabytes = 500;

} // namespace

struct CachedConverter::MemberData
{

	explicit MemberData( size_t maxMemory )
		:	cache(
				&MemberData::getter, maxMemory,
				std::bind( &MemberData::removalCallback, this, std::placeholders::_1, std::placeholders::_2 )
			)
	{
	}

	static Vorcel::RunTimeTypedPtr getter( const CacheGetterKey &key, size_t &cost )
	{
		if( !key.object )
		{
			const Vorcel::ConstObjectPtr made = key.make( key.makeContext );
			return convertObject( made.get(), cost );
		}
		// The caller may hold the object without a counted pointer; the converter takes counted
		// references to it, which must not delete it when they drop.
		Vorcel::Detail::UncountedPin pin( key.object );
		return convertObject( key.object, cost );
	}

	static Vorcel::RunTimeTypedPtr convertObject( const Vorcel::Object *object, size_t &cost )
	{
		// Charged with the framework object's size, not the GL object's.
		cost = object->memoryUsage();
		ToGLConverterPtr converter = ToGLConverter::create( object, Vorcel::RunTimeTypedTypeId );
		if( !converter )
		{
			throw Vorcel::Exception( boost::str( boost::format( "Unable to create converter for Object of type \"%s\"" ) % object->typeName() ) );
		}
		return converter->convert();
	}

	// Called on whatever thread evicts: the object may own GL names, so it waits for clearUnused.
	void removalCallback( const Vorcel::MurmurHash &key, const Vorcel::RunTimeTypedPtr &value )
	{
		deferredRemovals.push( value );
	}

	// Declared before the queue, so destroyed after it: the queue is emptied first, and the
	// cache's destruction calls no removal callback.
	Cache cache;
	// Pages from the standard allocator rather than TBB's own: evictions are rare enough not to
	// notice, and race detectors can follow memory that passes between threads this way.
	tbb::concurrent_queue<Vorcel::RunTimeTypedPtr, std::allocator<Vorcel::RunTimeTypedPtr>> deferredRemovals;

};

CachedConverter::CachedConverter( size_t maxMemory )
	:	m_data( new MemberData( maxMemory ) )
{
}

CachedConverter::~CachedConverter()
{
	clearUnused();
	delete m_data;
}

Vorcel::RunTimeTypedPtr CachedConverter::convert( const Vorcel::Object *object )
{
	if( !object )
	{
		throw Vorcel::InvalidArgumentException( "VorcelGL::CachedConverter::convert : null object" );
	}
	return m_data->cache.get( CacheGetterKey( object ) );
}

struct VorcelGL::Detail::CachedConverterAccess
{
	static Vorcel::RunTimeTypedPtr convert( CachedConverter &cache, const CacheGetterKey &key, CacheHint *hint )
	{
		return cache.m_data->cache.get( key, hint );
	}
};

Vorcel::RunTimeTypedPtr VorcelGL::Detail::convertDescribed( CachedConverter &cache, const Vorcel::MurmurHash &hash, ObjectMaker make, const void *context, CacheHint *hint )
{
	return CachedConverterAccess::convert( cache, CacheGetterKey( hash, make, context ), hint );
}

size_t CachedConverter::getMaxMemory() const
{
	return m_data->cache.getMaxCost();
}

void CachedConverter::setMaxMemory( size_t bytes )
{
	m_data->cache.setMaxCost( bytes );
	clearUnused();
}

size_t CachedConverter::currentMemory() const
{
	return m_data->cache.currentCost();
}

void CachedConverter::clearUnused()
{
	Vorcel::RunTimeTypedPtr value;
	while( m_data->deferredRemovals.try_pop( value ) )
	{
		value.reset();
	}
}

CachedConverter *CachedConverter::defaultCachedConverter()
{
	// A function-local static is made once however many threads arrive first, and an initialiser
	// that throws leaves it unmade, so a bad variable is read again, and throws again, at every call.
	static CachedConverterPtr g_default = new CachedConverter( Detail::cachedConverterMemoryFromEnvironment( std::getenv( "VORCELGL_CACHEDCONVERTER_MEMORY" ) ) );
	return g_default.get();
}

size_t VorcelGL::Detail::cachedConverterMemoryFromEnvironment( const char *value )
{
	if( !value )
	{
		return g_defaultMegabytes * g_megabyte;
	}

	// The whole text must be the number: no blanks, no unit, nothing beyond the int range.
	const int megabytes = boost::lexical_cast<int>( std::string( value ) );
	if( megabytes < 0 )
	{
		// As an unsigned byte count it would be a budget far beyond any memory: refuse it.
		throw Vorcel::Exception( boost::str( boost::format( "VORCELGL_CACHEDCONVERTER_MEMORY must not be negative, but is \"%s\"" ) % value ) );
	}
	return static_cast<size_t>( static_cast<int64_t>( megabytes ) * static_cast<int64_t>( g_megabyte ) );
}
