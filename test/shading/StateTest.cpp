/*
 * Exercises State through the components it holds, comparing them mostly by address, so a test can
 * tell sharing and replacement from an equal copy. Test components given a Log write their name to
 * it when bound, which makes the order of binding, skipping and restoring visible as a list of
 * strings. The override flag is not read directly: the overrides() helper opens a scoped binding
 * and looks at whether it took effect. Tests that read GL values run in the StateGLTest fixture
 * and bind the current state before taking a "before" snapshot, since that snapshot has to match
 * the entries.
 */
#include "CapturedMessages.h"
#include "StateTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// Names in the order of binding. A component built to fail writes its name before it throws, so a
// failed attempt shows up here too.
typedef std::vector<std::string> Log;

const Vorcel::TypeId g_transparentShading = TransparentShadingStateComponent::staticTypeId();

// True when `current` overrides the probe's type: a scoped binding of the probe leaves it alone.
bool overrides( State &current, const StateComponentPtr &probe )
{
	// A partial state, so the scoped binding touches the probe's type and no other.
	State applied( false );
	applied.add( probe );
	// Has to live until after the comparison below: the return value is worked out first, and only
	// then does the destructor put the old entry back. The check therefore binds the probe and
	// rebinds the old entry, which adds to any log the old entry writes to, so check logs before
	// calling this.
	State::ScopedBinding binding( applied, current );
	// Compares addresses, so the probe must not be the object that `current` already holds, or an
	// overridden type would look replaceable. A type that `current` lacks gives false, because the
	// probe is then added for the scope.
	return current.get( probe->typeId() ) != probe.get();
}

// Goes through the registered creator, so the type must have one; at() does not add a missing
// entry.
StateComponentPtr probe( Vorcel::TypeId type )
{
	return State::creators().at( type )();
}

// Every component a state holds, by registered type and the extra types given.
std::map<Vorcel::TypeId, const StateComponent *> components( const State &state, std::vector<int> extraTypes = {} )
{
	std::map<Vorcel::TypeId, const StateComponent *> result;
	// A type the state lacks is recorded as null rather than left out. Two maps built from the
	// same types therefore have the same keys, and comparing them also catches entries that
	// appeared or vanished. The pointers are raw and keep nothing alive.
	for( const auto &entry : State::creators() )
	{
		result[entry.first] = state.get( entry.first );
	}
	// Test types are not found by the loop above, so callers that use them must name them here.
	for( int type : extraTypes )
	{
		result[Vorcel::TypeId( type )] = state.get( Vorcel::TypeId( type ) );
	}
	return result;
}

// Replaces a type's creator for the life of the object.
class CreatorReplacement
{
	public :
		// The previous creator is read in the initialiser list, before the body registers the new
		// one. The other way round, the destructor would put the replacement back.
		CreatorReplacement( Vorcel::TypeId type, State::CreatorFn creator )
			:	m_type( type ), m_previous( State::creators().at( type ) )
		{
			State::registerComponent( type, creator );
		}
		// The registry is reached through static functions and outlives the test, so leaving the
		// replacement in place would change the complete states made by later tests.
		~CreatorReplacement()
		{
			State::registerComponent( m_type, m_previous );
		}
	private :
		Vorcel::TypeId m_type;
		State::CreatorFn m_previous;
};

// A plain function, so that its address can be registered as a creator and compared with what the
// registry returns.
StateComponentPtr makeRed()
{
	return new Color( Imath::Color4f( 1, 0, 0, 1 ) );
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Contents
//////////////////////////////////////////////////////////////////////////

TEST( StateTest, IsRunTimeTypedAsABindable )
{
	const StatePtr state = new State( false );
	EXPECT_EQ( state->typeId(), Vorcel::TypeId( 105000 ) );
	EXPECT_STREQ( state->typeName(), "VorcelGL::State" );
	EXPECT_TRUE( state->isInstanceOf( "VorcelGL::Bindable" ) );
	EXPECT_TRUE( state->isInstanceOf( Vorcel::TypeId( 105007 ) ) );
	// A state holds components but is not one itself.
	EXPECT_FALSE( state->isInstanceOf( "VorcelGL::StateComponent" ) );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( 105000 ) ), Vorcel::TypeId( 105007 ) );
}

