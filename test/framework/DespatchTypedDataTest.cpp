/*
 * Checks despatchTypedData() and dispatch(), which take data by its base class and call a functor
 * for its concrete class. In the first a trait decides which classes reach the functor, and a
 * rejected class goes to an error handler, whose result or exception takes the functor's place. In
 * the second, overload resolution chooses between a templated call and a fallback. The functors
 * here are small probes that report a class, a count, a sum or an exception, so a test can see
 * whether the call arrived and with what.
 */
#include "Vorcel/CompoundData.h"
#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/TypeTraits.h"

#include "TypedDataTable.h"

#include "gtest/gtest.h"

#include <stdexcept>

using namespace Vorcel;

namespace
{

/// Tells which class it was called for.
struct WhichClass
{
	typedef TypeId ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		// Counts calls across despatches, so a test can show that a rejected class never got here,
		// which the returned id alone would not prove.
		++calls;
		return T::staticTypeId();
	}

	int calls = 0;
};

template<template<typename> class Trait>
struct OnlyWhatTheTraitAccepts
{
	typedef int ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		// Instantiating this for a rejected class would not compile.
		static_assert( Trait<T>::value, "the functor is instantiated only for accepted classes" );
		// One per accepted class, so adding up the results over many objects counts the accepted
		// ones; the ignore handler adds 0 for a rejected one.
		return 1;
	}
};

/// Sums the numbers of numeric vector data, with a size set before the call.
struct SumFirst
{
	typedef double ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		double sum = 0;
		const auto &values = data->readable();
		// Stops at the shorter of count and the data's size, so a count beyond the end reads
		// nothing outside and the default count of 0 gives 0.
		for( size_t i = 0; i < count && i < values.size(); ++i )
		{
			sum += double( values[i] );
		}
		lastSize = values.size();
		return sum;
	}

	size_t count = 0;
	size_t lastSize = 0;
};

struct ReturnsPointer
{
	typedef const char *ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		return "called";
	}
};

struct Throws
{
	typedef int ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		throw std::out_of_range( "from the functor" );
	}
};

struct HoldsCount
{
	typedef int ReturnType;

	template<class T>
	ReturnType operator()( typename T::Ptr data )
	{
		// Read while the by-value argument is alive, so data held by one caller's pointer gives 2:
		// that pointer and this argument.
		return data->refCount();
	}
};

// Gives the message of the handler or of the despatcher itself, and "" when the class was
// accepted.
template<template<typename> class Trait>
std::string despatchError( Data *data )
{
	WhichClass functor;
	try
	{
		despatchTypedData<WhichClass, Trait, Detail::DespatchTypedDataExceptionError>( data, functor );
	}
	catch( const InvalidArgumentException &e )
	{
		return e.what();
	}
	return "";
}

/// Bytes of numeric data, with a fallback for the rest.
struct Bytes
{
	// For numeric data T is deduced exactly, so this overload wins over the one that needs a
	// conversion to the base class. For other data enable_if removes it and the call falls to the
	// overload for Data.
	template<class T, std::enable_if_t<TypeTraits::IsNumericBasedTypedData<T>::value, int> = 0>
	size_t operator()( const T *data ) const
	{
		// baseSize() counts base-type elements, not vector entries: two V3f values are 6 floats,
		// so 6 * 4 = 24 bytes.
		return data->baseSize() * sizeof( typename T::BaseType );
	}

	size_t operator()( const Data *data ) const
	{
		throw InvalidArgumentException( "Expected numeric data" );
	}
};

} // namespace

TEST( DespatchTypedDataTest, EveryListedClassReachesTheFunctorExactlyWhenItsTraitAccepts )
{
	const auto objects = VorcelTest::oneOfEachTypedData();
	for( const auto &row : VorcelTest::typedDataTable() )
	{
		SCOPED_TRACE( row.name );
		Data *data = objects.at( row.id ).get();

		// With the ignore handler a rejected class gives InvalidTypeId, an accepted one its own id.
		struct TraitCase { const char *trait; bool accepted; TypeId result; };
		WhichClass f1, f2, f3;
		const TraitCase traits[] = {
			{ "numeric based", row.numericBased, despatchTypedData<WhichClass, TypeTraits::IsNumericBasedTypedData, DespatchTypedDataIgnoreError>( data, f1 ) },
			{ "numeric vector", row.numericVector, despatchTypedData<WhichClass, TypeTraits::IsNumericVectorTypedData, DespatchTypedDataIgnoreError>( data, f2 ) },
			{ "vector", row.vector, despatchTypedData<WhichClass, TypeTraits::IsVectorTypedData, DespatchTypedDataIgnoreError>( data, f3 ) },
		};
		for( const auto &t : traits )
		{
			EXPECT_EQ( t.result, t.accepted ? TypeId( row.id ) : InvalidTypeId ) << t.trait;
		}
		// The calls of the three functors are added up and must equal the number of traits that
		// accept the row: FloatVectorData passes all three and gives 3.
		EXPECT_EQ( f1.calls + f2.calls + f3.calls, int( row.numericBased ) + int( row.numericVector ) + int( row.vector ) );
	}
}

