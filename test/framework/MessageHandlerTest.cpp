/*
 * Sends messages through msg() and checks what the handler in force receives, including when that
 * handler or the message's own formatting throws. A test installs a handler by holding a
 * MessageHandler::Scope in a local, so the handler stays in force until that scope is destroyed,
 * and then reads the captured messages back from it. The last test installs nothing and therefore
 * reads standard error, which works because the earlier tests' scopes ended with them.
 */
#include "Vorcel/MessageHandler.h"

#include "gtest/gtest.h"

#include <stdexcept>
#include <thread>
#include <vector>

using namespace Vorcel;

namespace
{

// Gives msg() an exception to contain, raised from inside the handler call itself.
class ThrowingHandler : public MessageHandler
{
	public :
		void handle( Msg::Level, const std::string &, const std::string & ) override
		{
			throw std::runtime_error( "handler failed" );
		}
};

std::vector<std::string> texts( const CapturingMessageHandler &handler )
{
	std::vector<std::string> result;
	for( const auto &m : handler.messages() )
	{
		result.push_back( m.message );
	}
	return result;
}

} // namespace

TEST( MessageHandlerTest, CapturesLevelContextAndExactText )
{
	CapturingMessageHandlerPtr handler = new CapturingMessageHandler;
	MessageHandler::Scope scope( handler );

	msg( Msg::Warning, "VorcelGL::Shader", "Unknown uniform \"Kd\"" );
	msg( Msg::Error, "Renderer::setAttribute", boost::format( "Expected %s, got %d." ) % "V3f" % 2 );

	const auto messages = handler->messages();
	ASSERT_EQ( messages.size(), 2u );
	EXPECT_EQ( messages[0].level, Msg::Warning );
	EXPECT_EQ( messages[0].context, "VorcelGL::Shader" );
	EXPECT_EQ( messages[0].message, "Unknown uniform \"Kd\"" );
	EXPECT_EQ( messages[1].level, Msg::Error );
	EXPECT_EQ( messages[1].context, "Renderer::setAttribute" );
	EXPECT_EQ( messages[1].message, "Expected V3f, got 2." );

	handler->clear();
	EXPECT_TRUE( handler->messages().empty() );
}

TEST( MessageHandlerTest, ScopesNestAndEachRemovesOnlyItsOwnHandler )
{
	CapturingMessageHandlerPtr outer = new CapturingMessageHandler;
	CapturingMessageHandlerPtr inner = new CapturingMessageHandler;
	CapturingMessageHandlerPtr other = new CapturingMessageHandler;

	MessageHandler::Scope outerScope( outer );
	msg( Msg::Info, "test", "one" );
	{
		// While this scope lives, the newest handler takes the message alone: "two" must be
		// missing from outer's list.
		MessageHandler::Scope innerScope( inner );
		msg( Msg::Info, "test", "two" );
	}
	msg( Msg::Info, "test", "three" );

	// Scopes that end out of order, as they may on different threads.
	auto first = std::make_unique<MessageHandler::Scope>( inner );
	// The stack is now outer, inner, other, and the first reset removes the middle entry. "four"
	// must still reach other, and "five" falls back to outer once both are gone.
	auto second = std::make_unique<MessageHandler::Scope>( other );
	first.reset();
	msg( Msg::Info, "test", "four" );
	second.reset();
	msg( Msg::Info, "test", "five" );

	EXPECT_EQ( texts( *outer ), ( std::vector<std::string>{ "one", "three", "five" } ) );
	EXPECT_EQ( texts( *inner ), ( std::vector<std::string>{ "two" } ) );
	EXPECT_EQ( texts( *other ), ( std::vector<std::string>{ "four" } ) );
}

TEST( MessageHandlerTest, MsgNeverThrowsEvenWhenTheHandlerDoes )
{
	MessageHandler::Scope scope( new ThrowingHandler );
	EXPECT_NO_THROW( msg( Msg::Error, "test", "text" ) );
	// A format with too few arguments fails when it is turned into text.
	EXPECT_NO_THROW( msg( Msg::Error, "test", boost::format( "%s %s" ) % "one" ) );
}

TEST( MessageHandlerTest, MessagesFromManyThreadsAreAllCaptured )
{
	CapturingMessageHandlerPtr handler = new CapturingMessageHandler;
	MessageHandler::Scope scope( handler );
	std::vector<std::thread> threads;
	for( int t = 0; t < 8; ++t )
	{
		// The lambda captures nothing, so the threads find the handler through msg() alone. A
		// scope opened on the main thread must therefore apply to the other threads too.
		threads.emplace_back( [] {
			for( int i = 0; i < 500; ++i )
			{
				msg( Msg::Debug, "thread", "message" );
			}
		} );
	}
	for( auto &thread : threads )
	{
		// Joining comes before the count, so that all 4000 messages have been sent; destroying a
		// thread that is still joinable would also end the process.
		thread.join();
	}
	EXPECT_EQ( handler->messages().size(), 8u * 500u );
}

TEST( MessageHandlerTest, TheDefaultHandlerWritesOneLineToStandardError )
{
	testing::internal::CaptureStderr();
	msg( Msg::Warning, "VorcelGL::init", "No display" );
	EXPECT_EQ( testing::internal::GetCapturedStderr(), "WARNING : VorcelGL::init : No display\n" );
}