TEST( StateTest, AnEmptyStateIsPartialAndACompleteStateHoldsOneDefaultOfEveryRegisteredType )
{
	const State empty( false );
	EXPECT_FALSE( empty.isComplete() );
	EXPECT_EQ( empty.get( Color::staticTypeId() ), nullptr );

	State complete( true );
	EXPECT_TRUE( complete.isComplete() );
	for( const auto &entry : components( complete ) )
	{
		ASSERT_NE( entry.second, nullptr ) << entry.first;
		// Catches a creator registered under a type other than the one it makes.
		EXPECT_EQ( entry.second->typeId(), entry.first );
	}

	// Completeness is about the registered types, whatever else a state holds.
	State lacking( complete );
	// One registered type goes and one extra type comes in, so the number of entries is the same
	// as in the complete state. A completeness test that only counted entries would be fooled
	// here.
	lacking.remove( Color::staticTypeId() );
	lacking.add( new TestComponent( g_testTypeId, "extra" ) );
	EXPECT_FALSE( lacking.isComplete() );
	complete.add( new TestComponent( g_testTypeId, "extra" ) );
	EXPECT_TRUE( complete.isComplete() );
}

TEST( StateTest, ASecondCreatorForATypeReplacesTheFirst )
{
	{
		// Lives only to the end of this block, so the second complete state below is made with the
		// original creator again.
		const CreatorReplacement replacement( Color::staticTypeId(), &makeRed );
		EXPECT_EQ( State::creators().at( Color::staticTypeId() ), &makeRed );
		const State complete( true );
		const Color *color = static_cast<const Color *>( complete.get( Color::staticTypeId() ) );
		EXPECT_EQ( color->value(), Imath::Color4f( 1, 0, 0, 1 ) );
	}
	const State complete( true );
	// The one-argument colour sets all four channels to 1, which differs from the red above in
	// green and blue.
	EXPECT_EQ( static_cast<const Color *>( complete.get( Color::staticTypeId() ) )->value(), Imath::Color4f( 1 ) );
}

TEST( StateTest, AddingAndMergingSetOverrideFlags )
{
	struct Case
	{
		const char *name;
		// Gets an empty receiver and two components of the same type, so that whatever is added
		// second competes with the first for a single entry.
		std::function<void( State &receiver, const StateComponentPtr &first, const StateComponentPtr &second )> build;
		// Whether the receiver should end up with `second`; otherwise it must still hold `first`.
		bool holdsSecond;
		bool overridden;
	};

	// Taken together, the cases say that the latest write decides both the entry and its flag, and
	// that a merge writes like an add without the flag. In the last case the other state has no
	// entry of the type, so nothing is written and `first` keeps its flag.
	const Case cases[] = {
		{
			"an add without the flag replaces one with it",
			[]( State &r, const StateComponentPtr &a, const StateComponentPtr &b ) { r.add( a, true ); r.add( b, false ); },
			true, false
		},
		{
			"an add with the flag replaces one without it",
			[]( State &r, const StateComponentPtr &a, const StateComponentPtr &b ) { r.add( a, false ); r.add( b, true ); },
			true, true
		},
		{
			"merging does not carry the other state's flag over",
			[]( State &r, const StateComponentPtr &a, const StateComponentPtr &b ) {
				StatePtr other = new State( false );
				other->add( b, true );
				r.add( a, false );
				r.add( other );
			},
			true, false
		},
		{
			"merging clears the receiver's flag on a type the other state has",
			[]( State &r, const StateComponentPtr &a, const StateComponentPtr &b ) {
				StatePtr other = new State( false );
				other->add( b, false );
				r.add( a, true );
				r.add( other );
			},
			true, false
		},
		{
			"merging keeps the receiver's entry and flag on a type the other state lacks",
			[]( State &r, const StateComponentPtr &a, const StateComponentPtr &b ) {
				StatePtr other = new State( false );
				// Of a different type from the two competing components, and flagged, to show that
				// neither the entry nor its flag affects the receiver's own entry.
				other->add( new CameraVisibilityStateComponent( false ), true );
				r.add( a, true );
				r.add( other );
			},
			false, true
		},
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		const StateComponentPtr first = new TransparentShadingStateComponent( true );
		const StateComponentPtr second = new TransparentShadingStateComponent( false );
		State receiver( false );
		c.build( receiver, first, second );
		EXPECT_EQ( receiver.get( g_transparentShading ), c.holdsSecond ? second.get() : first.get() );
		// The probe is a third object, distinct from `first` and `second`, as overrides() needs.
		EXPECT_EQ( overrides( receiver, probe( g_transparentShading ) ), c.overridden );
	}
}

TEST( StateTest, GetAndRemoveOfAnAbsentTypeChangeNothing )
{
	State state( false );
	const StateComponentPtr c = new TransparentShadingStateComponent( true );
	state.add( c );
	state.remove( Color::staticTypeId() );
	EXPECT_EQ( state.get( Color::staticTypeId() ), nullptr );
	EXPECT_EQ( state.get( g_transparentShading ), c.get() );
	state.remove( g_transparentShading );
	// The cast sends this lookup through a const reference, whereas the ones above use the
	// non-const state.
	EXPECT_EQ( static_cast<const State &>( state ).get( g_transparentShading ), nullptr );
}

