/*
 * Checks the reference count that decides when an object is deleted, and the registry that ties
 * type ids, names and bases together. The counting tests take references by hand or through
 * boost::intrusive_ptr and watch a flag or counter that the destructor sets, on one thread and
 * then on eight that race. The registry tests ask for names, bases and ancestry by id and by name;
 * the last ones ask the same of live objects and cast them. Registrations outlast a test, so tests
 * that add types use ids no other test registers.
 */
#include "Vorcel/CompoundData.h"
#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/RunTimeTyped.h"
#include "Vorcel/TypedData.h"

#include "TypedDataTable.h"

#include "gtest/gtest.h"

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using namespace Vorcel;

namespace
{

/// Three types, root, child and grandchild, that no run of a test has registered before: the
/// registry lives as long as the process, so a test that registers types and runs again (a
/// repeated run) must register others to see the same things happen. Their ids lie far from every
/// library's range, so that they meet no real type.
struct FreshFamily
{
	FreshFamily()
	{
		// Family 0 takes ids 990400 to 990402 and names ending in 0, family 1 takes 990403 to
		// 990405 and names ending in 1. The step of 3 keeps families from overlapping.
		static int g_families = 0;
		const int family = g_families++;
		root = TypeId( 990400 + 3 * family );
		child = TypeId( root + 1 );
		grandChild = TypeId( root + 2 );
		const std::string suffix = std::to_string( family );
		rootName = "TestRoot" + suffix;
		childName = "TestChild" + suffix;
		grandChildName = "TestGrandChild" + suffix;
	}

	TypeId root;
	TypeId child;
	TypeId grandChild;
	std::string rootName;
	std::string childName;
	std::string grandChildName;
};

// Reports its own deletion through a flag owned by the test, which can still be read once the
// object is gone. The flag must outlive the object, so the tests declare it first.
class Counted : public RefCounted
{
	public :
		explicit Counted( bool &destroyed ) : m_destroyed( destroyed ) {}
		~Counted() override { m_destroyed = true; }
	private :
		bool &m_destroyed;
};

} // namespace

TEST( RefCountedTest, CountStartsAtZeroAndTheLastReleaseDeletes )
{
	bool destroyed = false;
	// A new object belongs to nobody until the first intrusive_ptr adds a reference.
	Counted *raw = new Counted( destroyed );
	EXPECT_EQ( raw->refCount(), 0 );
	{
		boost::intrusive_ptr<Counted> a( raw );
		boost::intrusive_ptr<Counted> b = a;
		EXPECT_EQ( raw->refCount(), 2 );
		// The count goes from 2 to 1 here, and to 0 when b leaves the scope, which deletes the
		// object. After that only the flag may be read, not raw.
		a.reset();
		EXPECT_EQ( raw->refCount(), 1 );
		EXPECT_FALSE( destroyed );
	}
	EXPECT_TRUE( destroyed );
}

