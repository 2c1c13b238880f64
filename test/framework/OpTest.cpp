/*
 * Runs small operations through the public operate() call and checks what surrounds them:
 * parameter validation, the refusal of a null result, and the choice between changing an input and
 * changing a copy. Values are set on the op's parameters, operate() validates them and hands them
 * on as a CompoundObject, and the overridden doOperation() or modify() does the work. The
 * converter test stops at the parameters, checking which source type they accept and what object
 * they pass on.
 */
#include "ThrownText.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"
#include "Vorcel/FromCoreConverter.h"
#include "Vorcel/ModifyOp.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedParameter.h"

#include "gtest/gtest.h"

using namespace Vorcel;
using VorcelGLTest::thrownText;

namespace
{

// Adds "a" and "b", each limited to 0 to 100.
class AddOp : public Op
{

	public :

		AddOp()
			:	Op( "Adds two numbers." )
		{
			// The three numbers are the default, the minimum and the maximum, and both limits are
			// themselves allowed.
			parameters()->addParameter( new IntParameter( "a", "", 0, 0, 100 ) );
			parameters()->addParameter( new IntParameter( "b", "", 0, 0, 100 ) );
		}

		// Set by a test to make doOperation() return null, which operate() must turn into an
		// exception.
		bool returnNothing = false;

	protected :

		ObjectPtr doOperation( const CompoundObject *operands ) override
		{
			if( returnNothing )
			{
				return nullptr;
			}
			return new IntData( operands->member<IntData>( "a", true )->readable() + operands->member<IntData>( "b", true )->readable() );
		}

};

TEST( OpTest, OperateValidatesTheParametersAndReturnsTheResult )
{
	OpPtr op = new AddOp;
	op->parameters()->parameter<IntParameter>( "a" )->setTypedValue( 40 );
	op->parameters()->parameter<IntParameter>( "b" )->setTypedValue( 2 );
	ObjectPtr result = op->operate();
	const IntData *sum = runTimeCast<const IntData>( result.get() );
	ASSERT_TRUE( sum );
	EXPECT_EQ( sum->readable(), 42 );

	// Setting a value beyond the limit is accepted without complaint; the error comes when
	// operate() validates.
	op->parameters()->parameter<IntParameter>( "b" )->setTypedValue( 101 );
	EXPECT_EQ( thrownText( [&] { op->operate(); } ), "Invalid value for parameter \"b\". Value 101 is greater than the maximum 100." );
}

TEST( OpTest, AnOperationGivingNoResultThrows )
{
	// Held as an AddOp, not as an OpPtr, because returnNothing is not a member of Op.
	boost::intrusive_ptr<AddOp> op = new AddOp;
	op->returnNothing = true;
	EXPECT_EQ( thrownText( [&] { op->operate(); } ), "Op returned no result." );
}

// Doubles every element of its int vector input.
class DoubleOp : public ModifyOp
{

	public :

		// The default input is null, which validation refuses, so a new DoubleOp cannot run until
		// an input is set.
		DoubleOp()
			:	ModifyOp( "Doubles integers.", new ObjectParameter( "input", "", nullptr, IntVectorDataTypeId ) )
		{
		}

	protected :

		void modify( Object *object, const CompoundObject *operands ) override
		{
			// The unchecked cast relies on the input parameter accepting IntVectorData and nothing
			// else. Widening the accepted types in the constructor would make it invalid.
			for( int &v : static_cast<IntVectorData *>( object )->writable() )
			{
				v *= 2;
			}
		}

};

TEST( ModifyOpTest, CopyOnLeavesTheInputAndCopyOffChangesItInPlace )
{
	struct Case
	{
		bool copy;
		// The contents of the caller's own object after the run, as opposed to those of the
		// result.
		std::vector<int> inputAfter;
	};

	const Case cases[] = {
		{ true, { 1, 2, 3 } },
		{ false, { 2, 4, 6 } },
	};

	for( const auto &c : cases )
	{
		ModifyOpPtr op = new DoubleOp;
		// Built anew for each row, since the run with copying off doubles it in place.
		IntVectorDataPtr input = new IntVectorData( { 1, 2, 3 } );
		op->inputParameter()->setValue( input );
		op->copyParameter()->setTypedValue( c.copy );

		ObjectPtr result = op->operate();
		// Compares pointers: with copying off the result is the input object itself, and with
		// copying on it is a different one.
		EXPECT_EQ( result == input, !c.copy ) << c.copy;
		EXPECT_EQ( input->readable(), c.inputAfter ) << c.copy;
		ASSERT_TRUE( runTimeCast<IntVectorData>( result ) );
		EXPECT_EQ( runTimeCast<IntVectorData>( result )->readable(), ( std::vector<int>{ 2, 4, 6 } ) );
	}
}

TEST( ModifyOpTest, CopyIsOnByDefaultAndAnInvalidInputIsRefused )
{
	ModifyOpPtr op = new DoubleOp;
	EXPECT_EQ( op->copyParameter()->name(), "copyInput" );
	EXPECT_TRUE( op->copyParameter()->getTypedValue() );
	// The input parameter comes first in the order, ahead of copyInput.
	EXPECT_EQ( op->parameters()->orderedParameters().front().get(), op->inputParameter() );

	EXPECT_EQ( thrownText( [&] { op->operate(); } ), "Invalid value for parameter \"input\". Value is null." );
	op->inputParameter()->setValue( new FloatVectorData() );
	EXPECT_EQ( thrownText( [&] { op->operate(); } ), "Invalid value for parameter \"input\". Value is of type FloatVectorData, not IntVectorData." );
}

// Passes on no more than a description and the accepted type; the base class makes the "src"
// parameter from them.
class StringConverter : public FromCoreConverter
{

	public :

		StringConverter()
			:	FromCoreConverter( "Converts strings.", StringDataTypeId )
		{
		}

};

TEST( FromCoreConverterTest, SourceParameterAcceptsOnlyTheSupportedType )
{
	FromCoreConverterPtr converter = new StringConverter;
	EXPECT_EQ( converter->description(), "Converts strings." );
	for( TypeId t : { FromCoreConverterTypeId, ConverterTypeId, ParameterisedTypeId, RunTimeTypedTypeId } )
	{
		// Ancestry is asked both by id and by name, since isInstanceOf() has an overload for each.
		EXPECT_TRUE( converter->isInstanceOf( t ) ) << t;
		EXPECT_TRUE( converter->isInstanceOf( RunTimeTyped::typeNameFromTypeId( t ) ) ) << t;
	}
	EXPECT_EQ( RunTimeTyped::baseTypeId( FromCoreConverterTypeId ), ConverterTypeId );
	EXPECT_EQ( RunTimeTyped::baseTypeId( ConverterTypeId ), ParameterisedTypeId );

	ObjectParameter *src = converter->srcParameter();
	EXPECT_EQ( src->name(), "src" );
	EXPECT_EQ( converter->parameters()->parameter<ObjectParameter>( "src" ), src );

	StringDataPtr s = new StringData( "text" );
	src->setValue( s );
	ObjectPtr values = converter->parameters()->getValidatedValue();
	const CompoundObject *operands = runTimeCast<const CompoundObject>( values.get() );
	ASSERT_TRUE( operands );
	// Pointer equality: the validated operands carry the source object itself, not a copy.
	EXPECT_EQ( operands->members().at( "src" ), s );

	src->setValue( new IntData( 1 ) );
	EXPECT_EQ(
		thrownText( [&] { converter->parameters()->getValidatedValue(); } ),
		"Invalid value for parameter \"src\". Value is of type IntData, not StringData."
	);
}

} // namespace