TEST( StateTest, NullComponentsAndStatesAreRefused )
{
	State state( false );
	EXPECT_THROW( state.add( StateComponentPtr() ), Vorcel::InvalidArgumentException );
	EXPECT_EQ( thrownText( [&] { state.add( StateComponentPtr(), true ); } ), "VorcelGL::State::add : null state component" );
	// The typed null pointer selects the overload that takes a state; a bare nullptr would not say
	// which add() is meant.
	EXPECT_THROW( state.add( ConstStatePtr() ), Vorcel::InvalidArgumentException );
	EXPECT_EQ( thrownText( [&] { state.add( ConstStatePtr() ); } ), "VorcelGL::State::add : null state" );
	EXPECT_FALSE( state.get( Vorcel::InvalidTypeId ) );
}

TEST( StateTest, ACopySharesComponentsAndDeepCopiesUserAttributes )
{
	State source( false );
	const StateComponentPtr c = new TransparentShadingStateComponent( true );
	// Flagged on purpose: a copy keeps the flag, whereas a merge drops it.
	source.add( c, true );
	source.userAttributes()->writable()["user:a"] = new Vorcel::IntData( 1 );

	State copy( source );
	EXPECT_EQ( copy.get( g_transparentShading ), c.get() );
	EXPECT_TRUE( overrides( copy, probe( g_transparentShading ) ) );

	ASSERT_NE( copy.userAttributes(), source.userAttributes() );
	const Vorcel::IntData *copied = copy.userAttributes()->member<Vorcel::IntData>( "user:a" );
	// Stops the test here on null, since the next line dereferences the pointer.
	ASSERT_TRUE( copied );
	EXPECT_EQ( copied->readable(), 1 );
	// Equal value but another object, so writing to the copy's data cannot reach the source.
	EXPECT_NE( copied, source.userAttributes()->member<Vorcel::IntData>( "user:a" ) );

	// The attribute maps are separate too, not just the values in them: a key added to the copy
	// stays out of the source.
	copy.userAttributes()->writable()["user:b"] = new Vorcel::IntData( 2 );
	EXPECT_FALSE( source.userAttributes()->member<Vorcel::IntData>( "user:b" ) );
}

TEST( StateTest, MergingSharesTheUserAttributesTheReceiverLacksAndKeepsItsOwn )
{
	State receiver( false );
	const Vorcel::DataPtr mine = new Vorcel::IntData( 1 );
	receiver.userAttributes()->writable()["user:both"] = mine;

	StatePtr other = new State( false );
	const Vorcel::DataPtr theirs = new Vorcel::IntData( 2 );
	const Vorcel::DataPtr onlyTheirs = new Vorcel::IntData( 3 );
	other->userAttributes()->writable()["user:both"] = theirs;
	other->userAttributes()->writable()["user:onlyOther"] = onlyTheirs;

	receiver.add( other );
	const Vorcel::CompoundDataMap &members = receiver.userAttributes()->readable();
	EXPECT_EQ( members.size(), 2u );
	// On a shared key the receiver's own value wins. This is the opposite of components, where the
	// merged state's entry replaces the receiver's.
	EXPECT_EQ( members.at( "user:both" ), mine );
	// The same object rather than a copy of it: a merge shares attribute values, while the copy
	// constructor duplicates them.
	EXPECT_EQ( members.at( "user:onlyOther" ), onlyTheirs );

	// A receiver without user attributes gets them from the merge.
	State bare( false );
	// userAttributes() has not been called on `bare`, so the merge itself has to provide the map.
	bare.add( other );
	EXPECT_EQ( bare.userAttributes()->readable().at( "user:both" ), theirs );
}

TEST( StateTest, UserAttributesAreMadeOnFirstRequestEvenThroughTheConstForm )
{
	const State state( false );
	const Vorcel::CompoundData *attributes = state.userAttributes();
	ASSERT_NE( attributes, nullptr );
	EXPECT_TRUE( attributes->readable().empty() );
	// The second request must return the object made by the first; a new one each time would lose
	// whatever had been written to it.
	EXPECT_EQ( state.userAttributes(), attributes );

	const State copy( state );
	// Even an empty set of attributes is not shared with a copy, since a later write to one would
	// show in the other.
	EXPECT_NE( copy.userAttributes(), attributes );
}

