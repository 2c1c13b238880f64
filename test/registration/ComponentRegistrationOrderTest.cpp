#include "VorcelGL/State.h"

#include "Vorcel/RunTimeTyped.h"

#include "gtest/gtest.h"

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <vector>

// Every type registration of the process passes through here on its way to the framework's
// registry, so the order in which the libraries' load-time initialisers register is seen as it
// happens. It must live in the executable: the libraries' initialisers run before any of the
// test's own code, and their calls bind to the executable's definition first.
namespace
{

std::vector<Vorcel::TypeId> &registrations()
{
	static std::vector<Vorcel::TypeId> g_registrations;
	return g_registrations;
}

} // namespace

void Vorcel::RunTimeTyped::registerType( Vorcel::TypeId typeId, const char *typeName, Vorcel::TypeId baseTypeId )
{
	typedef void (*RegisterFn)( Vorcel::TypeId, const char *, Vorcel::TypeId );
	static RegisterFn g_next = reinterpret_cast<RegisterFn>( dlsym( RTLD_NEXT, "_ZN6Vorcel12RunTimeTyped12registerTypeENS_6TypeIdEPKcS1_" ) );
	registrations().push_back( typeId );
	if( !g_next )
	{
		abort();
	}
	g_next( typeId, typeName, baseTypeId );
}

namespace
{

// The state components as the library's classes define them, each group in its order of
// registration, and the primitive class that registers after a group's components.
struct ComponentGroup
{
	const char *definedWith;
	std::vector<int> components;
	int registeredAfter;
	// The name component's class registers its type itself before its description does it again.
	size_t typeRegistrations;
};

const std::vector<ComponentGroup> &componentGroups()
{
	static const std::vector<ComponentGroup> g_groups = {
		{ "the typed component template", {
			105024, 105031, 105030, 105032, 105074, 105075, 105047, 105048, 105057, 105056, 105058, 105071,
			105073, 105033, 105035, 105036, 105037, 105038, 105067, 105068, 105070, 105072, 105076 }, 0, 1 },
		{ "the primitive base", { 105002, 105003, 105020, 105004, 105005, 105021, 105022, 105023, 105080, 105034 }, 105011, 1 },
		{ "the points primitive", { 105042, 105043 }, 105012, 1 },
		{ "the curves primitive", { 105052, 105051, 105050 }, 105049, 1 },
		{ "the text primitive", { 105063 }, 105055, 1 },
		{ "the name component", { 105044 }, 0, 2 },
		{ "the shader component", { 105025 }, 0, 1 },
	};
	return g_groups;
}

// The places in the order of registration at which each type was registered.
std::map<int, std::vector<size_t>> positions()
{
	std::map<int, std::vector<size_t>> result;
	const std::vector<Vorcel::TypeId> &r = registrations();
	for( size_t i = 0; i < r.size(); ++i )
	{
		result[int( r[i] )].push_back( i );
	}
	return result;
}

TEST( ComponentRegistrationOrderTest, EveryComponentRegistersInItsClasssOrderBeforeItsPrimitiveAndEntersOneCreator )
{
	const std::map<int, std::vector<size_t>> where = positions();
	size_t total = 0;
	for( const ComponentGroup &group : componentGroups() )
	{
		SCOPED_TRACE( group.definedWith );
		std::vector<size_t> order;
		for( int id : group.components )
		{
			auto it = where.find( id );
			ASSERT_TRUE( it != where.end() ) << id << " never registered";
			EXPECT_EQ( it->second.size(), group.typeRegistrations ) << id;
			order.push_back( it->second.back() );
		}
		EXPECT_TRUE( std::is_sorted( order.begin(), order.end() ) ) << "out of order";
		if( group.registeredAfter )
		{
			auto it = where.find( group.registeredAfter );
			ASSERT_TRUE( it != where.end() ) << group.registeredAfter << " never registered";
			EXPECT_EQ( it->second.size(), 1u );
			EXPECT_GT( it->second.front(), order.back() ) << group.registeredAfter << " registered before its components";
		}
		total += group.components.size();
	}
	EXPECT_EQ( total, 41u );

	// Each one entered a creator too, and nothing else did.
	std::vector<int> expected;
	for( const ComponentGroup &group : componentGroups() )
	{
		expected.insert( expected.end(), group.components.begin(), group.components.end() );
	}
	std::sort( expected.begin(), expected.end() );
	std::vector<int> registered;
	for( const auto &creator : VorcelGL::State::creators() )
	{
		registered.push_back( int( creator.first ) );
	}
	EXPECT_EQ( registered, expected );
}

} // namespace
