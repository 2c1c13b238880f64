#ifndef VORCEL_MESSAGEHANDLER_H
#define VORCEL_MESSAGEHANDLER_H

#include "Vorcel/Export.h"
#include "Vorcel/RefCounted.h"

#include "boost/format.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Vorcel
{

namespace Msg
{

enum Level
{
	Error = 0,
	Warning = 1,
	Info = 2,
	Debug = 3,
	Invalid = 4
};

/// "ERROR", "WARNING", "INFO", "DEBUG", "INVALID".
VORCEL_API const char *levelAsString( Level level );

} // namespace Msg

/// Sends a message to the current handler. Never throws: a handler's exception is swallowed.
VORCEL_API void msg( Msg::Level level, const std::string &context, const std::string &message );
VORCEL_API void msg( Msg::Level level, const std::string &context, const boost::format &message );

class MessageHandler;
VORCEL_DECLAREPTR( MessageHandler )

/// Receives messages. Handlers may be called from any thread at once.
class VORCEL_API MessageHandler : public RefCounted
{

	public :

		MessageHandler();
		~MessageHandler() override;

		virtual void handle( Msg::Level level, const std::string &context, const std::string &message ) = 0;

		/// The handler that `msg` uses now: the innermost Scope's, else the default one.
		static MessageHandlerPtr currentHandler();
		/// Writes "LEVEL : context : message" lines to standard error.
		static MessageHandlerPtr defaultHandler();

		/// Installs a handler process-wide for its lifetime. Scopes nest; each one
		/// removes exactly its own handler, even when scopes end out of order.
		class Scope : boost::noncopyable
		{
			public :
				explicit Scope( MessageHandlerPtr handler );
				~Scope();
			private :
				MessageHandlerPtr m_handler;
		};

};

/// Keeps every message it is given, for tests to inspect. Thread-safe.
class VORCEL_API CapturingMessageHandler : public MessageHandler
{

	public :

		struct Message
		{
			Msg::Level level;
			std::string context;
			std::string message;
		};

		CapturingMessageHandler();
		~CapturingMessageHandler() override;

		void handle( Msg::Level level, const std::string &context, const std::string &message ) override;

		std::vector<Message> messages() const;
		void clear();

	private :

		mutable std::mutex m_mutex;
		std::vector<Message> m_messages;

};

VORCEL_DECLAREPTR( CapturingMessageHandler )

} // namespace Vorcel

#endif // VORCEL_MESSAGEHANDLER_H
