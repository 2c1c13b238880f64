#ifndef VORCELGL_TEST_CONVERSIONTESTTYPES_H
#define VORCELGL_TEST_CONVERSIONTESTTYPES_H

#include "VorcelGL/ToGLConverter.h"

#include "Vorcel/ObjectParameter.h"

#include "Vorcel/Object.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

// A framework type that only the tests know, with converters that make no GL object, so that the
// registry and the cache can be tried on any thread and their work counted exactly.
namespace VorcelGLTest
{

enum TestTypeId
{
	TestObjectTypeId = 190001,
	TestResultTypeId = 190002,
	TestDerivedResultTypeId = 190003,
	TestConverterTypeId = 190004,
	UnconvertibleTypeId = 190005,
	TwiceRegisteredTypeId = 190006,
};

/// Content: a key and whether converting it fails. Its memory usage is a cost set at will, so
/// budgets can be counted in units.
class TestObject : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( TestObject, TestObjectTypeId, "VorcelGLTest::TestObject", Vorcel::Object )

		explicit TestObject( int key = 0, size_t cost = 1, bool fails = false );

		int key;
		size_t cost;
		bool fails;

};

VORCEL_DECLAREPTR( TestObject )

/// The "GL object" made from a TestObject: remembers its key, and counts the live instances and the
/// destroyed ones per key.
class TestResult : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( TestResult, TestResultTypeId, "VorcelGLTest::TestResult", Vorcel::RunTimeTyped )

		explicit TestResult( int key );
		~TestResult() override;

		const int key;

};

VORCEL_DECLAREPTR( TestResult )

class TestDerivedResult : public TestResult
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( TestDerivedResult, TestDerivedResultTypeId, "VorcelGLTest::TestDerivedResult", TestResult )

		using TestResult::TestResult;

};

/// Converts TestObjects, recording what it does in `TestConversionLog`.
class TestConverter : public VorcelGL::ToGLConverter
{

	public :

		typedef TestObject InputType;
		typedef TestResult ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( TestConverter, TestConverterTypeId, "VorcelGLTest::TestConverter", VorcelGL::ToGLConverter )

		explicit TestConverter( ConstTestObjectPtr object );

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<TestConverter> g_description;

};

/// A type with no converter anywhere in its chain.
class Unconvertible : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( Unconvertible, UnconvertibleTypeId, "VorcelGLTest::Unconvertible", Vorcel::Object )

};

/// A type registered with two converters: first one making TestResults, then one making
/// TestDerivedResults.
class TwiceRegistered : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( TwiceRegistered, TwiceRegisteredTypeId, "VorcelGLTest::TwiceRegistered", Vorcel::Object )

};

/// Makes a `Result` from any object; told apart by what they make.
template<class Result>
class ResultConverter : public VorcelGL::ToGLConverter
{

	public :

		explicit ResultConverter( Vorcel::ConstObjectPtr object )
			:	ToGLConverter( "Makes test results from any object.", Vorcel::ObjectTypeId )
		{
			srcParameter()->setValue( boost::const_pointer_cast<Vorcel::Object>( object ) );
		}

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override
		{
			return new Result( -1 );
		}

};

/// What the test converter and the results have done since the last `reset`. Thread-safe.
struct TestConversionLog
{

	static const int maxKey = 1024;

	static void reset();

	/// Conversions started, per key below `maxKey`, and in all.
	static std::atomic<int> conversions[maxKey];
	static std::atomic<int> totalConversions;
	/// Set while a key is being converted; a second conversion of the key meanwhile counts as an overlap.
	static std::atomic<bool> converting[maxKey];
	static std::atomic<int> overlaps;
	/// Microseconds each conversion takes, to widen the windows in which threads meet.
	static std::atomic<int> conversionMicroseconds;
	/// The operands the last conversion was given had the "src" member.
	static std::atomic<bool> operandsHeldSource;

	/// Results alive now, and destroyed per key.
	static std::atomic<int> liveResults;
	static std::atomic<int> destroyed[maxKey];
	/// Keys of destroyed results, in order of destruction.
	static std::vector<int> destroyedKeys();

	static std::mutex mutex;
	static std::vector<int> destroyedOrder;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_CONVERSIONTESTTYPES_H
