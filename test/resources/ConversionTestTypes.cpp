/*
 * Implements the test types that stand for framework objects, GL results and converters, none of
 * which touch GL. A TestObject goes into TestConverter, which notes the conversion in
 * TestConversionLog, may sleep, and then either throws or returns a TestResult with the same key.
 * Results log their own birth and death, so tests can compare conversions with destructions per
 * key. The log is static and shared by all threads: counters are atomic, and the list of destroyed
 * keys is guarded by a mutex.
 */
#include "ConversionTestTypes.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"

#include "boost/format.hpp"

#include <chrono>
#include <thread>

using namespace VorcelGLTest;

//////////////////////////////////////////////////////////////////////////
// TestObject
//////////////////////////////////////////////////////////////////////////

VORCEL_DEFINE_RUNTIMETYPED( TestObject )

TestObject::TestObject( int key, size_t cost, bool fails )
	:	key( key ), cost( cost ), fails( fails )
{
}

Vorcel::ObjectPtr TestObject::copy() const
{
	return new TestObject( key, cost, fails );
}

bool TestObject::isEqualTo( const Vorcel::Object *other ) const
{
	// The base comparison comes first because the static_cast below relies on `other` being a
	// TestObject.
	if( !Vorcel::Object::isEqualTo( other ) )
	{
		return false;
	}
	const TestObject *o = static_cast<const TestObject *>( other );
	return o->key == key && o->cost == cost && o->fails == fails;
}

// Covers the same fields as isEqualTo, so equal objects hash alike. Cost counts as content: two
// objects with the same key but different costs are cached separately.
void TestObject::hash( Vorcel::MurmurHash &h ) const
{
	Vorcel::Object::hash( h );
	h.append( key );
	h.append( static_cast<unsigned long>( cost ) );
	h.append( fails );
}

size_t TestObject::memoryUsage() const
{
	// Exactly the cost, so budgets are counted in these units.
	return cost;
}

//////////////////////////////////////////////////////////////////////////
// TestResult
//////////////////////////////////////////////////////////////////////////

VORCEL_DEFINE_RUNTIMETYPED( TestResult )
VORCEL_DEFINE_RUNTIMETYPED( TestDerivedResult )

TestResult::TestResult( int key )
	:	key( key )
{
	++TestConversionLog::liveResults;
}

TestResult::~TestResult()
{
	--TestConversionLog::liveResults;
	// ResultConverter makes results with key -1, which must not index the array. They are still
	// added to destroyedOrder below.
	if( key >= 0 && key < TestConversionLog::maxKey )
	{
		++TestConversionLog::destroyed[key];
	}
	std::lock_guard<std::mutex> lock( TestConversionLog::mutex );
	TestConversionLog::destroyedOrder.push_back( key );
}

//////////////////////////////////////////////////////////////////////////
// TestConverter
//////////////////////////////////////////////////////////////////////////

VORCEL_DEFINE_RUNTIMETYPED( TestConverter )

VorcelGL::ToGLConverter::ConverterDescription<TestConverter> TestConverter::g_description;

TestConverter::TestConverter( ConstTestObjectPtr object )
	:	ToGLConverter( "Converts test objects to test results.", Vorcel::TypeId( TestObjectTypeId ) )
{
	// The parameter takes a non-const pointer, hence the cast; doConversion only reads the source.
	srcParameter()->setValue( boost::const_pointer_cast<TestObject>( object ) );
}

Vorcel::RunTimeTypedPtr TestConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	const TestObject *object = static_cast<const TestObject *>( src.get() );
	const int key = object->key;

	++TestConversionLog::totalConversions;
	// Null operands count as not holding the source. Each conversion overwrites the flag, so it
	// speaks for the latest one.
	TestConversionLog::operandsHeldSource = operands && operands->members().count( "src" );

	const bool counted = key >= 0 && key < TestConversionLog::maxKey;
	if( counted )
	{
		++TestConversionLog::conversions[key];
		// exchange sets the flag and returns its old value in one step. Of two threads converting
		// the same key, the second is certain to see true; a separate load and store could let
		// both see false.
		if( TestConversionLog::converting[key].exchange( true ) )
		{
			++TestConversionLog::overlaps;
		}
	}

	// Sleeps while the converting flag is set, which widens the span in which an overlap can be
	// caught.
	if( const int us = TestConversionLog::conversionMicroseconds.load() )
	{
		std::this_thread::sleep_for( std::chrono::microseconds( us ) );
	}

	// Cleared before the throw below; otherwise a failing key would stay marked, and its next
	// conversion would count as an overlap.
	if( counted )
	{
		TestConversionLog::converting[key] = false;
	}

	if( object->fails )
	{
		throw Vorcel::Exception( boost::str( boost::format( "Conversion of key %d failed" ) % key ) );
	}
	return new TestResult( key );
}