TEST( RefCountedTest, RemovingReferencesUnlessLastDropsThemAllOrAllButTheLastAndNeverDeletes )
{
	// `held` and `others` just add up to the starting count; `dropped` is what is asked to go,
	// `allGone` the expected return value. When fewer are dropped than the count, all go and the
	// result is true: 3 + 2 held, 3 dropped, 2 left. When the two are equal, one stays and the
	// result is false: 4 held, 4 dropped, 1 left.
	struct Case { int held; int others; int dropped; bool allGone; int countAfter; };
	const Case cases[] = {
		// Others hold it too: every reference given goes.
		{ 1, 1, 1, true, 1 },
		{ 3, 2, 3, true, 2 },
		{ 2, 1, 1, true, 2 },
		// Ours are all that is left: all but one go, and that one is still ours.
		{ 1, 0, 1, false, 1 },
		{ 4, 0, 4, false, 1 },
		// Fewer given than held: the others held are what keeps it.
		{ 3, 0, 2, true, 1 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( testing::Message() << "held " << c.held << ", others " << c.others << ", dropped " << c.dropped );
		bool destroyed = false;
		Counted *raw = new Counted( destroyed );
		for( int i = 0; i < c.held + c.others; ++i )
		{
			raw->addRef();
		}
		EXPECT_EQ( raw->removeRefsUnlessLast( c.dropped ), c.allGone );
		EXPECT_EQ( raw->refCount(), c.countAfter );
		EXPECT_FALSE( destroyed );
		// Stops at 1 because the count cannot be read after the last removal. The remaining steps
		// show that the object was left in working order: the final removeRef, and no earlier one,
		// deletes it.
		while( raw->refCount() > 1 )
		{
			raw->removeRef();
		}
		EXPECT_FALSE( destroyed );
		raw->removeRef();
		EXPECT_TRUE( destroyed );
	}
}

namespace
{

/// Runs `work` on `threads` threads, released together so that their counts race.
template<typename Work>
void onThreadsAtOnce( int threads, const Work &work )
{
	// Threads take time to start, so without this gate the first could finish its work before the
	// last exists, and nothing would race.
	std::atomic<bool> go( false );
	std::vector<std::thread> workers;
	for( int i = 0; i < threads; ++i )
	{
		// Captures by reference, which holds because the joins below end every worker before `go`
		// and `work` go out of scope.
		workers.emplace_back( [&] {
			while( !go.load( std::memory_order_acquire ) )
			{
				std::this_thread::yield();
			}
			work();
		} );
	}
	go.store( true, std::memory_order_release );
	for( std::thread &worker : workers )
	{
		// Joining also makes the workers' writes visible to the caller, so the tests may read
		// plain flags such as `destroyed` afterwards.
		worker.join();
	}
}

} // namespace

TEST( RefCountedTest, OfThreadsDroppingTheLastReferencesUnlessLastExactlyOneKeepsOne )
{
	const int threads = 8;
	// A race may stay hidden in a single run, hence many rounds, each with a new object.
	for( int round = 0; round < 200; ++round )
	{
		bool destroyed = false;
		Counted *raw = new Counted( destroyed );
		for( int i = 0; i < threads; ++i )
		{
			raw->addRef();
		}
		// Counts the threads that were refused. With 8 references and 8 threads, seven drop theirs
		// and one is told to keep it. If the check and the decrement were separate steps, two
		// threads could both see a count of 2 and take it to 0.
		std::atomic<int> kept( 0 );
		onThreadsAtOnce( threads, [&] {
			if( !raw->removeRefUnlessLast() )
			{
				kept.fetch_add( 1 );
			}
		} );
		// ASSERT ends the test at the first bad round, before the lines below use an object whose
		// count is already wrong.
		ASSERT_EQ( kept.load(), 1 );
		ASSERT_EQ( raw->refCount(), 1 );
		ASSERT_FALSE( destroyed );
		raw->removeRef();
		ASSERT_TRUE( destroyed );
	}
}

TEST( RefCountedTest, RemovingSeveralReferencesDeletesExactlyWhenTheyWereTheLast )
{
	struct Case { int held; int others; bool destroyed; };
	const Case cases[] = {
		{ 1, 0, true },
		{ 5, 0, true },
		{ 1, 1, false },
		{ 3, 2, false },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( testing::Message() << "held " << c.held << ", others " << c.others );
		bool destroyed = false;
		Counted *raw = new Counted( destroyed );
		for( int i = 0; i < c.held + c.others; ++i )
		{
			raw->addRef();
		}
		// Removes the held references in one call: from 3 + 2 this leaves 2 and the object lives,
		// from 5 + 0 it leaves none and the object is deleted.
		raw->removeRefs( c.held );
		EXPECT_EQ( destroyed, c.destroyed );
		// raw may be touched only while others still hold the object.
		if( !c.destroyed )
		{
			EXPECT_EQ( raw->refCount(), c.others );
			for( int i = 0; i < c.others; ++i )
			{
				raw->removeRef();
			}
			EXPECT_TRUE( destroyed );
		}
	}
}

TEST( RefCountedTest, OfThreadsRemovingSeveralReferencesEachExactlyOneDeletes )
{
	const int threads = 8;
	for( int round = 0; round < 200; ++round )
	{
		// Counts the deletions: a second would also be a double free.
		std::atomic<int> deletions( 0 );
		// The destructor may run on whichever worker drops the last reference, so the counter is
		// atomic.
		struct Watched : public RefCounted
		{
			explicit Watched( std::atomic<int> &deletions ) : deletions( deletions ) {}
			~Watched() override { deletions.fetch_add( 1 ); }
			std::atomic<int> &deletions;
		};
		Watched *raw = new Watched( deletions );
		// Each thread gives up 1, 2 or 3 references depending on the round, so the total is 8, 16
		// or 24 and the threads together remove exactly what was added.
		for( int i = 0; i < threads * ( 1 + round % 3 ); ++i )
		{
			raw->addRef();
		}
		onThreadsAtOnce( threads, [&] { raw->removeRefs( 1 + round % 3 ); } );
		ASSERT_EQ( deletions.load(), 1 );
	}
}

TEST( RunTimeTypedTest, CoreClassesAreRegisteredWithTheirBases )
{
	struct Case { TypeId id; const char *name; TypeId base; };
	// The root type has InvalidTypeId as its base, which marks the end of every chain here.
	const Case cases[] = {
		{ RunTimeTypedTypeId, "RunTimeTyped", InvalidTypeId },
		{ ObjectTypeId, "Object", RunTimeTypedTypeId },
		{ DataTypeId, "Data", ObjectTypeId },
		{ CompoundDataTypeId, "CompoundData", DataTypeId },
		{ CompoundObjectTypeId, "CompoundObject", ObjectTypeId },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( c.id ), c.name );
		EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( c.name ), c.id );
		EXPECT_EQ( RunTimeTyped::baseTypeId( c.id ), c.base );
	}
}