TEST( StateTest, AChangeToAStateNeverShowsInTheStatesItWasCopiedOrMergedFrom )
{
	// Copies and merges into an empty state may share what they hold until one side changes: every
	// change, on either side, must leave the other as it was.
	typedef std::function<StatePtr( const StatePtr &source )> Derivation;
	const std::vector<std::pair<const char *, Derivation>> derivations = {
		{ "copy", []( const StatePtr &source ) { return StatePtr( new State( *source ) ); } },
		{ "merge into an empty state", []( const StatePtr &source ) { StatePtr derived = new State( false ); derived->add( source ); return derived; } },
	};
	// A change, and what keeps it in effect while the other side is checked.
	typedef std::function<std::shared_ptr<void>( State &changed )> Change;
	// Declared before the components and changes that point to it, so that it is destroyed after
	// them.
	Log log;
	const StateComponentPtr red = makeRed();
	const StateComponentPtr extra = new TestComponent( g_testTypeId, "extra", &log );
	// Most changes are finished when the function returns and give back null. The scoped binding
	// would be undone at that point, so it returns an owner that keeps it open.
	const std::vector<std::pair<const char *, Change>> changes = {
		{ "add", [red]( State &changed ) { changed.add( red ); return nullptr; } },
		{ "add an override", []( State &changed ) { changed.add( new TransparentShadingStateComponent( false ), true ); return nullptr; } },
		{ "remove", []( State &changed ) { changed.remove( g_transparentShading ); return nullptr; } },
		{ "merge", [red]( State &changed ) { StatePtr other = new State( false ); other->add( red ); changed.add( other ); return nullptr; } },
		{ "user attributes", []( State &changed ) { changed.userAttributes()->writable()["user:a"] = new Vorcel::IntData( 1 ); return nullptr; } },
		{ "scoped binding", [extra]( State &changed ) {
			auto applied = std::make_shared<State>( false );
			applied->add( extra, true );
			auto binding = std::make_shared<State::ScopedBinding>( *applied, changed );
			// The pair's members are destroyed in reverse order, so the binding ends before the
			// applied state it refers to is released. The shared pointer remembers the pair's real
			// type, so holding it as void still destroys both.
			return std::shared_ptr<void>( new std::pair<std::shared_ptr<State>, std::shared_ptr<State::ScopedBinding>>( applied, binding ) );
		} },
	};

	for( const auto &derivation : derivations )
	{
		for( const auto &change : changes )
		{
			// Two derivations, six changes and two directions make 24 combinations, each with
			// freshly made states so that no change leaks into the next.
			for( bool changeSource : { false, true } )
			{
				SCOPED_TRACE( std::string( derivation.first ) + ", " + change.first + ( changeSource ? " of the source" : " of the derived state" ) );
				StatePtr source = new State( false );
				const StateComponentPtr transparent = new TransparentShadingStateComponent( true );
				source->add( transparent );
				StatePtr derived = derivation.second( source );

				State &changed = changeSource ? *source : *derived;
				State &unchanged = changeSource ? *derived : *source;
				// Declared after both states, so a scoped binding held here ends while the state
				// it must restore still exists.
				const std::shared_ptr<void> inEffect = change.second( changed );

				// The source held just this one unflagged component, so the checks below cover
				// each way a change could leak: a replaced or missing entry, an added type, a
				// flag, or a user attribute.
				EXPECT_EQ( unchanged.get( g_transparentShading ), transparent.get() );
				EXPECT_EQ( unchanged.get( Color::staticTypeId() ), nullptr );
				EXPECT_EQ( unchanged.get( Vorcel::TypeId( g_testTypeId ) ), nullptr );
				EXPECT_FALSE( overrides( unchanged, probe( g_transparentShading ) ) );
				EXPECT_TRUE( unchanged.userAttributes()->readable().empty() );
			}
		}
	}
}

TEST( StateTest, AScopedBindingOfAStateOverItsOwnCopyAppliesAndRestoresOnlyTheCopy )
{
	// The applied state and the current state start out holding the same entries.
	Log log;
	StatePtr applied = new State( false );
	const StateComponentPtr first = new TestComponent( g_testTypeId, "first", &log );
	applied->add( first, true );
	// The copy also takes over the override flag on `first`, which decides what the second binding
	// below does.
	State current( *applied );
	const StateComponentPtr second = new TestComponent( g_testTypeId + 1, "second", &log );
	{
		State inner( false );
		inner.add( second );
		const State::ScopedBinding binding( inner, current );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 1 ) ), second.get() );
		// If the two states still shared storage, the entry added to the copy would show up here.
		EXPECT_EQ( applied->get( Vorcel::TypeId( g_testTypeId + 1 ) ), nullptr );
	}
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 1 ) ), nullptr );
	{
		// `current` holds `first` with the flag, so the type is skipped even though the applied
		// component is the very same object. Nothing is bound on entry and nothing is restored at
		// the end.
		const State::ScopedBinding binding( *applied, current );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), first.get() );
	}
	// The first binding bound `second`; the second skipped `first`, which `current` overrides.
	EXPECT_EQ( log, Log( { "second" } ) );
	EXPECT_EQ( applied->get( Vorcel::TypeId( g_testTypeId ) ), first.get() );
	EXPECT_TRUE( overrides( *applied, new TestComponent( g_testTypeId, "probe", &log ) ) );
}

