/*
 * Pins down the converter cache's contract: equal content shares one result, failures are kept and
 * rethrown, a budget bounds what stays, and evicted results wait in a queue. Test objects with a
 * chosen key and cost go in, so budgets can be counted in single units, and the static counters of
 * TestConversionLog tell what was converted, kept or destroyed. Those counters are shared, so they
 * are reset before each fixture test and again before each case that counts from zero. The last
 * tests run the process-wide instance in child processes, since it can be made only once per
 * process.
 */
#include "ConversionTestTypes.h"

#include "../../src/resources/CachedConverterDetail.h"

#include "VorcelGL/CachedConverter.h"

#include "Vorcel/Exception.h"

#include "boost/lexical_cast.hpp"

#include "gtest/gtest.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class CachedConverterTest : public ::testing::Test
{

	protected :

		void SetUp() override
		{
			// The counters are static, so what earlier tests converted in this process would
			// otherwise be counted here.
			TestConversionLog::reset();
		}

		// GoogleTest calls this after the test body has returned, when its local caches and result
		// pointers are already gone. A result kept in a static would fail here.
		void TearDown() override
		{
			// Every result made by a test dies with its cache.
			EXPECT_EQ( TestConversionLog::liveResults, 0 );
		}

		// Makes a new source object on each call, so a hit can come only from equal content and
		// not from an equal address. The returned pointer holds a reference: drop it and the
		// cache, or its queue, is the only holder left.
		static TestResultPtr convert( CachedConverter &cache, int key, size_t cost = 1 )
		{
			TestObjectPtr object = new TestObject( key, cost );
			return Vorcel::runTimeCast<TestResult>( cache.convert( object.get() ) );
		}

		// Returns the message of the failure, or an empty string when the conversion succeeds. The
		// address stored in `thrown` is for comparing identity only, as nothing here keeps the
		// exception alive once the handler ends.
		static std::string errorOf( CachedConverter &cache, const Vorcel::Object *object, const std::exception **thrown = nullptr )
		{
			try
			{
				cache.convert( object );
			}
			catch( const std::exception &e )
			{
				if( thrown )
				{
					*thrown = &e;
				}
				return e.what();
			}
			return "";
		}

};

} // namespace

TEST_F( CachedConverterTest, EqualContentSharesOneObjectAndChangedContentDoesNot )
{
	CachedConverter cache( 1000 );

	TestObjectPtr a = new TestObject( 1 );
	TestObjectPtr b = new TestObject( 1 );
	Vorcel::RunTimeTypedPtr fromA = cache.convert( a.get() );
	EXPECT_EQ( cache.convert( b.get() ), fromA );
	EXPECT_EQ( TestConversionLog::conversions[1], 1 );

	// The same object at the same address now has other content, so the cache must go by the
	// content at the time of the call.
	b->key = 2;
	Vorcel::RunTimeTypedPtr fromB = cache.convert( b.get() );
	EXPECT_NE( fromB, fromA );
	EXPECT_EQ( Vorcel::runTimeCast<TestResult>( fromB )->key, 2 );
	// Two entries of cost 1. The hit on `b` before its key changed added nothing.
	EXPECT_EQ( cache.currentMemory(), 2u );
}

TEST_F( CachedConverterTest, AnObjectHeldByNoCountedPointerSurvivesItsConversion )
{
	CachedConverter cache( 1000 );
	// The converter takes counted references to its source; they must not delete this one.
	TestObject object( 3 );
	EXPECT_EQ( Vorcel::runTimeCast<TestResult>( cache.convert( &object ) )->key, 3 );
	// Back to zero, so no counted pointer to this stack object is left in the cache, where it
	// would dangle once the test returns.
	EXPECT_EQ( object.refCount(), 0 );
}

