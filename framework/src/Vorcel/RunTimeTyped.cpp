/*
 * Keeps one table of types for the whole process and answers questions about names and inheritance
 * from it. registerType() adds a type with the id of its base; the queries look up single entries
 * or, in inheritsFrom(), follow base ids upwards. Registration locks the table exclusively while
 * queries share the lock, so both may run on different threads.
 */
#include "Vorcel/RunTimeTyped.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

using namespace Vorcel;

namespace
{

// Two views of the same registrations: registerType() fills both maps under one lock, so a name
// found in ids leads to an entry in types.
struct Registry
{
	struct Entry
	{
		std::string name;
		TypeId base;
	};

	std::shared_mutex mutex;
	std::unordered_map<int, Entry> types;
	std::unordered_map<std::string, TypeId> ids;
};

// Registrations run from the static initialisers of every library, in no
// particular order, so the registry is made on first use and never destroyed:
// static destructors elsewhere may still ask about types.
Registry &registry()
{
	static Registry *r = new Registry;
	return *r;
}

const RunTimeTyped::TypeDescription<RunTimeTyped> g_runTimeTypedDescription;

} // namespace

RunTimeTyped::RunTimeTyped()
{
}

RunTimeTyped::~RunTimeTyped()
{
}

TypeId RunTimeTyped::typeId() const
{
	return staticTypeId();
}

const char *RunTimeTyped::typeName() const
{
	return staticTypeName();
}

bool RunTimeTyped::isInstanceOf( TypeId typeId ) const
{
	return typeId == staticTypeId();
}

bool RunTimeTyped::isInstanceOf( const char *typeName ) const
{
	return typeName && !std::strcmp( typeName, staticTypeName() );
}

TypeId RunTimeTyped::staticTypeId()
{
	return RunTimeTypedTypeId;
}

const char *RunTimeTyped::staticTypeName()
{
	return "RunTimeTyped";
}

TypeId RunTimeTyped::baseTypeId()
{
	// The root has no base, and this value is what ends the upward walk in inheritsFrom().
	return InvalidTypeId;
}

const char *RunTimeTyped::baseTypeName()
{
	return "";
}

void RunTimeTyped::registerType( TypeId typeId, const char *typeName, TypeId baseTypeId )
{
	const std::string name = typeName ? typeName : "";
	Registry &r = registry();
	std::unique_lock<std::shared_mutex> lock( r.mutex );

	auto it = r.types.find( typeId );
	if( it != r.types.end() )
	{
		// Repeating an identical registration does nothing; another name or base for the same id
		// throws.
		if( it->second.name == name && it->second.base == baseTypeId )
		{
			return;
		}
		throw Exception( boost::str(
			boost::format( "Type %d is already registered as \"%s\" with base %d; cannot register it as \"%s\" with base %d." )
				% typeId % it->second.name % it->second.base % name % baseTypeId
		) );
	}

	// Names must be unique as well, since ids maps each to one type. Both checks come before the
	// insertions, so a refused registration leaves the maps as they were.
	auto nameIt = r.ids.find( name );
	if( nameIt != r.ids.end() )
	{
		throw Exception( boost::str(
			boost::format( "Type name \"%s\" is already registered for type %d; cannot register it for type %d." )
				% name % nameIt->second % typeId
		) );
	}

	// The base need not be registered yet: only its id is stored, and it is looked up when a query
	// walks the chain.
	r.types.emplace( typeId, Registry::Entry{ name, baseTypeId } );
	r.ids.emplace( name, typeId );
}

TypeId RunTimeTyped::baseTypeId( TypeId typeId )
{
	Registry &r = registry();
	std::shared_lock<std::shared_mutex> lock( r.mutex );
	auto it = r.types.find( typeId );
	return it != r.types.end() ? it->second.base : InvalidTypeId;
}

bool RunTimeTyped::inheritsFrom( TypeId type, TypeId baseType )
{
	// A root entry stores InvalidTypeId as its base, so without this test it would seem to inherit
	// from it.
	if( baseType == InvalidTypeId )
	{
		return false;
	}

	Registry &r = registry();
	std::shared_lock<std::shared_mutex> lock( r.mutex );
	// Bounded by the number of types, so that a cycle made by bad registrations cannot hang us.
	size_t steps = r.types.size();
	// The first comparison is with the base of type, so in an ordinary chain a type does not
	// inherit from itself. With C based on B and B on A, asking whether C inherits from A compares
	// B, then A, and returns true.
	auto it = r.types.find( type );
	while( it != r.types.end() && steps-- )
	{
		const TypeId base = it->second.base;
		if( base == baseType )
		{
			return true;
		}
		if( base == InvalidTypeId )
		{
			return false;
		}
		it = r.types.find( base );
	}
	return false;
}

bool RunTimeTyped::inheritsFrom( const char *typeName, const char *baseTypeName )
{
	const TypeId type = typeIdFromTypeName( typeName );
	const TypeId base = typeIdFromTypeName( baseTypeName );
	// Each lookup releases its lock before the walk takes it again. An unknown base name becomes
	// InvalidTypeId, which the other overload answers with false.
	return type != InvalidTypeId && inheritsFrom( type, base );
}

TypeId RunTimeTyped::typeIdFromTypeName( const char *typeName )
{
	if( !typeName )
	{
		return InvalidTypeId;
	}
	Registry &r = registry();
	std::shared_lock<std::shared_mutex> lock( r.mutex );
	auto it = r.ids.find( typeName );
	return it != r.ids.end() ? it->second : InvalidTypeId;
}

const char *RunTimeTyped::typeNameFromTypeId( TypeId typeId )
{
	Registry &r = registry();
	std::shared_lock<std::shared_mutex> lock( r.mutex );
	auto it = r.types.find( typeId );
	// Entries are never removed and unordered_map nodes do not move, so the text outlives the lock.
	return it != r.types.end() ? it->second.name.c_str() : "";
}