TEST( DespatchTypedDataTest, TraitMembershipCountsAreThoseOfTheTable )
{
	int numericBased = 0, numericVector = 0, vector = 0;
	for( const auto &row : VorcelTest::typedDataTable() )
	{
		numericBased += row.numericBased;
		numericVector += row.numericVector;
		vector += row.vector;
	}
	EXPECT_EQ( numericBased, 59 );
	EXPECT_EQ( numericVector, 11 );
	EXPECT_EQ( vector, 30 );

	// Outside the list, and not typed data at all.
	static_assert( !TypeTraits::IsNumericBasedTypedData<CompoundData>::value, "compound data" );
	static_assert( !TypeTraits::IsVectorTypedData<CompoundData>::value, "compound data" );
	static_assert( !TypeTraits::IsNumericVectorTypedData<Data>::value, "data" );
	static_assert( !TypeTraits::IsNumericBasedTypedData<int>::value, "int" );
}

TEST( DespatchTypedDataTest, RejectedClassesReachTheExceptionHandlerWithTheirTypeName )
{
	V3fVectorDataPtr points = new V3fVectorData;
	FloatDataPtr single = new FloatData;
	EXPECT_EQ( despatchError<TypeTraits::IsNumericVectorTypedData>( points.get() ), "Unhandled data of type V3fVectorData encountered by DespatchTypedData" );
	EXPECT_EQ( despatchError<TypeTraits::IsVectorTypedData>( single.get() ), "Unhandled data of type FloatData encountered by DespatchTypedData" );

	StringVectorDataPtr strings = new StringVectorData;
	BoolVectorDataPtr bools = new BoolVectorData;
	WhichClass functor;
	EXPECT_EQ( ( despatchTypedData<WhichClass, TypeTraits::IsVectorTypedData>( strings.get(), functor ) ), StringVectorDataTypeId );
	EXPECT_EQ( ( despatchTypedData<WhichClass, TypeTraits::IsVectorTypedData>( bools.get(), functor ) ), BoolVectorDataTypeId );
}

TEST( DespatchTypedDataTest, UnknownClassesThrowWhateverTheHandler )
{
	CompoundDataPtr compound = new CompoundData;
	const char *expected = "Data supplied is not of a known TypedData type.";
	// The text differs from the handler's "Unhandled data" message: CompoundData fails in the
	// despatcher itself, so no handler can turn the failure into a result.
	EXPECT_EQ( despatchError<TypeTraits::IsNumericBasedTypedData>( compound.get() ), expected );

	WhichClass functor;
	DespatchTypedDataIgnoreError ignore;
	try
	{
		despatchTypedData<WhichClass, TypeTraits::IsNumericBasedTypedData, DespatchTypedDataIgnoreError>( compound.get(), functor, ignore );
		ADD_FAILURE() << "compound data was despatched";
	}
	catch( const InvalidArgumentException &e )
	{
		EXPECT_STREQ( e.what(), expected );
	}
	// Null is reported with the same text as an unknown class.
	EXPECT_EQ( despatchError<TypeTraits::IsNumericBasedTypedData>( nullptr ), expected );
	EXPECT_EQ( functor.calls, 0 );
}

TEST( DespatchTypedDataTest, TheIgnoreHandlerGivesTheValueInitialisedResult )
{
	StringDataPtr text = new StringData( "x" );
	ReturnsPointer pointer;
	EXPECT_EQ( ( despatchTypedData<ReturnsPointer, TypeTraits::IsNumericBasedTypedData, DespatchTypedDataIgnoreError>( text.get(), pointer ) ), nullptr );
	SumFirst sum;
	EXPECT_EQ( ( despatchTypedData<SumFirst, TypeTraits::IsNumericVectorTypedData, DespatchTypedDataIgnoreError>( text.get(), sum ) ), 0.0 );
}

