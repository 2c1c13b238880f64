/*
 * Checks how CompoundData and CompoundObject find, order, copy, compare and measure their named
 * members. SetUp() builds a data holding a float and a string, and an object that holds an equal
 * float together with that same data as a nested child, so a test can change one level and look at
 * the other. Lookups that may throw go through lookUp(), which turns a Vorcel exception into text,
 * so that one table of cases can compare results and messages alike. Tests that need other
 * contents build their own containers and leave the fixture's unused.
 */
#include "Vorcel/CompoundData.h"
#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <functional>
#include <vector>

using namespace Vorcel;

namespace
{

class CompoundTest : public testing::Test
{
	protected :

		void SetUp() override
		{
			m_data = new CompoundData;
			m_data->writable()["width"] = new FloatData( 2.0f );
			m_data->writable()["name"] = new StringData( "plane" );

			m_object = new CompoundObject;
			m_object->members()["width"] = new FloatData( 2.0f );
			// The object shares this child with m_data rather than holding an equal one, so a
			// shallow copy of the object would let changes in the copy show in m_data.
			m_object->members()["child"] = m_data;
		}

		CompoundDataPtr m_data;
		CompoundObjectPtr m_object;
};

// The outcome of one member<T>() call: the member, or the text it threw.
struct Lookup
{
	// Null both when the lookup returned null and when it threw; an error of "" tells the first
	// from the second.
	const void *member;
	std::string error;
};

template<class F>
Lookup lookUp( F f )
{
	try
	{
		return { f(), "" };
	}
	catch( const Vorcel::Exception &e )
	{
		return { nullptr, e.what() };
	}
}

} // namespace

TEST_F( CompoundTest, MemberGivesNullOrTheExactErrorForAbsentOrMistypedChildren )
{
	const CompoundData *data = m_data.get();
	const CompoundObject *object = m_object.get();
	struct Case
	{
		const char *what;
		std::function<const void *()> lookUp;
		const void *member;
		const char *error;
	};
	// Without the second argument a failed lookup gives null and no text; with true it throws. The
	// "base type" row asks for Data where a FloatData is stored, so the type test must accept
	// derived classes. Present members are compared by address, which shows that the stored object
	// itself is returned and not a copy.
	const std::vector<Case> cases = {
		{ "data, present", [=]{ return data->member<FloatData>( "width" ); }, data->readable().at( "width" ).get(), "" },
		{ "data, wrong type", [=]{ return data->member<IntData>( "width" ); }, nullptr, "" },
		{ "data, absent", [=]{ return data->member<FloatData>( "height" ); }, nullptr, "" },
		{ "data, wrong type, throwing", [=]{ return data->member<IntData>( "width", true ); }, nullptr, "CompoundData child \"width\" is not of type \"IntData\"." },
		{ "data, absent, throwing", [=]{ return data->member<FloatData>( "height", true ); }, nullptr, "CompoundData has no child named \"height\"." },
		{ "object, present", [=]{ return object->member<CompoundData>( "child" ); }, data, "" },
		{ "object, base type", [=]{ return object->member<Data>( "width" ); }, object->members().at( "width" ).get(), "" },
		{ "object, wrong type, throwing", [=]{ return object->member<StringData>( "width", true ); }, nullptr, "CompoundObject child \"width\" is not of type \"StringData\"." },
		{ "object, absent, throwing", [=]{ return object->member<StringData>( "height", true ); }, nullptr, "CompoundObject has no child named \"height\"." },
	};
	for( const auto &c : cases )
	{
		const Lookup result = lookUp( c.lookUp );
		EXPECT_EQ( result.member, c.member ) << c.what;
		EXPECT_EQ( result.error, c.error ) << c.what;
	}

	// The non-const forms give writable members.
	m_data->member<FloatData>( "width" )->writable() = 3.0f;
	EXPECT_EQ( m_data->member<FloatData>( "width" )->readable(), 3.0f );
}