TEST( RunTimeTypedTest, EveryTypedDataClassHasItsIdNameAndDataAsBase )
{
	const auto objects = VorcelTest::oneOfEachTypedData();
	// The loop below would pass on an empty or shortened table, so the sizes are fixed first.
	// Adding or removing a typed data class means changing both numbers.
	ASSERT_EQ( VorcelTest::typedDataTable().size(), 70u );
	ASSERT_EQ( objects.size(), 70u );
	for( const auto &row : VorcelTest::typedDataTable() )
	{
		SCOPED_TRACE( row.name );
		auto it = objects.find( row.id );
		// Must be an ASSERT, as the iterator is dereferenced next.
		ASSERT_NE( it, objects.end() );
		EXPECT_STREQ( it->second->typeName(), row.name );
		EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( TypeId( row.id ) ), row.name );
		EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( row.name ), row.id );
		EXPECT_EQ( RunTimeTyped::baseTypeId( TypeId( row.id ) ), DataTypeId );
		EXPECT_TRUE( it->second->isInstanceOf( DataTypeId ) );
	}
}

TEST( RunTimeTypedTest, UnknownIdsAndNamesGiveNothing )
{
	EXPECT_EQ( RunTimeTyped::baseTypeId( TypeId( 990999 ) ), InvalidTypeId );
	// An unknown id gives an empty string and not null, so the result can be used as text without
	// a check.
	EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( TypeId( 990999 ) ), "" );
	EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( "NoSuchType" ), InvalidTypeId );
	EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( nullptr ), InvalidTypeId );
	EXPECT_FALSE( RunTimeTyped::inheritsFrom( TypeId( 990999 ), RunTimeTypedTypeId ) );
	EXPECT_FALSE( RunTimeTyped::inheritsFrom( "NoSuchType", "RunTimeTyped" ) );
}

