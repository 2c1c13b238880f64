#ifndef VORCELGL_TEST_CAPTUREDMESSAGES_H
#define VORCELGL_TEST_CAPTUREDMESSAGES_H

#include "Vorcel/MessageHandler.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// Captures every message for its lifetime. Free of GL, so that the framework's tests can use it too.
struct CapturedMessages
{
	CapturedMessages()
		:	handler( new Vorcel::CapturingMessageHandler ), scope( handler )
	{
	}

	std::vector<Vorcel::CapturingMessageHandler::Message> messages() const
	{
		return handler->messages();
	}

	Vorcel::CapturingMessageHandlerPtr handler;
	Vorcel::MessageHandler::Scope scope;
};

/// A message as a test expects it, its text exact.
struct ExpectedMessage
{
	Vorcel::Msg::Level level;
	std::string context;
	std::string message;
};

/// Exactly the expected messages in their order, each by level, context and whole text.
inline void expectMessages( const std::vector<Vorcel::CapturingMessageHandler::Message> &messages, const std::vector<ExpectedMessage> &expected )
{
	EXPECT_EQ( messages.size(), expected.size() );
	for( size_t i = 0; i < std::min( messages.size(), expected.size() ); ++i )
	{
		EXPECT_EQ( messages[i].level, expected[i].level ) << "message " << i;
		EXPECT_EQ( messages[i].context, expected[i].context ) << "message " << i;
		EXPECT_EQ( messages[i].message, expected[i].message ) << "message " << i;
	}
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_CAPTUREDMESSAGES_H