TEST_F( CachedConverterTest, ADescribedObjectIsMadeOnlyForContentTheCacheLacks )
{
	// A described conversion and a conversion of the object itself share entries both ways, and
	// the description's object is made, weighed and converted only on a miss.
	CachedConverter cache( 1000 );
	int made = 0;
	const auto describe = [&]( int key, size_t cost ) {
		// This object only supplies the hash. The callback makes another one, so `made` counts
		// just the objects the cache asked for.
		const TestObjectPtr object = new TestObject( key, cost );
		return Detail::convertDescribed( cache, object->hash(), [&, key, cost]() -> Vorcel::ConstObjectPtr {
			++made;
			return new TestObject( key, cost );
		} );
	};

	// First direction: the object's own conversion fills the entry and the description finds it.
	// Key 2 below goes the other way.
	const Vorcel::RunTimeTypedPtr converted = convert( cache, 1, 3 );
	EXPECT_EQ( describe( 1, 3 ), converted );
	EXPECT_EQ( made, 0 );

	const Vorcel::RunTimeTypedPtr described = describe( 2, 5 );
	EXPECT_EQ( made, 1 );
	EXPECT_EQ( Vorcel::runTimeCast<TestResult>( described )->key, 2 );
	EXPECT_EQ( convert( cache, 2, 5 ), described );
	EXPECT_EQ( describe( 2, 5 ), described );
	EXPECT_EQ( made, 1 );
	EXPECT_EQ( TestConversionLog::conversions[2], 1 );
	// Cost 3 for key 1 and cost 5 for key 2, each counted once however often it was asked for.
	EXPECT_EQ( cache.currentMemory(), 8u );

	// A failure of the made object's conversion is kept under the description's hash too.
	const TestObjectPtr failing = new TestObject( 4, 1, /* fails = */ true );
	EXPECT_THROW( Detail::convertDescribed( cache, failing->hash(), [&]() -> Vorcel::ConstObjectPtr { ++made; return failing; } ), std::exception );
	// Converts the object directly, yet meets the failure stored by the described conversion, so
	// `made` stays at the 2 it reached on the line before.
	EXPECT_EQ( errorOf( cache, failing.get() ), "Conversion of key 4 failed" );
	EXPECT_EQ( made, 2 );
}

TEST_F( CachedConverterTest, KeptFailuresAreThrownAgainWithoutConverting )
{
	struct Case
	{
		const char *what;
		Vorcel::ObjectPtr object;
		std::string message;
	};

	const Case cases[] = {
		{ "a conversion that throws", new TestObject( 5, 1, /* fails = */ true ), "Conversion of key 5 failed" },
		{ "an object no converter takes", new Unconvertible, "Unable to create converter for Object of type \"VorcelGLTest::Unconvertible\"" },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		// Each case starts from a cleared log and an empty cache, so the count of conversions
		// below belongs to this case alone.
		TestConversionLog::reset();
		CachedConverter cache( 1000 );

		const std::exception *first = nullptr;
		const std::exception *second = nullptr;
		EXPECT_EQ( errorOf( cache, c.object.get(), &first ), c.message );
		// The copy has equal content at another address, so the kept failure must be found by
		// content.
		EXPECT_EQ( errorOf( cache, c.object->copy().get(), &second ), c.message );
		// The same exception object, thrown again: the conversion was not tried a second time.
		EXPECT_EQ( first, second );
		// One for the TestObject, whose converter ran and threw, and none for the Unconvertible,
		// for which no converter ran.
		EXPECT_LE( TestConversionLog::totalConversions, 1 );
		// A failure costs nothing.
		EXPECT_EQ( cache.currentMemory(), 0u );
	}
}

TEST_F( CachedConverterTest, OnlyResultsWithinTheBudgetAreKept )
{
	struct Case
	{
		size_t budget;
		size_t cost;
		bool kept;
	};

	// The budget is inclusive: cost 100 fits a budget of 100 and cost 150 does not. A budget of 0
	// still keeps a result that costs 0.
	const Case cases[] = {
		{ 100, 150, false },
		{ 100, 100, true },
		{ 0, 1, false },
		{ 0, 0, true },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( testing::Message() << "budget " << c.budget << ", cost " << c.cost );
		TestConversionLog::reset();
		CachedConverter cache( c.budget );

		// Both results are held until the comparison, so the second cannot be allocated at the
		// address of a dead first one and pass for a shared object.
		TestResultPtr first = convert( cache, 1, c.cost );
		TestResultPtr second = convert( cache, 1, c.cost );
		ASSERT_TRUE( first && second );
		EXPECT_EQ( first == second, c.kept );
		EXPECT_EQ( TestConversionLog::conversions[1], c.kept ? 1 : 2 );
		EXPECT_EQ( cache.currentMemory(), c.kept ? c.cost : 0 );
	}
}