TEST( RunTimeTypedTest, InheritsFromIsStrictAncestry )
{
	struct Case { TypeId type; TypeId base; bool expected; };
	// A type does not inherit from itself here, unlike isInstanceOf, which accepts the type too.
	// The last row shows that InvalidTypeId, though it is the root's base, does not count as an
	// ancestor.
	const Case cases[] = {
		{ V3fVectorDataTypeId, DataTypeId, true },
		{ V3fVectorDataTypeId, ObjectTypeId, true },
		{ V3fVectorDataTypeId, RunTimeTypedTypeId, true },
		{ V3fVectorDataTypeId, V3fVectorDataTypeId, false },
		{ V3fVectorDataTypeId, FloatVectorDataTypeId, false },
		{ DataTypeId, V3fVectorDataTypeId, false },
		{ CompoundObjectTypeId, DataTypeId, false },
		{ RunTimeTypedTypeId, InvalidTypeId, false },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( testing::Message() << c.type << " from " << c.base );
		EXPECT_EQ( RunTimeTyped::inheritsFrom( c.type, c.base ), c.expected );
	}
	EXPECT_TRUE( RunTimeTyped::inheritsFrom( "CompoundData", "Object" ) );
	EXPECT_FALSE( RunTimeTyped::inheritsFrom( "Object", "CompoundData" ) );
}

TEST( RunTimeTypedTest, RegistrationsComeInAnyOrderAndIdenticalRepeatsAreAccepted )
{
	// Libraries load their registrations in any order: a grandchild before its ancestors.
	const FreshFamily f;
	// The base is not registered yet, and that must be accepted.
	RunTimeTyped::registerType( f.grandChild, f.grandChildName.c_str(), f.child );
	// The chain breaks off at the unregistered child, so the answer is false and not an error.
	EXPECT_FALSE( RunTimeTyped::inheritsFrom( f.grandChild, f.root ) );

	RunTimeTyped::registerType( f.child, f.childName.c_str(), f.root );
	RunTimeTyped::registerType( f.root, f.rootName.c_str(), RunTimeTypedTypeId );
	// The same question as before now gives true: an answer given while the chain was incomplete
	// must not be kept.
	EXPECT_TRUE( RunTimeTyped::inheritsFrom( f.grandChild, f.root ) );
	EXPECT_TRUE( RunTimeTyped::inheritsFrom( f.grandChildName.c_str(), "RunTimeTyped" ) );
	EXPECT_EQ( RunTimeTyped::baseTypeId( f.grandChild ), f.child );

	// Same id, name and base as before. A change in any of them would be a conflict, as the next
	// test shows.
	EXPECT_NO_THROW( RunTimeTyped::registerType( f.child, f.childName.c_str(), f.root ) );
	EXPECT_EQ( RunTimeTyped::typeIdFromTypeName( f.childName.c_str() ), f.child );
}

TEST( RunTimeTypedTest, ConflictingRegistrationsThrowAndChangeNothing )
{
	// A fixed id is enough here: in a repeated run this registration is an identical repeat, and
	// the conflicting ones throw again.
	const TypeId id = TypeId( 990200 );
	RunTimeTyped::registerType( id, "TestConflicted", RunTimeTypedTypeId );

	struct Case { TypeId id; const char *name; TypeId base; };
	const Case cases[] = {
		{ id, "TestConflictedRenamed", RunTimeTypedTypeId }, // same id, other name
		{ id, "TestConflicted", ObjectTypeId }, // same id, other base
		{ TypeId( 990201 ), "TestConflicted", RunTimeTypedTypeId }, // name taken by another id
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_THROW( RunTimeTyped::registerType( c.id, c.name, c.base ), Vorcel::Exception );
	}
	// The refused calls must leave no trace: the first name and base still stand, and the id
	// 990201 from the last case has no name.
	EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( id ), "TestConflicted" );
	EXPECT_EQ( RunTimeTyped::baseTypeId( id ), RunTimeTypedTypeId );
	EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( TypeId( 990201 ) ), "" );
}

