/*
 * Checks how parameters hold, validate and report their values, first for single parameters and
 * then for a CompoundParameter with two children. Setting and validating are separate steps:
 * setValue() on a single parameter stores whatever it is given, and the complaint comes later from
 * getValidatedValue() or getTypedValue(). valueValid() makes the same judgement on a value passed
 * to it and gives a bare reason, which the throwing calls prefix with the parameter's name. Exact
 * texts are compared, so a change of wording must be made here too.
 */
#include "ThrownText.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/CompoundParameter.h"
#include "Vorcel/Exception.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedParameter.h"

#include "gtest/gtest.h"

using namespace Vorcel;
using VorcelGLTest::thrownText;

namespace
{

TEST( ParameterTest, ValidationRefusesWrongTypesLimitsAndNonPresetsWithExactTexts )
{
	const IntParameterPtr count = new IntParameter( "count", "", 1, 0, 10 );
	const FloatParameterPtr gain = new FloatParameter( "gain", "", 1.0f, 0.5f, 2.0f );
	// The closing true limits the parameter to its presets, so "medium" is refused although its
	// type is right.
	const StringParameterPtr mode = new StringParameter( "mode", "", "fast", { { "Fast", "fast" }, { "Slow", "slow" } }, true );
	const V2iParameterPtr resolution = new V2iParameter( "resolution", "", Imath::V2i( 8, 512 ) );
	// A list of types admits any one of them, while the single DataTypeId on the next line also
	// admits classes derived from Data, such as FloatVectorData.
	const ObjectParameterPtr src = new ObjectParameter( "src", "", nullptr, ObjectParameter::TypeIdList{ CompoundObjectTypeId, StringDataTypeId } );
	const ObjectParameterPtr data = new ObjectParameter( "data", "", nullptr, DataTypeId );
	// Three types are needed to see the whole wording of a list: a comma between the earlier names
	// and "or" before the last.
	const ObjectParameterPtr three = new ObjectParameter( "three", "", nullptr, ObjectParameter::TypeIdList{ IntDataTypeId, FloatDataTypeId, BoolDataTypeId } );

	struct Case
	{
		// Rows share parameters, so each row's setValue() replaces the value left by the row
		// before.
		ParameterPtr parameter;
		ObjectPtr value;
		const char *reason; // "" when the value is valid
	};

	const Case cases[] = {
		{ count, new IntData( 0 ), "" },
		{ count, new IntData( 10 ), "" },
		{ count, new IntData( 11 ), "Value 11 is greater than the maximum 10." },
		{ count, new IntData( -1 ), "Value -1 is less than the minimum 0." },
		{ count, new FloatData( 1 ), "Value is of type FloatData, not IntData." },
		{ count, nullptr, "Value is null." },
		{ gain, new FloatData( 0.25f ), "Value 0.25 is less than the minimum 0.5." },
		{ gain, new FloatData( 2.5f ), "Value 2.5 is greater than the maximum 2." },
		{ mode, new StringData( "slow" ), "" },
		{ mode, new StringData( "medium" ), "Value is not one of the presets." },
		{ mode, new IntData( 1 ), "Value is of type IntData, not StringData." },
		{ resolution, new V2iData( Imath::V2i( 1, 2 ) ), "" },
		{ resolution, new V2fData( Imath::V2f( 1, 2 ) ), "Value is of type V2fData, not V2iData." },
		{ src, new StringData( "s" ), "" },
		{ src, new CompoundObject(), "" },
		{ src, new IntData( 1 ), "Value is of type IntData, not CompoundObject or StringData." },
		{ src, nullptr, "Value is null." },
		{ data, new FloatVectorData(), "" },
		{ data, new CompoundObject(), "Value is of type CompoundObject, not Data." },
		{ three, new StringData(), "Value is of type StringData, not IntData, FloatData or BoolData." },
	};

	for( const auto &c : cases )
	{
		// The value may be null, and the label must not dereference it.
		const std::string label = c.parameter->name() + " " + ( c.value ? c.value->typeName() : "null" );

		// Starts empty for each row, so a valid row also shows that no reason text is left behind.
		std::string reason;
		// An empty reason has the terminator as its first character, so !*c.reason is true exactly
		// for the rows expected to be valid.
		EXPECT_EQ( c.parameter->valueValid( c.value.get(), &reason ), !*c.reason ) << label;
		EXPECT_EQ( reason, c.reason ) << label;

		// Invalid values go in here as well, and this call must not throw; the check below expects
		// the error from getValidatedValue().
		c.parameter->setValue( c.value );
		// For count and 11 this gives: Invalid value for parameter "count". Value 11 is greater
		// than the maximum 10. A valid row expects "", meaning that nothing was thrown.
		const std::string expected = *c.reason ? "Invalid value for parameter \"" + c.parameter->name() + "\". " + c.reason : "";
		EXPECT_EQ( thrownText( [&] { c.parameter->getValidatedValue(); } ), expected ) << label;
	}
}

TEST( ParameterTest, ValueStartsAsACopyOfTheDefaultAndIsThenKeptItself )
{
	IntParameterPtr p = new IntParameter( "n", "", 3 );
	// Compares pointers, not contents: both objects hold 3 but must be separate.
	EXPECT_NE( p->getValue(), p->defaultValue() );

	// Changing the value in place must not reach the default.
	static_cast<IntData *>( p->getValue().get() )->writable() = 7;
	EXPECT_EQ( p->getTypedValue(), 7 );
	EXPECT_EQ( static_cast<const IntData *>( p->defaultValue().get() )->readable(), 3 );

	// The value set is the object the parameter gives back, not a copy of it.
	IntDataPtr value = new IntData( 9 );
	p->setValue( value );
	EXPECT_EQ( p->getValue(), value );
	EXPECT_EQ( p->getValidatedValue(), value );
}

TEST( ParameterTest, PresetsAreSetAsCopiesAndNamedBack )
{
	IntParameterPtr p = new IntParameter( "level", "", 0, { { "low", 1 }, { "high", 9 } } );
	// The default 0 equals neither preset, 1 or 9, so there is no name to give.
	EXPECT_EQ( p->currentPresetName(), "" );

	p->setPreset( "high" );
	EXPECT_EQ( p->getTypedValue(), 9 );
	EXPECT_EQ( p->currentPresetName(), "high" );
	// The value must be another object than the preset's; otherwise an in-place edit of the value
	// would alter the preset.
	EXPECT_NE( p->getValue(), p->presets()[1].second );

	// Without presetsOnly, values between presets stay valid.
	p->setTypedValue( 5 );
	EXPECT_EQ( p->currentPresetName(), "" );
	EXPECT_NO_THROW( p->getValidatedValue() );

	EXPECT_EQ( thrownText( [&] { p->setPreset( "medium" ); } ), "Parameter \"level\" has no preset \"medium\"." );
	// A failed setPreset() leaves the earlier value in place.
	EXPECT_EQ( p->getTypedValue(), 5 );
}

TEST( ParameterTest, TypedValueOfTheWrongTypeThrowsTheValidationText )
{
	StringParameterPtr p = new StringParameter( "fileName", "", "a.exr" );
	EXPECT_EQ( p->getTypedValue(), "a.exr" );
	EXPECT_EQ( p->typeId(), StringParameterTypeId );

	// setValue() takes any object, so a parameter can hold the wrong type until it is read;
	// getTypedValue() has to check before it converts.
	p->setValue( new IntData( 2 ) );
	EXPECT_EQ( thrownText( [&] { p->getTypedValue(); } ), "Invalid value for parameter \"fileName\". Value is of type IntData, not StringData." );
	p->setValue( nullptr );
	EXPECT_EQ( thrownText( [&] { p->getTypedValue(); } ), "Invalid value for parameter \"fileName\". Value is null." );
}

TEST( ParameterTest, TypedParametersHaveTheirOwnRunTimeTypes )
{
	struct Case
	{
		ParameterPtr parameter;
		TypeId typeId;
		const char *typeName;
	};

	const Case cases[] = {
		{ new IntParameter( "p", "", 0 ), IntParameterTypeId, "IntParameter" },
		{ new BoolParameter( "p", "", true ), BoolParameterTypeId, "BoolParameter" },
		{ new StringParameter( "p", "", "" ), StringParameterTypeId, "StringParameter" },
		{ new V2iParameter( "p", "", Imath::V2i( 0 ) ), V2iParameterTypeId, "V2iParameter" },
		{ new M44fParameter( "p", "", Imath::M44f() ), M44fParameterTypeId, "M44fParameter" },
	};

	for( const auto &c : cases )
	{
		EXPECT_EQ( c.parameter->typeId(), c.typeId ) << c.typeName;
		EXPECT_STREQ( c.parameter->typeName(), c.typeName );
		EXPECT_TRUE( c.parameter->isInstanceOf( ParameterTypeId ) ) << c.typeName;
		// The direct base is Parameter itself, with no type registered in between for the typed
		// template.
		EXPECT_EQ( RunTimeTyped::baseTypeId( c.typeId ), ParameterTypeId ) << c.typeName;
		EXPECT_STREQ( RunTimeTyped::typeNameFromTypeId( c.typeId ), c.typeName );
	}
}

// Builds a fresh compound and its two children for each test, so values set in one test do not
// reach another. Count allows 0 to 10 and starts at 1.
class CompoundParameterTest : public testing::Test
{

