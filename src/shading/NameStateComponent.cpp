#include "VorcelGL/NameStateComponent.h"

#include "VorcelGL/Selector.h"

#include "Vorcel/Exception.h"
#include "Vorcel/InternedString.h"

#include "boost/format.hpp"
#include "boost/multi_index/member.hpp"
#include "boost/multi_index/ordered_index.hpp"
#include "boost/multi_index/tag.hpp"
#include "boost/multi_index_container.hpp"

#include "tbb/spin_rw_mutex.h"

using namespace VorcelGL;

struct NameStateComponent::Entry
{
	Vorcel::InternedString name;
	GLuint glName;
};

namespace
{

struct ByName
{
};

struct ByGLName
{
};

} // namespace

struct NameStateComponent::NameMap : public boost::multi_index_container<
	Entry,
	boost::multi_index::indexed_by<
		boost::multi_index::ordered_unique<
			boost::multi_index::tag<ByName>,
			boost::multi_index::member<Entry, Vorcel::InternedString, &Entry::name>
		>,
		boost::multi_index::ordered_unique<
			boost::multi_index::tag<ByGLName>,
			boost::multi_index::member<Entry, GLuint, &Entry::glName>
		>
	>
>
{
};

struct NameStateComponent::NameMapMutex : public tbb::spin_rw_mutex
{
};

// In this order at load: the type, then the table and its lock, then the registration of the
// component with its creator, which enters the type again.
VORCEL_DEFINE_RUNTIMETYPED( NameStateComponent )

NameStateComponent::NameMap NameStateComponent::g_nameMap;
NameStateComponent::NameMapMutex NameStateComponent::g_nameMapMutex;

const StateComponent::Description<NameStateComponent> NameStateComponent::g_description;

namespace VorcelGL
{

template<>
StateComponentPtr StateComponent::Description<NameStateComponent>::creator()
{
	return new NameStateComponent( "unnamed" );
}

} // namespace VorcelGL

NameStateComponent::NameStateComponent( const std::string &name )
	:	m_entry( &iteratorFromName( name, true ) )
{
}

NameStateComponent::~NameStateComponent()
{
}

const std::string &NameStateComponent::name() const
{
	return m_entry->name.string();
}

GLuint NameStateComponent::glName() const
{
	return m_entry->glName;
}

void NameStateComponent::bind() const
{
	if( Selector *selector = Selector::currentSelector() )
	{
		selector->loadName( m_entry->glName );
	}
}

const std::string &NameStateComponent::nameFromGLName( GLuint glName )
{
	tbb::spin_rw_mutex::scoped_lock lock( g_nameMapMutex, /* write = */ false );
	const auto &byGLName = g_nameMap.get<ByGLName>();
	const auto it = byGLName.find( glName );
	if( it == byGLName.end() )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "NameStateComponent::nameFromGLName : Invalid glName (%1%)" ) % glName )
		);
	}
	return it->name.string();
}

GLuint NameStateComponent::glNameFromName( const std::string &name, bool createIfMissing )
{
	return iteratorFromName( name, createIfMissing ).glName;
}

const NameStateComponent::Entry &NameStateComponent::iteratorFromName( const std::string &name, bool createIfMissing )
{
	const Vorcel::InternedString internedName( name );

	// Every exit, thrown or not, releases the lock in the mode it is held in.
	tbb::spin_rw_mutex::scoped_lock lock( g_nameMapMutex, /* write = */ false );
	const auto &byName = g_nameMap.get<ByName>();
	const auto it = byName.find( internedName );
	if( it != byName.end() )
	{
		return *it;
	}

	if( !createIfMissing )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "NameStateComponent::iteratorFromName : Invalid name (%1%)" ) % name )
		);
	}

	// The upgrade may let another writer in first, which may enter this very name. The size is
	// read under the writer lock, and the name index refuses a second entry and hands back the
	// first, so each name gets one GL name and the GL names stay 1 to the number of entries.
	lock.upgrade_to_writer();
	return *g_nameMap.insert( Entry{ internedName, GLuint( g_nameMap.size() + 1 ) } ).first;
}