TEST( RunTimeTypedTest, ACycleOfBadRegistrationsDoesNotHangAncestryQueries )
{
	// Each names the other as its base: 990300 leads to 990301 and back. Neither call conflicts
	// with an existing entry, so both are accepted.
	RunTimeTyped::registerType( TypeId( 990300 ), "TestCycleA", TypeId( 990301 ) );
	RunTimeTyped::registerType( TypeId( 990301 ), "TestCycleB", TypeId( 990300 ) );
	EXPECT_TRUE( RunTimeTyped::inheritsFrom( TypeId( 990300 ), TypeId( 990301 ) ) );
	// The walk meets neither RunTimeTyped nor an end of the chain, so it has to stop by itself and
	// answer false.
	EXPECT_FALSE( RunTimeTyped::inheritsFrom( TypeId( 990300 ), RunTimeTypedTypeId ) );
}

TEST( RunTimeTypedTest, IsInstanceOfHoldsForTheTypeAndEachBaseByIdAndName )
{
	// Held through a pointer to the base class, so the answers must come from the object's real
	// type and not from the pointer's.
	ConstDataPtr data = new V3fVectorData;
	for( TypeId id : { V3fVectorDataTypeId, DataTypeId, ObjectTypeId, RunTimeTypedTypeId } )
	{
		EXPECT_TRUE( data->isInstanceOf( id ) ) << id;
		EXPECT_TRUE( data->isInstanceOf( RunTimeTyped::typeNameFromTypeId( id ) ) ) << id;
	}
	EXPECT_FALSE( data->isInstanceOf( FloatVectorDataTypeId ) );
	EXPECT_FALSE( data->isInstanceOf( "FloatVectorData" ) );
	EXPECT_FALSE( data->isInstanceOf( CompoundObjectTypeId ) );
	EXPECT_FALSE( data->isInstanceOf( static_cast<const char *>( nullptr ) ) );

	// The static functions need no object and must agree with what the registry holds for the
	// class.
	EXPECT_EQ( V3fVectorData::staticTypeId(), V3fVectorDataTypeId );
	EXPECT_STREQ( V3fVectorData::staticTypeName(), "V3fVectorData" );
	EXPECT_EQ( V3fVectorData::baseTypeId(), DataTypeId );
	EXPECT_EQ( CompoundObject::baseTypeId(), ObjectTypeId );
	EXPECT_STREQ( CompoundObject::baseTypeName(), "Object" );
}

TEST( RunTimeTypedTest, RunTimeCastGivesNullForTheWrongTypeAndKeepsConstness )
{
	DataPtr data = new FloatVectorData;
	// Comparing addresses shows that a cast gives the same object and not a copy.
	EXPECT_EQ( runTimeCast<FloatVectorData>( data ).get(), data.get() );
	EXPECT_EQ( runTimeCast<Object>( data ).get(), data.get() );
	EXPECT_FALSE( runTimeCast<IntVectorData>( data ) );
	// Raw pointers follow the same rule as smart ones: a wrong type gives null, and so does a null
	// pointer.
	EXPECT_FALSE( runTimeCast<CompoundData>( data.get() ) );
	EXPECT_FALSE( runTimeCast<FloatVectorData>( static_cast<Data *>( nullptr ) ) );

	ConstDataPtr constData = data;
	auto constCast = runTimeCast<FloatVectorData>( constData );
	// These checks run when the test is built: a cast that dropped const would stop the
	// compilation.
	static_assert( std::is_same_v<decltype( constCast ), ConstFloatVectorDataPtr>, "const stays const" );
	static_assert( std::is_same_v<decltype( runTimeCast<FloatVectorData>( constData.get() ) ), const FloatVectorData *>, "const stays const" );
	EXPECT_EQ( constCast.get(), data.get() );
}