TEST( StateTest, TheDefaultStateIsMadeOnceWhenManyThreadsAskFirst )
{
	const size_t numThreads = 8;
	std::vector<const State *> results( numThreads, nullptr );
	// Holds the threads back until all have been started, so that their first requests overlap
	// instead of running one after another.
	std::atomic<bool> go( false );
	std::vector<std::thread> threads;
	for( size_t i = 0; i < numThreads; ++i )
	{
		// The index is captured by value because the loop goes on changing it. Each thread writes
		// only its own element of `results`, so the writes need no lock.
		threads.emplace_back( [&, i] {
			while( !go )
			{
			}
			results[i] = State::defaultState().get();
		} );
	}
	go = true;
	for( std::thread &t : threads )
	{
		// Joining comes before any result is read, so that every write is finished and visible to
		// this thread.
		t.join();
	}

	ASSERT_NE( results[0], nullptr );
	EXPECT_TRUE( results[0]->isComplete() );
	for( const State *s : results )
	{
		EXPECT_EQ( s, results[0] );
	}
	EXPECT_EQ( State::defaultState().get(), results[0] );
}

//////////////////////////////////////////////////////////////////////////
// Binding
//////////////////////////////////////////////////////////////////////////

TEST_F( StateGLTest, BindingBindsEveryComponentInAscendingTypeIdOrder )
{
	Log log;
	State state( false );
	// Added in the order c, a, b, so neither insertion order nor its reverse could give the
	// expected log. The flag on "a" has no effect on a plain bind.
	state.add( new TestComponent( g_testTypeId + 2, "c", &log ) );
	state.add( new TestComponent( g_testTypeId, "a", &log ), true );
	state.add( new TestComponent( g_testTypeId + 1, "b", &log ) );
	state.bind();
	EXPECT_EQ( log, Log( { "a", "b", "c" } ) );
}

TEST( StateTest, AScopedBindingAppliesAndRestoresInAscendingOrderSkippingOverriddenTypes )
{
	Log log;
	State current( false );
	for( int i = 0; i < 4; ++i )
	{
		// Only type 1 is flagged. Adding does not bind, so the log is still empty when the scoped
		// binding starts.
		current.add( new TestComponent( g_testTypeId + i, "old" + std::to_string( i ), &log ), i == 1 );
	}
	const std::map<Vorcel::TypeId, const StateComponent *> before = components( current, { g_testTypeId, g_testTypeId + 1, g_testTypeId + 2, g_testTypeId + 3 } );

	State applied( false );
	// Added from the highest type to the lowest, and without type 2. Of the four types, 0 and 3
	// are replaced, 1 is skipped because of its flag, and 2 is left alone because nothing is
	// applied to it.
	for( int i : { 3, 1, 0 } )
	{
		applied.add( new TestComponent( g_testTypeId + i, "new" + std::to_string( i ), &log ) );
	}

	{
		const State::ScopedBinding binding( applied, current );
		EXPECT_EQ( log, Log( { "new0", "new3" } ) );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), applied.get( Vorcel::TypeId( g_testTypeId ) ) );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 1 ) ), before.at( Vorcel::TypeId( g_testTypeId + 1 ) ) );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 2 ) ), before.at( Vorcel::TypeId( g_testTypeId + 2 ) ) );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 3 ) ), applied.get( Vorcel::TypeId( g_testTypeId + 3 ) ) );
		// Empties the log so that the check after the block sees only what the restore binds.
		log.clear();
	}

	// Restored in the order saved, not reversed, and every restored entry is without override.
	EXPECT_EQ( log, Log( { "old0", "old3" } ) );
	EXPECT_EQ( components( current, { g_testTypeId, g_testTypeId + 1, g_testTypeId + 2, g_testTypeId + 3 } ), before );
	for( int i = 0; i < 4; ++i )
	{
		// These probes have no log. The restored state must have its flag on type 1 and nowhere
		// else, just as it was set up.
		EXPECT_EQ( overrides( current, new TestComponent( g_testTypeId + i, "probe" ) ), i == 1 ) << i;
	}
}