TEST_F( CompoundTest, MembersIterateInAlphabeticalOrderWhateverTheInterningOrder )
{
	// "zebra" is interned long before "apple": the order must come from the text.
	const InternedString zebra( "zebraCompoundTest" );
	CompoundObjectPtr object = new CompoundObject;
	object->members()[zebra] = new IntData( 1 );
	object->members()["mangoCompoundTest"] = new IntData( 2 );
	object->members()["appleCompoundTest"] = new IntData( 3 );

	std::vector<std::string> names;
	for( const auto &member : object->members() )
	{
		names.push_back( member.first.string() );
	}
	EXPECT_EQ( names, ( std::vector<std::string>{ "appleCompoundTest", "mangoCompoundTest", "zebraCompoundTest" } ) );
}

TEST_F( CompoundTest, CopiesAreDeepAtEveryLevel )
{
	CompoundObjectPtr copy = runTimeCast<CompoundObject>( m_object->copy() );
	ASSERT_TRUE( copy );
	EXPECT_TRUE( copy->isEqualTo( m_object.get() ) );
	EXPECT_EQ( copy->hash(), m_object->hash() );

	CompoundData *childCopy = copy->member<CompoundData>( "child" );
	ASSERT_TRUE( childCopy );
	// A copy that duplicated only the top level would give the same pointer here, and the two
	// edits below would reach the fixture's data.
	EXPECT_NE( childCopy, m_data.get() );
	childCopy->member<StringData>( "name" )->writable() = "sphere";
	childCopy->writable()["extra"] = new IntData( 1 );

	EXPECT_EQ( m_data->member<StringData>( "name" )->readable(), "plane" );
	// Still the two members of SetUp(): "extra" went only into the copy.
	EXPECT_EQ( m_data->readable().size(), 2u );
	EXPECT_FALSE( copy->isEqualTo( m_object.get() ) );
	EXPECT_NE( copy->hash(), m_object->hash() );
}

TEST_F( CompoundTest, EqualityAndHashFollowMemberNamesAndContents )
{
	auto makeData = []( const char *name, float value ) {
		CompoundDataPtr result = new CompoundData;
		result->writable()[name] = new FloatData( value );
		return result;
	};

	// Separate objects of equal content: equal, whatever their identity.
	EXPECT_TRUE( makeData( "a", 1 )->isEqualTo( makeData( "a", 1 ).get() ) );
	EXPECT_EQ( makeData( "a", 1 )->hash(), makeData( "a", 1 )->hash() );

	struct Case { const char *what; ConstObjectPtr a; ConstObjectPtr b; };
	CompoundObjectPtr holdsData = new CompoundObject;
	holdsData->members()["a"] = new FloatData( 1 );
	// The third row has equal names and values in different container classes, so the class must
	// count in both equality and the hash.
	const Case cases[] = {
		{ "member name", makeData( "a", 1 ), makeData( "b", 1 ) },
		{ "member value", makeData( "a", 1 ), makeData( "a", 2 ) },
		{ "compound data and compound object of equal members", makeData( "a", 1 ), holdsData },
		{ "one member more", makeData( "a", 1 ), [&]{ CompoundDataPtr d = makeData( "a", 1 ); d->writable()["b"] = new FloatData( 1 ); return d; }() },
	};
	for( const auto &c : cases )
	{
		EXPECT_FALSE( c.a->isEqualTo( c.b.get() ) ) << c.what;
		EXPECT_NE( c.a->hash(), c.b->hash() ) << c.what;
	}
}

TEST_F( CompoundTest, MemoryUsageIncludesTheMembers )
{
	CompoundDataPtr data = new CompoundData;
	const size_t empty = data->memoryUsage();
	data->writable()["big"] = new FloatVectorData( std::vector<float>( 100000 ) );
	// A lower bound, since the containers may add overhead: 100000 floats of 4 bytes add at least
	// 400000 bytes to the empty size.
	EXPECT_GE( data->memoryUsage(), empty + 100000 * sizeof( float ) );

	CompoundObjectPtr object = new CompoundObject;
	object->members()["data"] = data;
	EXPECT_GE( object->memoryUsage(), data->memoryUsage() );
}
