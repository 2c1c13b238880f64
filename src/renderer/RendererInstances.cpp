#include "VorcelGL/Renderer.h"

#include "RendererMemberData.h"
#include "RendererImplementation.h"

#include "VorcelGL/Group.h"

#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

using namespace VorcelGL;

void Renderer::instanceBegin( const std::string &name, const Vorcel::CompoundDataMap &parameters )
{
	MemberData *data = m_data.get();
	if( data->inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instanceBegin", "Unsupported instanceBegin call after worldBegin." );
		return;
	}
	if( data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instanceBegin", "Instance already being defined!" );
		return;
	}

	GroupPtr &entry = data->instances[name];
	if( entry )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instance", boost::format( "Overwriting instance named \"%s\"." ) % name );
	}
	// A fresh group: placements of the old one keep what they showed, later ones show the new.
	entry = new Group;
	data->currentInstance = entry.get();
}

void Renderer::instanceEnd()
{
	MemberData *data = m_data.get();
	if( data->inWorld )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instanceEnd", "Unsupported instanceEnd call after worldBegin." );
		return;
	}
	if( !data->currentInstance )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instanceEnd", "instanceEnd called when no instances are being defined!" );
		return;
	}
	data->currentInstance = nullptr;
}

void Renderer::instance( const std::string &name )
{
	MemberData *data = m_data.get();
	const auto it = data->instances.find( name );
	if( it == data->instances.end() )
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instance", boost::format( "No instance named \"%s\" was found." ) % name );
		return;
	}

	if( data->currentInstance )
	{
		// A group inside itself would make drawing, bounds and the removal walk recurse forever.
		// Only the group being recorded can be reached this way: every other recorded group was
		// closed before this one began.
		if( it->second.get() == data->currentInstance )
		{
			Vorcel::msg(
				Vorcel::Msg::Warning, "Renderer::instance",
				boost::format( "Instance \"%s\" can not be placed inside its own definition." ) % name
			);
			return;
		}
		GroupPtr wrapper = new Group;
		wrapper->setTransform( data->transformStack.back() );
		wrapper->addChild( it->second );
		data->currentInstance->addChild( wrapper );
	}
	else if( data->inWorld )
	{
		data->implementation->addInstance( it->second );
	}
	else
	{
		Vorcel::msg( Vorcel::Msg::Warning, "Renderer::instance", "Unsupported call to instance outside world and instance block!" );
	}
}