TEST( StateTest, AScopedBindingPutsBackWhatItReplacedWhenTheCurrentStateChangedBeneathIt )
{
	Log log;
	State current( false );
	for( int i = 0; i < 4; ++i )
	{
		current.add( new TestComponent( g_testTypeId + i, "old" + std::to_string( i ), &log ) );
	}
	const StateComponent *old2 = current.get( Vorcel::TypeId( g_testTypeId + 2 ) );
	const StateComponent *old3 = current.get( Vorcel::TypeId( g_testTypeId + 3 ) );

	State applied( false );
	applied.add( new TestComponent( g_testTypeId + 2, "new2", &log ) );
	applied.add( new TestComponent( g_testTypeId + 3, "new3", &log ) );

	// Declared outside the block so that the copy outlives the binding and can be checked after
	// the restore.
	std::unique_ptr<State> copy;
	{
		// Replaces types 2 and 3, which leaves `current` with old0, old1, new2 and new3.
		const State::ScopedBinding binding( applied, current );
		// An entry before the replaced ones goes, and so does one of the replaced entries.
		current.remove( Vorcel::TypeId( g_testTypeId ) );
		// With type 0 gone the remaining entries may have moved, and with type 3 gone there is no
		// entry left to overwrite. The restore therefore has to find entries by type and add the
		// missing one again.
		current.remove( Vorcel::TypeId( g_testTypeId + 3 ) );
		copy.reset( new State( current ) );
		log.clear();
	}

	EXPECT_EQ( log, Log( { "old2", "old3" } ) );
	// The binding never replaced type 0, so its removal during the scope stands.
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), nullptr );
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 2 ) ), old2 );
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 3 ) ), old3 );
	for( int i : { 2, 3 } )
	{
		EXPECT_FALSE( overrides( current, new TestComponent( g_testTypeId + i, "probe" ) ) ) << i;
	}
	// A copy made during the scope keeps what it was made with.
	EXPECT_EQ( copy->get( Vorcel::TypeId( g_testTypeId + 2 ) ), applied.get( Vorcel::TypeId( g_testTypeId + 2 ) ) );
	// Type 3 had been removed when the copy was made, and restoring it in `current` must not bring
	// it back in the copy.
	EXPECT_EQ( copy->get( Vorcel::TypeId( g_testTypeId + 3 ) ), nullptr );
}

TEST( StateTest, AScopedBindingMadeWithoutBindDoesNothing )
{
	Log log;
	State current( false );
	const StateComponentPtr old = new TestComponent( g_testTypeId, "old", &log );
	current.add( old );
	State applied( false );
	applied.add( new TestComponent( g_testTypeId, "new", &log ) );
	applied.add( new TestComponent( g_testTypeId + 1, "absent", &log ) );
	{
		// The third argument turns the binding off. One applied type is present in `current` and
		// the other absent, so both replacing and adding are shown not to happen.
		const State::ScopedBinding binding( applied, current, false );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), old.get() );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId + 1 ) ), nullptr );
	}
	EXPECT_TRUE( log.empty() );
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), old.get() );
}

TEST( StateTest, AScopedBindingOverATypeTheCurrentStateLacksAddsItForTheScopeOnly )
{
	Log log;
	State current( true );
	const std::map<Vorcel::TypeId, const StateComponent *> before = components( current );

	State applied( false );
	const StateComponentPtr extra = new TestComponent( g_testTypeId, "extra", &log );
	// The flag goes along with the entry into `current` for the length of the scope, which is what
	// makes the inner binding below skip its component.
	applied.add( extra, true );
	applied.add( new CameraVisibilityStateComponent( false ) );
	{
		const State::ScopedBinding binding( applied, current );
		EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), extra.get() );
		EXPECT_TRUE( current.isComplete() );
		// Its override flag holds for inner bindings.
		State inner( false );
		inner.add( new TestComponent( g_testTypeId, "inner", &log ) );
		{
			const State::ScopedBinding innerBinding( inner, current );
			EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), extra.get() );
		}
	}
	// "inner" is missing because it was skipped. "extra" appears once, because at the end there is
	// no earlier component of that type to bind again; the entry is simply removed.
	EXPECT_EQ( log, Log( { "extra" } ) );
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), nullptr );
	EXPECT_EQ( components( current ), before );
	EXPECT_TRUE( current.isComplete() );
}