TEST_F( CachedConverterTest, LoweringTheBudgetEvictsEntriesNotReadSinceTheLastSweep )
{
	const int n = 16;
	// Sixteen entries of cost 1 fill the budget exactly, so nothing is evicted while they go in.
	CachedConverter cache( n );
	for( int key = 0; key < n; ++key )
	{
		// The result is dropped at once, which leaves the cache as its only holder. An eviction by
		// setMaxMemory therefore shows up in the destroyed keys straight away.
		convert( cache, key );
	}
	EXPECT_EQ( cache.currentMemory(), size_t( n ) );
	EXPECT_TRUE( TestConversionLog::destroyedKeys().empty() );

	// Every entry is fresh from its conversion: the sweep takes the flags of all of them in one
	// lap, and its victim in the next. That leaves every survivor without a second chance.
	cache.setMaxMemory( n - 1 );
	const std::vector<int> firstVictims = TestConversionLog::destroyedKeys();
	ASSERT_EQ( firstVictims.size(), 1u );

	std::set<int> read;
	std::set<int> unread;
	for( int key = 0; key < n; ++key )
	{
		// The first victim belongs to neither set: converting it again would be a miss and would
		// add a new entry.
		if( key == firstVictims[0] )
		{
			continue;
		}
		( read.size() < unread.size() ? read : unread ).insert( key );
	}
	for( int key : read )
	{
		EXPECT_EQ( convert( cache, key )->key, key );
	}
	// Still 16, so each read above was a hit and did no more than mark its entry as used.
	EXPECT_EQ( TestConversionLog::totalConversions, n );

	// Read entries are passed over once, so exactly the unread ones go.
	cache.setMaxMemory( read.size() );
	// Fifteen survivors were dealt out in turn, starting with `unread`: 8 unread and 7 read.
	// Lowering the budget to 7 must therefore destroy exactly 8 more.
	const std::vector<int> victims = TestConversionLog::destroyedKeys();
	// The log runs on from the start of the test, so its first entry is the victim of the earlier
	// sweep and is skipped.
	EXPECT_EQ( std::set<int>( victims.begin() + 1, victims.end() ), unread );
	EXPECT_EQ( cache.currentMemory(), read.size() );
	EXPECT_EQ( cache.getMaxMemory(), read.size() );

	for( int key : read )
	{
		convert( cache, key );
	}
	// No new conversion, so the entries that were read are all still cached.
	EXPECT_EQ( TestConversionLog::totalConversions, n );
}

TEST_F( CachedConverterTest, EvictedObjectsLiveUntilClearUnused )
{
	for( bool holdOn : { false, true } )
	{
		SCOPED_TRACE( holdOn ? "results held" : "results dropped" );
		TestConversionLog::reset();
		CachedConverter cache( 2 );

		std::vector<TestResultPtr> results;
		for( int key = 0; key < 3; ++key )
		{
			results.push_back( convert( cache, key ) );
		}
		// The third insertion evicted one, which the queue keeps until the GL thread empties it.
		EXPECT_EQ( cache.currentMemory(), 2u );
		if( !holdOn )
		{
			results.clear();
		}
		// Two results are in the cache and one in the queue, so all three live even when the test
		// holds none of them.
		EXPECT_EQ( TestConversionLog::liveResults, 3 );
		EXPECT_TRUE( TestConversionLog::destroyedKeys().empty() );

		cache.clearUnused();
		if( !holdOn )
		{
			EXPECT_EQ( TestConversionLog::liveResults, 2 );
			EXPECT_EQ( TestConversionLog::destroyedKeys().size(), 1u );
			continue;
		}

		// A holder keeps an evicted object valid past clearUnused; it dies with the last holder.
		EXPECT_EQ( TestConversionLog::liveResults, 3 );
		// After clearUnused a cached result has two references, the cache's and the vector's,
		// while the evicted one has only the vector's. A count of 1 therefore marks the victim;
		// the lambda takes its argument by reference so as not to raise the count.
		auto victim = std::find_if( results.begin(), results.end(), []( const TestResultPtr &r ) { return r->refCount() == 1; } );
		ASSERT_NE( victim, results.end() );
		const int victimKey = ( *victim )->key;
		EXPECT_EQ( std::count_if( results.begin(), results.end(), []( const TestResultPtr &r ) { return r->refCount() == 1; } ), 1 );
		// Drops the last reference to the victim alone. The other two stay alive in the cache, so
		// a single key is logged.
		results.clear();
		EXPECT_EQ( TestConversionLog::destroyedKeys(), std::vector<int>( { victimKey } ) );
	}
}