	protected :

		void SetUp() override
		{
			m_count = new IntParameter( "count", "", 1, 0, 10 );
			m_name = new StringParameter( "name", "", "a" );
			// The compound's own name is empty, which is why the expected messages below say
			// Parameter "".
			m_compound = new CompoundParameter( "", "", { m_count, m_name } );
		}

		// The children are kept here as well as in the compound, so that tests can change them
		// directly and see the effect through the compound.
		IntParameterPtr m_count;
		StringParameterPtr m_name;
		CompoundParameterPtr m_compound;

};

TEST_F( CompoundParameterTest, ValueIsACompoundObjectOfTheChildrensOwnValues )
{
	ObjectPtr value = m_compound->getValue();
	const CompoundObject *compound = runTimeCast<const CompoundObject>( value.get() );
	ASSERT_TRUE( compound );
	ASSERT_EQ( compound->members().size(), 2u );
	// The members are the very objects the children hold, so changing one in place through the
	// compound value would change the child's value.
	EXPECT_EQ( compound->members().at( "count" ), m_count->getValue() );
	EXPECT_EQ( compound->members().at( "name" ), m_name->getValue() );

	ConstObjectPtr defaultValue = m_compound->defaultValue();
	const CompoundObject *defaults = runTimeCast<const CompoundObject>( defaultValue.get() );
	ASSERT_TRUE( defaults );
	// Defaults are compared by content, which leaves open whether the compound shares or copies
	// them.
	EXPECT_TRUE( defaults->members().at( "count" )->isEqualTo( m_count->defaultValue().get() ) );

	EXPECT_EQ( m_compound->parameter<IntParameter>( "count" ), m_count.get() );
	// A child that exists but has another type gives null, just as a missing name does.
	EXPECT_EQ( m_compound->parameter<StringParameter>( "count" ), nullptr );
	EXPECT_EQ( m_compound->parameter( "missing" ), nullptr );
	EXPECT_EQ( m_compound->orderedParameters(), ( CompoundParameter::ParameterVector{ m_count, m_name } ) );
}

TEST_F( CompoundParameterTest, SetValueHandsMembersToChildrenOrRefusesWholly )
{
	CompoundObjectPtr value = new CompoundObject();
	value->members()["count"] = new IntData( 4 );
	m_compound->setValue( value );
	EXPECT_EQ( m_count->getValue(), value->members()["count"] );
	// The object has no "name" member, and the child without one keeps its value.
	EXPECT_EQ( m_name->getTypedValue(), "a" );

	// This replaces the entry in the object, not the IntData handed over earlier, so the child
	// still holds 4 until setValue() runs again.
	value->members()["count"] = new IntData( 6 );
	value->members()["colour"] = new IntData( 1 );
	EXPECT_EQ( thrownText( [&] { m_compound->setValue( value ); } ), "Parameter \"\" has no child parameter \"colour\"." );
	// "count" was known and 6 was within its limits, yet the unknown "colour" stops the whole
	// call, and the child stays at 4.
	EXPECT_EQ( m_count->getTypedValue(), 4 );

	EXPECT_EQ( thrownText( [&] { m_compound->setValue( new IntData( 1 ) ); } ), "Parameter \"\" takes a CompoundObject, not IntData." );
}

TEST_F( CompoundParameterTest, ValidatedValueNamesTheFirstInvalidChild )
{
	m_count->setTypedValue( 12 );
	// Both children are now invalid; the message names count because it was added first.
	m_name->setValue( nullptr );
	EXPECT_EQ(
		thrownText( [&] { m_compound->getValidatedValue(); } ),
		"Invalid value for parameter \"count\". Value 12 is greater than the maximum 10."
	);

	m_count->setTypedValue( 2 );
	EXPECT_EQ( thrownText( [&] { m_compound->getValidatedValue(); } ), "Invalid value for parameter \"name\". Value is null." );

	m_name->setTypedValue( "b" );
	ObjectPtr validated = m_compound->getValidatedValue();
	const CompoundObject *values = runTimeCast<const CompoundObject>( validated.get() );
	ASSERT_TRUE( values );
	EXPECT_EQ( values->member<IntData>( "count" )->readable(), 2 );
	EXPECT_EQ( values->member<StringData>( "name" )->readable(), "b" );
}

TEST_F( CompoundParameterTest, ValueValidNeedsEveryChildAndNoOtherMember )
{
	struct Case
	{
		// Kept as a list of pairs and turned into a CompoundObject in the loop, so that each row
		// can be written in one line.
		std::vector<std::pair<const char *, ObjectPtr>> members;
		const char *reason;
	};

	// A missing member is an error here, although setValue() lets one pass. A child's own reason
	// is passed on behind the member's name.
	const Case cases[] = {
		{ { { "count", new IntData( 3 ) }, { "name", new StringData( "x" ) } }, "" },
		{ { { "count", new IntData( 3 ) } }, "Member \"name\" is missing." },
		{ { { "count", new IntData( 30 ) }, { "name", new StringData( "x" ) } }, "Member \"count\": Value 30 is greater than the maximum 10." },
		{ { { "count", new IntData( 3 ) }, { "name", new StringData( "x" ) }, { "extra", new IntData( 1 ) } }, "Member \"extra\" has no parameter." },
	};

	for( const auto &c : cases )
	{
		CompoundObjectPtr value = new CompoundObject();
		for( const auto &m : c.members )
		{
			value->members()[m.first] = m.second;
		}
		std::string reason;
		EXPECT_EQ( m_compound->valueValid( value.get(), &reason ), !*c.reason ) << c.reason;
		EXPECT_EQ( reason, c.reason );
	}

	std::string reason;
	// The temporary pointer owns the new object until the full expression ends, so the raw pointer
	// stays valid throughout the call.
	EXPECT_FALSE( m_compound->valueValid( StringDataPtr( new StringData() ).get(), &reason ) );
	EXPECT_EQ( reason, "Value is of type StringData, not CompoundObject." );
}

TEST_F( CompoundParameterTest, ChildNamesMustBeUnique )
{
	EXPECT_EQ(
		thrownText( [&] { m_compound->addParameter( new FloatParameter( "count", "", 0 ) ); } ),
		"Parameter \"\" already has a child parameter \"count\"."
	);
	// The clash is by name alone, even between a float and an int parameter, and the refused one
	// leaves no trace in either the lookup or the order.
	EXPECT_EQ( m_compound->parameter<IntParameter>( "count" ), m_count.get() );
	EXPECT_EQ( m_compound->orderedParameters().size(), 2u );
}

} // namespace