TEST_F( StateGLTest, EveryEntryOfACompleteStateCanBeReplacedAndComesBackWithItsGLState )
{
	State current( true );
	// Brings GL in line with the entries first; otherwise the snapshot would hold leftover values
	// that the restore has no reason to reproduce.
	current.bind();
	const GLValues glBefore = componentGLState();
	const std::map<Vorcel::TypeId, const StateComponent *> before = components( current );

	// Another default of every type, some with values that change GL.
	State applied( true );
	// These replace the defaults of their types in `applied`, since two sets of defaults would
	// give the same GL values.
	applied.add( new Color( Imath::Color4f( 0.5f, 0.25f, 0, 1 ) ) );
	applied.add( new DepthTestStateComponent( false ) );
	applied.add( new DoubleSidedStateComponent( false ) );
	applied.add( new BlendFuncStateComponent( BlendFactors( GL_ONE, GL_ONE ) ) );
	{
		const State::ScopedBinding binding( applied, current );
		// None of the entries of a complete state carries the override flag.
		for( const auto &entry : components( current ) )
		{
			EXPECT_EQ( entry.second, applied.get( entry.first ) ) << entry.first;
		}
		// Shows that the binding really changed GL; without this, the equality after the block
		// could hold with nothing restored.
		EXPECT_NE( componentGLState(), glBefore );
	}
	EXPECT_EQ( components( current ), before );
	EXPECT_EQ( componentGLState(), glBefore );
}

TEST_F( StateGLTest, ACurrentStateThatOverridesTheDepthTestKeepsItThroughScopedBindings )
{
	// As a picking pass sets up its base state.
	State current( true );
	const StateComponentPtr off = new DepthTestStateComponent( false );
	current.add( off, true );
	current.bind();

	State applied( false );
	applied.add( new DepthTestStateComponent( true ) );
	applied.add( new Color( Imath::Color4f( 1, 0, 0, 1 ) ) );
	{
		const State::ScopedBinding binding( applied, current );
		EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );
		EXPECT_EQ( current.get( DepthTestStateComponent::staticTypeId() ), off.get() );
		// Skipping works type by type: the overridden depth test stays while the colour from the
		// same applied state goes through.
		EXPECT_EQ( current.get( Color::staticTypeId() ), applied.get( Color::staticTypeId() ) );
	}
	EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );
	EXPECT_EQ( current.get( DepthTestStateComponent::staticTypeId() ), off.get() );
	EXPECT_TRUE( overrides( current, new DepthTestStateComponent( true ) ) );
}

TEST_F( StateGLTest, AnOverrideAppliedByAnOuterBindingHoldsForTheWholeSubtree )
{
	State current( true );
	current.bind();
	const StateComponent *defaultDepthTest = current.get( DepthTestStateComponent::staticTypeId() );

	State outer( false );
	const StateComponentPtr off = new DepthTestStateComponent( false );
	outer.add( off, true );
	State inner( false );
	inner.add( new DepthTestStateComponent( true ) );
	{
		const State::ScopedBinding outerBinding( outer, current );
		{
			const State::ScopedBinding innerBinding( inner, current );
			EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );
			EXPECT_EQ( current.get( DepthTestStateComponent::staticTypeId() ), off.get() );
		}
		// The end of the inner binding must not touch the depth test either, since it replaced
		// nothing of that type.
		EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );
	}
	EXPECT_TRUE( glIsEnabled( GL_DEPTH_TEST ) );
	EXPECT_EQ( current.get( DepthTestStateComponent::staticTypeId() ), defaultDepthTest );
	// The flag leaves with the outer entry; the default that comes back can be replaced again.
	EXPECT_FALSE( overrides( current, new DepthTestStateComponent( false ) ) );
}

TEST_F( StateGLTest, BindBaseStateEnablesBlendingAndCullsBackFaces )
{
	// GL starts out with blending off and front faces culled, the opposite of what is checked, so
	// the checks cannot pass on values that were already there.
	glDisable( GL_BLEND );
	glDisable( GL_CULL_FACE );
	glCullFace( GL_FRONT );
	State::bindBaseState();
	EXPECT_TRUE( glIsEnabled( GL_BLEND ) );
	GLint mode = 0;
	glGetIntegerv( GL_CULL_FACE_MODE, &mode );
	EXPECT_EQ( mode, GL_BACK );
	// Whether faces are culled at all is the double-sided component's business.
	EXPECT_FALSE( glIsEnabled( GL_CULL_FACE ) );
}

//////////////////////////////////////////////////////////////////////////
// Failures part-way through a binding
//////////////////////////////////////////////////////////////////////////