//////////////////////////////////////////////////////////////////////////
// Unconvertible and TwiceRegistered
//////////////////////////////////////////////////////////////////////////

VORCEL_DEFINE_RUNTIMETYPED( Unconvertible )

Vorcel::ObjectPtr Unconvertible::copy() const
{
	return new Unconvertible;
}

// The class adds no fields, so the base decides alone, here and in hash. That makes a copy equal
// to its original, which lets a kept failure be found again.
bool Unconvertible::isEqualTo( const Vorcel::Object *other ) const
{
	return Vorcel::Object::isEqualTo( other );
}

void Unconvertible::hash( Vorcel::MurmurHash &h ) const
{
	Vorcel::Object::hash( h );
}

size_t Unconvertible::memoryUsage() const
{
	return Vorcel::Object::memoryUsage();
}

VORCEL_DEFINE_RUNTIMETYPED( TwiceRegistered )

Vorcel::ObjectPtr TwiceRegistered::copy() const
{
	return new TwiceRegistered;
}

bool TwiceRegistered::isEqualTo( const Vorcel::Object *other ) const
{
	return Vorcel::Object::isEqualTo( other );
}

void TwiceRegistered::hash( Vorcel::MurmurHash &h ) const
{
	Vorcel::Object::hash( h );
}

size_t TwiceRegistered::memoryUsage() const
{
	return Vorcel::Object::memoryUsage();
}

namespace
{

// Two converters for one input type, in this order: a request for a TestResult is met by the first,
// although the second's TestDerivedResult would do too; a request for a TestDerivedResult only by the
// second.
VorcelGL::ToGLConverter::ConverterDescription<ResultConverter<TestResult>> g_firstDescription{ Vorcel::TypeId( TwiceRegisteredTypeId ), Vorcel::TypeId( TestResultTypeId ) };
// Objects in one file are initialised in the order they are defined, so moving this above
// g_firstDescription would reverse the two.
VorcelGL::ToGLConverter::ConverterDescription<ResultConverter<TestDerivedResult>> g_secondDescription{ Vorcel::TypeId( TwiceRegisteredTypeId ), Vorcel::TypeId( TestDerivedResultTypeId ) };

} // namespace

//////////////////////////////////////////////////////////////////////////
// TestConversionLog
//////////////////////////////////////////////////////////////////////////

std::atomic<int> TestConversionLog::conversions[TestConversionLog::maxKey];
std::atomic<int> TestConversionLog::totalConversions( 0 );
std::atomic<bool> TestConversionLog::converting[TestConversionLog::maxKey];
std::atomic<int> TestConversionLog::overlaps( 0 );
std::atomic<int> TestConversionLog::conversionMicroseconds( 0 );
std::atomic<bool> TestConversionLog::operandsHeldSource( false );
std::atomic<int> TestConversionLog::liveResults( 0 );
std::atomic<int> TestConversionLog::destroyed[TestConversionLog::maxKey];
std::mutex TestConversionLog::mutex;
std::vector<int> TestConversionLog::destroyedOrder;

// Clears field by field, not in one step, so it must not run while conversions are under way. It
// also sets the delay back to zero, so a test sets conversionMicroseconds after calling it.
void TestConversionLog::reset()
{
	for( int i = 0; i < maxKey; ++i )
	{
		conversions[i] = 0;
		converting[i] = false;
		destroyed[i] = 0;
	}
	// liveResults is left out on purpose of this list: it counts objects that may still exist, and
	// zeroing it would let their destructors take it below zero.
	totalConversions = 0;
	overlaps = 0;
	conversionMicroseconds = 0;
	operandsHeldSource = false;
	std::lock_guard<std::mutex> lock( mutex );
	destroyedOrder.clear();
}

// Returns a copy made under the lock, so the caller can walk it while other threads destroy
// results.
std::vector<int> TestConversionLog::destroyedKeys()
{
	std::lock_guard<std::mutex> lock( mutex );
	return destroyedOrder;
}
