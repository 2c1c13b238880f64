/*
 * Exercises the table that pairs name texts with GL names, and the state component that loads such
 * a GL name into the active selector when bound. The table tests enter texts through the component
 * constructor and through glNameFromName(), then read them back by text and by number, first on
 * one thread and then on eight. The last two tests need the selector fixture: one looks at the
 * component a complete state holds, the other draws under nested bindings and compares the
 * recorded hits with glName().
 */
#include "SelectorTestSupport.h"

#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/State.h"

#include "Vorcel/Exception.h"
#include "Vorcel/RunTimeTyped.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class NameStateComponentTest : public SelectorTestBase
{
};

// The table is process-wide and keeps every name, so each run of a test uses names of its own and
// compares GL names with each other rather than with fixed numbers.
class NameStateComponentTableTest : public ::testing::Test
{

	protected :

		// Runs before each test body, so the suffix is settled before the first freshName() call
		// and stays the same throughout that test. Repeated in one process, a test gets a higher
		// number and so texts the table has not seen.
		void SetUp() override
		{
			++g_runs;
		}

		// Within one test the same base gives the same text, so calling this twice with one base
		// refers to a single entry.
		static std::string freshName( const std::string &base )
		{
			return base + "#" + std::to_string( g_runs );
		}

	private :

		// Static because GoogleTest makes a new fixture object for each test: a plain member would
		// restart at 0 and give every run the suffix "#1".
		static int g_runs;

};

int NameStateComponentTableTest::g_runs = 0;

} // namespace

TEST_F( NameStateComponentTableTest, NamesGetConsecutiveGLNamesInOrderOfFirstUseAndKeepThem )
{
	const std::string nameA = freshName( "order:a" );
	const std::string nameB = freshName( "order:b" );
	GLuint a = 0;
	GLuint b = 0;
	{
		NameStateComponentPtr first = new NameStateComponent( nameA );
		NameStateComponentPtr second = new NameStateComponent( nameB );
		NameStateComponentPtr again = new NameStateComponent( nameA );
		a = first->glName();
		b = second->glName();
		EXPECT_GE( a, 1u );
		// Holds only while nothing else enters names. If a is 7, b is 8, the repeated nameA yields
		// 7 again without using up a number, and the two later texts get 9 and 10.
		EXPECT_EQ( b, a + 1 );
		EXPECT_EQ( again->glName(), a );
		EXPECT_EQ( again->name(), nameA );
		EXPECT_EQ( NameStateComponent::nameFromGLName( b ), nameB );
	}

	// The entries outlive the components, and a new name never takes an old GL name.
	EXPECT_EQ( NameStateComponent::nameFromGLName( a ), nameA );
	// Passing false looks the text up without entering it, so this fails by throwing if the entry
	// went away with its component.
	EXPECT_EQ( NameStateComponent::glNameFromName( nameB, false ), b );
	EXPECT_EQ( NameStateComponent::glNameFromName( freshName( "order:c" ), true ), b + 1 );
	EXPECT_EQ( NameStateComponentPtr( new NameStateComponent( freshName( "order:d" ) ) )->glName(), b + 2 );

	// GL names run from 1 to the number of entries without a gap.
	for( GLuint glName = 1; glName <= b + 2; ++glName )
	{
		EXPECT_NO_THROW( NameStateComponent::nameFromGLName( glName ) ) << glName;
	}
}

TEST_F( NameStateComponentTableTest, AbsentNamesAndGLNamesThrowAndEnterNothing )
{
	// One past the newest entry is the lowest number that must be refused, which tests the upper
	// bound exactly.
	const GLuint next = NameStateComponent::glNameFromName( freshName( "absent:last" ), true ) + 1;
	const std::string missing = freshName( "absent:missing" );
	const std::string missingError = "NameStateComponent::iteratorFromName : Invalid name (" + missing + ")";

	struct Case
	{
		std::function<void ()> call;
		std::string expected;
	};

	// The calls are only stored here and run inside thrownText(). 4000000000 fits an unsigned
	// 32-bit value but not a signed one, so the message would show a negative number if the GL
	// name were converted on the way.
	const Case cases[] = {
		{ [] { NameStateComponent::nameFromGLName( 0 ); }, "NameStateComponent::nameFromGLName : Invalid glName (0)" },
		{ [=] { NameStateComponent::nameFromGLName( next ); }, "NameStateComponent::nameFromGLName : Invalid glName (" + std::to_string( next ) + ")" },
		{ [] { NameStateComponent::nameFromGLName( 4000000000u ); }, "NameStateComponent::nameFromGLName : Invalid glName (4000000000)" },
		{ [&] { NameStateComponent::glNameFromName( missing, false ); }, missingError },
		// Asked twice: the first refusal entered nothing.
		{ [&] { NameStateComponent::glNameFromName( missing, false ); }, missingError },
	};
	for( const Case &c : cases )
	{
		EXPECT_EQ( thrownText<Vorcel::InvalidArgumentException>( c.call ), c.expected );
	}

	// Had any refused call used up a number, this text would get a higher one than next.
	EXPECT_EQ( NameStateComponent::glNameFromName( freshName( "absent:new" ), true ), next );
}