TEST_F( StateGLTest, ABindThatThrowsPartWayStopsThereWithTheComponentsBeforeItBound )
{
	// A plain bind knows no previous state, so it undoes nothing; a scoped binding does.
	Log log;
	State state( false );
	state.add( new Color( Imath::Color4f( 1, 0, 0, 1 ) ) );
	state.add( new DepthTestStateComponent( false ) );
	state.add( new TestComponent( g_testTypeId, "before", &log ) );
	// The last argument makes bind() throw. Its type lies between "before" and "after", so one
	// logged component comes ahead of the failure and one behind it.
	state.add( new TestComponent( g_testTypeId + 1, "failing", &log, true ) );
	state.add( new TestComponent( g_testTypeId + 2, "after", &log ) );

	// Starts from values that differ from those in the state, so the checks below prove that the
	// colour and depth test were bound before the failure.
	glColor4f( 1, 1, 1, 1 );
	glEnable( GL_DEPTH_TEST );
	EXPECT_EQ( thrownText( [&] { state.bind(); } ), "TestComponent failing cannot be bound" );
	EXPECT_EQ( log, Log( { "before", "failing" } ) );

	GLfloat color[4] = { 0, 0, 0, 0 };
	glGetFloatv( GL_CURRENT_COLOR, color );
	EXPECT_EQ( std::vector<GLfloat>( color, color + 4 ), std::vector<GLfloat>( { 1, 0, 0, 1 } ) );
	EXPECT_FALSE( glIsEnabled( GL_DEPTH_TEST ) );
	EXPECT_EQ( glGetError(), GLenum( GL_NO_ERROR ) );
}

TEST_F( StateGLTest, AScopedBindingThatThrowsPartWayRestoresWhatItApplied )
{
	const int failingType = g_testTypeId;
	// One below the failing type, so it is bound just before the failure and has to be taken out
	// again.
	const int addedType = g_testTypeId - 1;

	struct Case
	{
		const char *name;
		bool currentHoldsTheFailingType;
		Log expectedLog;
	};
	const Case cases[] = {
		// The component that failed is bound again, in case it changed something before throwing.
		{ "the current state holds the failing type", true, { "added", "failing", "old" } },
		{ "the current state lacks the failing type", false, { "added", "failing" } },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		Log log;
		State current( true );
		if( c.currentHoldsTheFailingType )
		{
			current.add( new TestComponent( failingType, "old", &log ) );
		}
		current.bind();
		// The bind above writes "old" to the log in the first case, which would otherwise come
		// ahead of the expected names.
		log.clear();
		const GLValues glBefore = componentGLState();
		const std::map<Vorcel::TypeId, const StateComponent *> before = components( current, { failingType, addedType } );

		State applied( false );
		applied.add( new Color( Imath::Color4f( 1, 0, 0, 1 ) ) );
		applied.add( new DepthTestStateComponent( false ), true );
		applied.add( new DoubleSidedStateComponent( false ) );
		applied.add( new BlendFuncStateComponent( BlendFactors( GL_ONE, GL_ONE ) ) );
		applied.add( new TestComponent( addedType, "added", &log ) );
		applied.add( new TestComponent( failingType, "failing", &log, true ) );

		// The constructor throws, so the binding never exists as an object and its destructor does
		// not run. Whatever has been applied must be undone before the exception leaves the
		// constructor.
		EXPECT_EQ( thrownText( [&] { const State::ScopedBinding binding( applied, current ); } ), "TestComponent failing cannot be bound" );
		// "added" is bound, then "failing" logs its name and throws. Undoing removes "added"
		// without binding anything, as `current` had no such entry, and binds "old" again only in
		// the case where `current` held it.
		EXPECT_EQ( log, c.expectedLog );
		EXPECT_EQ( components( current, { failingType, addedType } ), before );
		EXPECT_EQ( componentGLState(), glBefore );
		// The entry that the failed binding had overridden is back without the flag.
		EXPECT_FALSE( overrides( current, new DepthTestStateComponent( false ) ) );
	}
}

TEST( StateTest, AComponentThatFailsToBindAgainAtTheEndIsReportedAndStillPutBack )
{
	// The end of a scoped binding runs in a destructor, so it cannot throw.
	const CapturedMessages captured;

	State current( false );
	// Fails on bind, but being added does not bind it, so the failure first comes when the scope
	// ends.
	const StateComponentPtr old = new TestComponent( g_testTypeId, "old", nullptr, true );
	current.add( old );
	State applied( false );
	applied.add( new TestComponent( g_testTypeId, "new" ) );
	{
		const State::ScopedBinding binding( applied, current );
		EXPECT_NE( current.get( Vorcel::TypeId( g_testTypeId ) ), old.get() );
	}
	// The entry is restored even though binding it failed, so `current` is left with the same
	// contents as before the scope.
	EXPECT_EQ( current.get( Vorcel::TypeId( g_testTypeId ) ), old.get() );

	expectMessages(
		captured.messages(),
		{ { Vorcel::Msg::Error, "VorcelGL::State::ScopedBinding", "Failed to bind \"VorcelGL::StateComponent\" while restoring the previous state : TestComponent old cannot be bound" } }
	);
}
