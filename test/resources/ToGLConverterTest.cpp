/*
 * Checks which converter ToGLConverter picks for an object and a wanted result type, and what
 * convert() then does. The lookup starts at the object's own type and climbs through its bases
 * until an entry makes a result of the wanted type. Some tests see this through create(), others
 * inspect registrations() directly. The converters for buffers and textures are only created here;
 * convert() runs on the test types alone.
 */
#include "ConversionTestTypes.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include "VorcelImage/ImagePrimitive.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// The case tables hold type ids as plain int, so that ids declared in different places and the 0
// for "none" fit one field. This turns them back for the calls and comparisons.
Vorcel::TypeId id( int typeId )
{
	return Vorcel::TypeId( typeId );
}

} // namespace

TEST( ToGLConverterTest, CreateWalksFromTheObjectsTypeThroughItsBases )
{
	struct Case
	{
		const char *what;
		// Makes the object when its case runs, so the table itself holds no objects and each case
		// gets a new one.
		std::function<Vorcel::ObjectPtr ()> object;
		int resultType;
		// The type of the converter made, 0 for none.
		int converterType;
	};

	// Compound data shows both sides of the walk. Its own entry makes a texture, which satisfies a
	// request for RunTimeTyped, so the walk stops there. A request for a buffer passes that entry
	// by and goes on to the one of Data.
	const Case cases[] = {
		{ "typed data without an entry of its own reaches the buffer converter through Data", [] { return new Vorcel::FloatVectorData; }, Vorcel::RunTimeTypedTypeId, ToGLBufferConverterTypeId },
		{ "a buffer may be asked for by its own type", [] { return new Vorcel::V3fVectorData; }, BufferTypeId, ToGLBufferConverterTypeId },
		{ "non-numeric data reaches the buffer converter too", [] { return new Vorcel::StringData; }, Vorcel::RunTimeTypedTypeId, ToGLBufferConverterTypeId },
		{ "compound data stops at the image converter before Data", [] { return new Vorcel::CompoundData; }, Vorcel::RunTimeTypedTypeId, ToGLTextureConverterTypeId },
		{ "compound data asked for a buffer goes on to Data", [] { return new Vorcel::CompoundData; }, BufferTypeId, ToGLBufferConverterTypeId },
		{ "an image becomes a texture", [] { return new VorcelImage::ImagePrimitive( Imath::Box2i(), Imath::Box2i() ); }, TextureTypeId, ToGLTextureConverterTypeId },
		{ "spline data has converters of its own", [] { return new Vorcel::SplineffData; }, TextureTypeId, SplineToGLTextureConverterTypeId },
		{ "an image is no buffer, and nothing up its chain makes one", [] { return new VorcelImage::ImagePrimitive( Imath::Box2i(), Imath::Box2i() ); }, BufferTypeId, 0 },
		{ "a type without any entry in its chain gets nothing", [] { return new Unconvertible; }, Vorcel::RunTimeTypedTypeId, 0 },
		{ "a test object reaches the test converter", [] { return new TestObject( 1 ); }, TestResultTypeId, TestConverterTypeId },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		// Held here for the whole case, so that its address can be compared with the converter's
		// source below.
		Vorcel::ConstObjectPtr object = c.object();
		ToGLConverterPtr converter = ToGLConverter::create( object, id( c.resultType ) );
		if( !c.converterType )
		{
			// Finding no converter is no error for create(): it returns null and does not throw.
			EXPECT_FALSE( converter );
			continue;
		}
		ASSERT_TRUE( converter );
		EXPECT_EQ( converter->typeId(), id( c.converterType ) );
		// The creator hands the object itself to the converter.
		EXPECT_EQ( converter->srcParameter()->getValue().get(), object.get() );
	}
}

