#include "ConversionTestTypes.h"

#include "VorcelGL/CachedConverter.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

const int g_threadCount = 8;

bool fails( int key )
{
	return key % 13 == 0;
}

// Runs `work( threadIndex )` on every thread at once.
template<typename F>
void runThreads( F work )
{
	std::atomic<int> waiting( g_threadCount );
	std::vector<std::thread> threads;
	for( int t = 0; t < g_threadCount; ++t )
	{
		threads.emplace_back( [&, t] {
			// Start together, so that the threads meet on the same keys.
			--waiting;
			while( waiting.load() )
			{
				std::this_thread::yield();
			}
			work( t );
		} );
	}
	for( auto &thread : threads )
	{
		thread.join();
	}
}

// Converts one key, checking that the result or the failure is the key's own. Returns the result.
// Failures are kept in `failures`: a kept exception is one object thrown on many threads, and its
// last release, deep in the uninstrumented C++ runtime, would look to ThreadSanitizer like a race
// with the other threads' handlers. Holding them until the threads are joined leaves no doubt.
Vorcel::RunTimeTyped *convertKey( CachedConverter &cache, int key, std::atomic<int> &wrong, std::vector<std::exception_ptr> &failures )
{
	TestObjectPtr object = new TestObject( key, 1, fails( key ) );
	try
	{
		Vorcel::RunTimeTypedPtr result = cache.convert( object.get() );
		const TestResult *r = Vorcel::runTimeCast<TestResult>( result.get() );
		if( fails( key ) || !r || r->key != key )
		{
			++wrong;
		}
		return result.get();
	}
	catch( const std::exception &e )
	{
		failures.push_back( std::current_exception() );
		if( !fails( key ) || e.what() != "Conversion of key " + std::to_string( key ) + " failed" )
		{
			++wrong;
		}
		return nullptr;
	}
}

} // namespace

TEST( CachedConverterStressTest, ThreadsMeetingOnTheSameContentConvertItOnce )
{
	TestConversionLog::reset();
	// Slow conversions, so that other threads arrive while one is converting.
	TestConversionLog::conversionMicroseconds = 200;

	const int keyCount = 200;
	std::atomic<int> wrong( 0 );
	std::vector<std::vector<Vorcel::RunTimeTyped *>> seen( g_threadCount, std::vector<Vorcel::RunTimeTyped *>( keyCount ) );
	std::vector<std::vector<std::exception_ptr>> failures( g_threadCount );
	{
		CachedConverter cache( 1000000 );
		runThreads( [&]( int t ) {
			std::vector<int> keys( keyCount );
			std::iota( keys.begin(), keys.end(), 0 );
			std::shuffle( keys.begin(), keys.end(), std::mt19937( t / 2 ) ); // pairs of threads share an order
			for( int key : keys )
			{
				seen[t][key] = convertKey( cache, key, wrong, failures[t] );
			}
		} );

		EXPECT_EQ( wrong, 0 );
		EXPECT_EQ( TestConversionLog::overlaps, 0 );
		for( int key = 0; key < keyCount; ++key )
		{
			SCOPED_TRACE( key );
			ASSERT_EQ( TestConversionLog::conversions[key], 1 );
			for( int t = 1; t < g_threadCount; ++t )
			{
				ASSERT_EQ( seen[t][key], seen[0][key] );
			}
		}
		EXPECT_EQ( cache.currentMemory(), size_t( keyCount - ( keyCount + 12 ) / 13 ) );
	}
	EXPECT_EQ( TestConversionLog::liveResults, 0 );
}

TEST( CachedConverterStressTest, ThreadsConvertingWhileTheCacheEvictsLoseNothing )
{
	TestConversionLog::reset();
	TestConversionLog::conversionMicroseconds = 5;

	const int keyCount = 256;
	const int iterations = 20000;
	std::atomic<int> wrong( 0 );
	std::vector<std::vector<std::exception_ptr>> failures( g_threadCount );
	{
		CachedConverter cache( 32 );
		runThreads( [&]( int t ) {
			std::mt19937 random( 1000 + t );
			std::uniform_int_distribution<int> keys( 0, keyCount - 1 );
			for( int i = 0; i < iterations; ++i )
			{
				convertKey( cache, keys( random ), wrong, failures[t] );
				if( t == 0 && i % 100 == 0 )
				{
					// Stands in for the GL thread, which empties the queue while others convert.
					if( i % 1000 == 0 )
					{
						cache.setMaxMemory( i % 2000 ? 48 : 16 );
					}
					else
					{
						cache.clearUnused();
					}
				}
			}
		} );

		EXPECT_EQ( wrong, 0 );
		EXPECT_EQ( TestConversionLog::overlaps, 0 );

		// Quiet now: the queue goes, and the costs held must be exactly the results alive.
		cache.setMaxMemory( 8 );
		EXPECT_LE( cache.currentMemory(), 8u );
		EXPECT_EQ( size_t( TestConversionLog::liveResults.load() ), cache.currentMemory() );
		int kept = 0;
		for( int key = 0; key < keyCount; ++key )
		{
			if( fails( key ) )
			{
				continue;
			}
			// Every result is either still cached (one per key at most) or was destroyed.
			const int alive = TestConversionLog::conversions[key] - TestConversionLog::destroyed[key];
			EXPECT_TRUE( alive == 0 || alive == 1 ) << "key " << key << ": " << alive;
			kept += alive;
		}
		EXPECT_EQ( size_t( kept ), cache.currentMemory() );
		EXPECT_GT( TestConversionLog::totalConversions, keyCount );
	}
	EXPECT_EQ( TestConversionLog::liveResults, 0 );
}