TEST( CachedConverterMemoryTest, BudgetVariableIsWholeMegabytesOfAnInt )
{
	struct Case
	{
		const char *value; // null: unset
		size_t bytes;
		bool badCast;
		bool refused;
	};

	const size_t mb = 1024 * 1024;
	// The value is read as an int and then scaled in size_t: 2048 MB is 2147483648 bytes, one more
	// than a 32-bit int holds, and 4096 MB is past 32 bits altogether. 2147483647 is the largest
	// number accepted, and one more is a bad cast. "-1" does read as an int and is refused
	// afterwards, with another exception type. `bytes` is not looked at in rows that throw.
	const Case cases[] = {
		{ nullptr, 500 * mb, false, false },
		{ "2048", size_t( 2147483648ull ), false, false },
		{ "4096", size_t( 4294967296ull ), false, false },
		{ "2147483647", size_t( 2147483647ull ) * mb, false, false },
		{ "+12", 12 * mb, false, false },
		{ "0", 0, false, false },
		{ "", 0, true, false },
		{ "12MB", 0, true, false },
		{ " 12", 0, true, false },
		{ "1.5", 0, true, false },
		{ "2147483648", 0, true, false },
		{ "-1", 0, false, true },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.value ? std::string( "\"" ) + c.value + "\"" : std::string( "unset" ) );
		if( c.badCast )
		{
			EXPECT_THROW( Detail::cachedConverterMemoryFromEnvironment( c.value ), boost::bad_lexical_cast );
		}
		else if( c.refused )
		{
			try
			{
				Detail::cachedConverterMemoryFromEnvironment( c.value );
				ADD_FAILURE() << "no exception";
			}
			catch( const Vorcel::Exception &e )
			{
				EXPECT_EQ( std::string( e.what() ), "VORCELGL_CACHEDCONVERTER_MEMORY must not be negative, but is \"-1\"" );
			}
		}
		else
		{
			EXPECT_EQ( Detail::cachedConverterMemoryFromEnvironment( c.value ), c.bytes );
		}
	}
}

// The default instance is process-wide, so these run in child processes of their own.
class DefaultCachedConverterDeathTest : public ::testing::Test
{

	protected :

		void SetUp() override
		{
			// The threadsafe style runs the test binary anew for the child instead of only
			// forking. The child so starts with no default instance inherited from this process,
			// and with no threads of the parent's missing.
			GTEST_FLAG_SET( death_test_style, "threadsafe" );
		}

};

TEST_F( DefaultCachedConverterDeathTest, BadBudgetVariableThrowsOnEveryCallUntilItReads )
{
	auto child = [] {
		setenv( "VORCELGL_CACHEDCONVERTER_MEMORY", "12MB", 1 );
		int throws = 0;
		for( int i = 0; i < 3; ++i )
		{
			try
			{
				CachedConverter::defaultCachedConverter();
			}
			catch( const boost::bad_lexical_cast &e )
			{
				// Counts a throw only when both the type and the text match. A call that returns
				// leaves the count short of 3.
				throws += std::string( e.what() ) == "bad lexical cast: source type value could not be interpreted as target";
			}
		}
		if( throws != 3 )
		{
			std::fprintf( stderr, "threw %d times of 3\n", throws );
			std::exit( 1 );
		}

		setenv( "VORCELGL_CACHEDCONVERTER_MEMORY", "3", 1 );
		// The failed calls must have left no instance behind, so this one reads the variable again
		// and gets 3 MB.
		CachedConverter *c = CachedConverter::defaultCachedConverter();
		// Made now, it is read no more.
		setenv( "VORCELGL_CACHEDCONVERTER_MEMORY", "", 1 );
		const bool ok = c && c->getMaxMemory() == 3 * 1024 * 1024 && CachedConverter::defaultCachedConverter() == c;
		std::fprintf( stderr, ok ? "ok\n" : "wrong instance or budget\n" );
		// The child has to end itself: returning from the statement would count as a failure of
		// the death test.
		std::exit( ok ? 0 : 1 );
	};
	// The pattern is anchored at both ends, so any other output on stderr fails the test too.
	EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );
}

TEST_F( DefaultCachedConverterDeathTest, FirstUseFromManyThreadsAtOnceMakesOneInstance )
{
	auto child = [] {
		// The child inherits the environment, so a value set outside would replace the 500 MB
		// expected below.
		unsetenv( "VORCELGL_CACHEDCONVERTER_MEMORY" );
		const int threadCount = 16;
		// Sized before the threads start, so each writes an element of its own without a lock. The
		// elements are read only after the joins.
		std::vector<CachedConverter *> seen( threadCount, nullptr );
		std::vector<std::thread> threads;
		for( int i = 0; i < threadCount; ++i )
		{
			threads.emplace_back( [&seen, i] { seen[i] = CachedConverter::defaultCachedConverter(); } );
		}
		for( auto &t : threads )
		{
			t.join();
		}
		// The first pointer is tested for null before it is used; the rest need only equal it.
		const bool ok = seen[0] && seen[0]->getMaxMemory() == 500u * 1024 * 1024 &&
			std::all_of( seen.begin(), seen.end(), [&seen]( CachedConverter *c ) { return c == seen[0]; } );
		std::fprintf( stderr, ok ? "ok\n" : "several instances\n" );
		std::exit( ok ? 0 : 1 );
	};
	EXPECT_EXIT( child(), ::testing::ExitedWithCode( 0 ), "^ok\n$" );
}