TEST( DespatchTypedDataTest, FunctorsAreInstantiatedOnlyForAcceptedClasses )
{
	// Compiling this test is most of it: each functor static_asserts its trait.
	const auto objects = VorcelTest::oneOfEachTypedData();
	int accepted = 0;
	for( const auto &object : objects )
	{
		OnlyWhatTheTraitAccepts<TypeTraits::IsNumericVectorTypedData> functor;
		accepted += despatchTypedData<decltype( functor ), TypeTraits::IsNumericVectorTypedData, DespatchTypedDataIgnoreError>( object.second.get(), functor );
	}
	EXPECT_EQ( accepted, 11 );
}

TEST( DespatchTypedDataTest, FunctorStateGoesInAndResultsComeOut )
{
	IntVectorDataPtr ints = new IntVectorData( { 1, 2, 3, 4 } );
	SumFirst sum;
	sum.count = 3;
	// 1 + 2 + 3 = 6 shows that count reached the functor, and the lastSize of 4 below shows that
	// the caller's own functor was used and not a copy.
	EXPECT_EQ( ( despatchTypedData<SumFirst, TypeTraits::IsNumericVectorTypedData>( ints.get(), sum ) ), 6.0 );
	EXPECT_EQ( sum.lastSize, 4u );
}

TEST( DespatchTypedDataTest, FunctorExceptionsPassThroughAndReferencesAreReleased )
{
	FloatVectorDataPtr floats = new FloatVectorData;
	Throws functor;
	// The exception keeps its type on the way out, and the count of 1 afterwards shows that
	// unwinding dropped the functor's reference.
	EXPECT_THROW( ( despatchTypedData<Throws, TypeTraits::IsNumericBasedTypedData>( floats.get(), functor ) ), std::out_of_range );
	EXPECT_EQ( floats->refCount(), 1 );

	HoldsCount counter;
	EXPECT_EQ( ( despatchTypedData<HoldsCount, TypeTraits::IsNumericBasedTypedData>( floats.get(), counter ) ), 2 );
	EXPECT_EQ( floats->refCount(), 1 );
}

TEST( DespatchTypedDataTest, DataThatNobodyHoldsSurvivesTheDespatch )
{
	// The functor's counted pointer would delete an object held only by a raw pointer.
	FloatVectorData onTheStack( { 1, 2 } );
	SumFirst sum;
	sum.count = 2;
	EXPECT_EQ( ( despatchTypedData<SumFirst, TypeTraits::IsNumericVectorTypedData>( &onTheStack, sum ) ), 3.0 );
	// The count ends at 0 as it began, without the deletion that an ordinary last release would
	// bring.
	EXPECT_EQ( onTheStack.refCount(), 0 );
	EXPECT_EQ( onTheStack.readable().size(), 2u );
}

TEST( DespatchTypedDataTest, DispatchCallsTheOverloadForTheClassOrTheFallback )
{
	struct Case { ConstDataPtr data; size_t bytes; };
	// Sizes are the element count times the size of the base type: M44f is 16 floats, so 64 bytes,
	// Box2i is 4 ints, so 16, and an empty vector gives 0.
	const Case cases[] = {
		{ new FloatVectorData( std::vector<float>( 3 ) ), 12 },
		{ new V3fVectorData( std::vector<Imath::V3f>( 2 ) ), 24 },
		{ new UIntVectorData( std::vector<unsigned>( 6 ) ), 24 },
		{ new FloatVectorData, 0 },
		{ new M44fData, 64 },
		{ new HalfData, 2 },
		{ new Box2iData, 16 },
		{ new TransformationMatrixdData, 28 * 8 },
		{ new UInt64VectorData( std::vector<uint64_t>( 5 ) ), 40 },
	};
	for( const auto &c : cases )
	{
		EXPECT_EQ( dispatch( c.data.get(), Bytes() ), c.bytes ) << c.data->typeName();
	}

	struct Failure { ConstDataPtr data; const char *error; };
	// The first three rows reach the fallback of Bytes, which throws its own text. CompoundData is
	// not known to dispatch(), so no overload is called and the message, with its trailing space,
	// comes from dispatch() itself.
	const Failure failures[] = {
		{ new StringData, "Expected numeric data" },
		{ new BoolData, "Expected numeric data" },
		{ new SplinefColor4fData, "Expected numeric data" },
		{ new CompoundData, "Data has unknown type '31' / 'CompoundData' " },
	};
	for( const auto &f : failures )
	{
		try
		{
			dispatch( f.data.get(), Bytes() );
			ADD_FAILURE() << f.data->typeName() << " was dispatched";
		}
		catch( const InvalidArgumentException &e )
		{
			EXPECT_STREQ( e.what(), f.error );
		}
	}
}