TEST_F( NameStateComponentTableTest, NamesMadeOnManyThreadsAtOnceGiveEachTextOneGLName )
{
	const size_t numNames = 2000;
	const size_t numThreads = 8;

	std::vector<std::string> texts;
	for( size_t i = 0; i < numNames; ++i )
	{
		texts.push_back( freshName( "concurrent:" + std::to_string( i ) ) );
	}

	// Sized up front, with one row per thread: no two threads write the same element, and the rows
	// are read only after the joins, so no lock is needed.
	std::vector<std::vector<GLuint>> glNames( numThreads, std::vector<GLuint>( numNames, 0 ) );
	// Holds the threads back until all have been created; otherwise the early ones could finish
	// before the last one starts.
	std::atomic<bool> go( false );
	std::atomic<int> wrongLookups( 0 );
	std::vector<std::thread> threads;
	for( size_t t = 0; t < numThreads; ++t )
	{
		threads.emplace_back(
			[&, t] {
				while( !go )
				{
				}
				// Every thread enters every text, each from its own starting point, and reads
				// entries back while others are being entered.
				for( size_t k = 0; k < numNames; ++k )
				{
					// Starting points lie 250 texts apart: thread 3 begins at 750 and wraps to 0
					// at k = 1250, still visiting each text once.
					const size_t i = ( k + t * numNames / numThreads ) % numNames;
					// An exception leaving a thread's function would terminate the process, so it
					// is counted as a failure instead.
					try
					{
						const NameStateComponentPtr component = new NameStateComponent( texts[i] );
						glNames[t][i] = component->glName();
						if( NameStateComponent::nameFromGLName( component->glName() ) != texts[i] )
						{
							++wrongLookups;
						}
					}
					catch( const std::exception & )
					{
						++wrongLookups;
					}
				}
			}
		);
	}
	go = true;
	for( std::thread &thread : threads )
	{
		thread.join();
	}

	EXPECT_EQ( wrongLookups, 0 );
	std::set<GLuint> distinct;
	for( size_t i = 0; i < numNames; ++i )
	{
		for( size_t t = 1; t < numThreads; ++t )
		{
			ASSERT_EQ( glNames[t][i], glNames[0][i] ) << texts[i];
		}
		distinct.insert( glNames[0][i] );
	}
	// One GL name per text, consecutive, and nothing entered beyond them.
	ASSERT_EQ( distinct.size(), numNames );
	// With 2000 distinct values, a span of 2000 (41 to 2040, say) leaves no room for a gap.
	EXPECT_EQ( *distinct.rbegin() - *distinct.begin() + 1, numNames );
	EXPECT_THROW( NameStateComponent::nameFromGLName( *distinct.rbegin() + 1 ), Vorcel::InvalidArgumentException );
}

TEST_F( NameStateComponentTest, ACompleteStateHoldsTheComponentNamedUnnamed )
{
	const State state( true );
	const NameStateComponent *component = Vorcel::runTimeCast<const NameStateComponent>( state.get( NameStateComponent::staticTypeId() ) );
	ASSERT_NE( component, nullptr );
	EXPECT_EQ( component->name(), "unnamed" );
	EXPECT_EQ( component->glName(), NameStateComponent::glNameFromName( "unnamed", false ) );

	EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( 105044 ) ), "VorcelGL::NameStateComponent" );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( 105044 ) ), Vorcel::TypeId( 105001 ) );
	for( const char *type : { "VorcelGL::NameStateComponent", "VorcelGL::StateComponent", "VorcelGL::Bindable" } )
	{
		EXPECT_TRUE( component->isInstanceOf( type ) ) << type;
	}
}

TEST_F( NameStateComponentTest, BindingLoadsTheGLNameIntoTheActiveSelectorOnEveryBind )
{
	// Fixed texts will do here, since the hits are compared with whatever glName() returns, even
	// if an earlier run entered them.
	const NameStateComponentPtr outer = new NameStateComponent( "binding:outer" );
	const NameStateComponentPtr inner = new NameStateComponent( "binding:inner" );
	// No selector: nothing to load into.
	outer->bind();

	State current( true );
	current.add( outer );
	State innerState( false );
	innerState.add( inner );

	const Rectangle everywhere = { -1, -1, 1, 1, 0.5f };
	std::vector<HitRecord> hits;
	{
		// The hits are checked only after this block, because the selector delivers its records
		// when it ends.
		Selector selector( wholeRegion(), Selector::GLSelect, hits );
		current.bind();
		drawFixedFunction( everywhere );
		{
			State::ScopedBinding binding( innerState, current );
			drawFixedFunction( everywhere );
		}
		// Ending the inner binding binds the outer name again.
		drawFixedFunction( everywhere );
	}
	// Loading a name closes the current selection record, so the outer name appears twice. Without
	// the rebinding, the third drawing would fall into the inner name's record and leave two hits.
	EXPECT_EQ( hitNames( hits ), std::vector<GLuint>( { outer->glName(), inner->glName(), outer->glName() } ) );
	EXPECT_EQ( NameStateComponent::nameFromGLName( hits[1].name ), "binding:inner" );
}