TEST( ToGLConverterTest, TheResourceConvertersRegisterOneEntryPerInputType )
{
	struct Case
	{
		const char *what;
		Vorcel::TypeId inputType;
		std::function<Vorcel::ObjectPtr ()> object;
		int resultType;
		int converterType;
	};

	// The result type here is the one written in the registry entry, not one that is asked for. It
	// must match exactly, where create() would also accept a base type.
	const Case cases[] = {
		{ "float to float splines", Vorcel::SplineffData::staticTypeId(), [] { return new Vorcel::SplineffData; }, TextureTypeId, SplineToGLTextureConverterTypeId },
		{ "float to colour splines", Vorcel::SplinefColor3fData::staticTypeId(), [] { return new Vorcel::SplinefColor3fData; }, TextureTypeId, SplineToGLTextureConverterTypeId },
		{ "float to colour and alpha splines", Vorcel::SplinefColor4fData::staticTypeId(), [] { return new Vorcel::SplinefColor4fData; }, TextureTypeId, SplineToGLTextureConverterTypeId },
		{ "data", Vorcel::DataTypeId, [] { return new Vorcel::IntVectorData; }, BufferTypeId, ToGLBufferConverterTypeId },
		{ "images", id( 104001 ), [] { return new VorcelImage::ImagePrimitive( Imath::Box2i(), Imath::Box2i() ); }, TextureTypeId, ToGLTextureConverterTypeId },
		{ "compound data", id( 31 ), [] { return new Vorcel::CompoundData; }, TextureTypeId, ToGLTextureConverterTypeId },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.what );
		const auto range = ToGLConverter::registrations().equal_range( c.inputType );
		// Catches an entry that is absent as well as one registered twice. It must come before
		// range.first is used, which points at no matching entry when the range is empty.
		ASSERT_EQ( std::distance( range.first, range.second ), 1 );
		EXPECT_EQ( int( range.first->second.resultType ), c.resultType );

		Vorcel::ConstObjectPtr object = c.object();
		// Calls the entry's creator directly, so the walk through the base types plays no part in
		// this check.
		ToGLConverterPtr converter = range.first->second.creator( object );
		ASSERT_TRUE( converter );
		EXPECT_EQ( int( converter->typeId() ), c.converterType );
		EXPECT_EQ( converter->srcParameter()->getValue().get(), object.get() );
	}

	// Splines of doubles have no entry: they reach the buffer converter through Data, and no
	// converter makes a texture of them.
	EXPECT_EQ( ToGLConverter::registrations().count( Vorcel::SplineddData::staticTypeId() ), 0u );
	EXPECT_FALSE( ToGLConverter::create( new Vorcel::SplineddData, id( TextureTypeId ) ) );
}

TEST( ToGLConverterTest, FirstRegisteredConverterThatQualifiesWins )
{
	struct Case
	{
		// The type asked for; madeType is the type of the object that the chosen converter then
		// produces.
		int resultType;
		int madeType;
	};

	// Both converters registered for TwiceRegistered qualify for TestResult; only the second
	// makes a TestDerivedResult.
	const Case cases[] = {
		{ TestResultTypeId, TestResultTypeId },
		{ Vorcel::RunTimeTypedTypeId, TestResultTypeId },
		{ TestDerivedResultTypeId, TestDerivedResultTypeId },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.resultType );
		ToGLConverterPtr converter = ToGLConverter::create( new TwiceRegistered, id( c.resultType ) );
		ASSERT_TRUE( converter );
		// The type of the result tells which of the two converters was chosen.
		EXPECT_EQ( converter->convert()->typeId(), id( c.madeType ) );
	}
}

TEST( ToGLConverterTest, EntriesOfOneInputTypeKeepTheirRegistrationOrder )
{
	// The rule that the first qualifying entry wins depends on this order. If the entries were
	// swapped, a request for TestResult would give a TestDerivedResult.
	auto range = ToGLConverter::registrations().equal_range( id( TwiceRegisteredTypeId ) );
	std::vector<int> resultTypes;
	for( auto it = range.first; it != range.second; ++it )
	{
		resultTypes.push_back( it->second.resultType );
	}
	EXPECT_EQ( resultTypes, std::vector<int>( { TestResultTypeId, TestDerivedResultTypeId } ) );
}

TEST( ToGLConverterTest, ConvertValidatesTheParametersAndConvertsAfreshEachTime )
{
	// The log is shared static state, and the counts below are absolute, so it has to be cleared
	// first.
	TestConversionLog::reset();
	// 7 is the key under which the log counts the conversions of this object.
	TestConverter converter( new TestObject( 7 ) );

	Vorcel::RunTimeTypedPtr first = converter.convert();
	Vorcel::RunTimeTypedPtr second = converter.convert();
	EXPECT_NE( first, second );
	// One count for each call shows that convert() keeps no result; sharing results is left to the
	// cache.
	EXPECT_EQ( TestConversionLog::conversions[7], 2 );
	// The validated values reach the conversion as its operands.
	EXPECT_TRUE( TestConversionLog::operandsHeldSource );

	// A source the parameter does not accept fails validation: nothing is converted.
	converter.srcParameter()->setValue( new Vorcel::IntData( 1 ) );
	// Setting the wrong type above does not throw; the value is checked only when convert() runs.
	EXPECT_THROW( converter.convert(), Vorcel::Exception );
	// Still the two conversions from before, so validation came first and stopped the third.
	EXPECT_EQ( TestConversionLog::totalConversions, 2 );
}
