#include "Vorcel/MessageHandler.h"

#include <algorithm>
#include <cstdio>

using namespace Vorcel;

namespace
{

class StandardErrorHandler : public MessageHandler
{
	public :

		void handle( Msg::Level level, const std::string &context, const std::string &message ) override
		{
			// One fprintf per message so that lines from different threads do not interleave.
			std::fprintf( stderr, "%s : %s : %s\n", Msg::levelAsString( level ), context.c_str(), message.c_str() );
		}
};

struct HandlerStack
{
	std::mutex mutex;
	std::vector<MessageHandlerPtr> handlers;
};

// Made on first use and never destroyed: messages may be sent from static
// initialisers and destructors of any library.
HandlerStack &handlerStack()
{
	static HandlerStack *s = new HandlerStack;
	return *s;
}

} // namespace

const char *Msg::levelAsString( Level level )
{
	switch( level )
	{
		case Error : return "ERROR";
		case Warning : return "WARNING";
		case Info : return "INFO";
		case Debug : return "DEBUG";
		default : return "INVALID";
	}
}

void Vorcel::msg( Msg::Level level, const std::string &context, const std::string &message )
{
	try
	{
		MessageHandler::currentHandler()->handle( level, context, message );
	}
	catch( ... )
	{
		// Reporting must never become a failure of its own.
	}
}

void Vorcel::msg( Msg::Level level, const std::string &context, const boost::format &message )
{
	std::string text;
	try
	{
		text = message.str();
	}
	catch( ... )
	{
		return;
	}
	msg( level, context, text );
}

MessageHandler::MessageHandler()
{
}

MessageHandler::~MessageHandler()
{
}

MessageHandlerPtr MessageHandler::currentHandler()
{
	HandlerStack &s = handlerStack();
	std::lock_guard<std::mutex> lock( s.mutex );
	return s.handlers.empty() ? defaultHandler() : s.handlers.back();
}

MessageHandlerPtr MessageHandler::defaultHandler()
{
	static MessageHandler *h = []{
		MessageHandler *result = new StandardErrorHandler;
		// Held for the life of the process.
		result->addRef();
		return result;
	}();
	return h;
}

MessageHandler::Scope::Scope( MessageHandlerPtr handler )
	:	m_handler( handler )
{
	if( !m_handler )
	{
		return;
	}
	HandlerStack &s = handlerStack();
	std::lock_guard<std::mutex> lock( s.mutex );
	s.handlers.push_back( m_handler );
}

MessageHandler::Scope::~Scope()
{
	if( !m_handler )
	{
		return;
	}
	HandlerStack &s = handlerStack();
	std::lock_guard<std::mutex> lock( s.mutex );
	// The last entry that is ours: with out-of-order ends (scopes on different
	// threads) removing the top would take another scope's handler away.
	auto it = std::find( s.handlers.rbegin(), s.handlers.rend(), m_handler );
	if( it != s.handlers.rend() )
	{
		s.handlers.erase( std::next( it ).base() );
	}
}

CapturingMessageHandler::CapturingMessageHandler()
{
}

CapturingMessageHandler::~CapturingMessageHandler()
{
}

void CapturingMessageHandler::handle( Msg::Level level, const std::string &context, const std::string &message )
{
	std::lock_guard<std::mutex> lock( m_mutex );
	m_messages.push_back( Message{ level, context, message } );
}

std::vector<CapturingMessageHandler::Message> CapturingMessageHandler::messages() const
{
	std::lock_guard<std::mutex> lock( m_mutex );
	return m_messages;
}

void CapturingMessageHandler::clear()
{
	std::lock_guard<std::mutex> lock( m_mutex );
	m_messages.clear();
}
