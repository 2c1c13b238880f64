#include "GLTestFixture.h"

#include "../../src/resources/FrameBufferDetail.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/UIntTexture.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <set>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// On an error glGetIntegerv leaves its output alone, so a failed query gives -1, which matches no
// frame buffer name used here.
GLint binding( GLenum query )
{
	GLint value = -1;
	glGetIntegerv( query, &value );
	return value;
}

// Gives the text of the failure, or an empty string for a complete frame buffer. An exception of
// another type is not caught and fails the test.
std::string validationError( const FrameBuffer &frameBuffer )
{
	try
	{
		frameBuffer.validate();
	}
	catch( const VorcelGL::Exception &e )
	{
		return e.what();
	}
	return "";
}

/// Binds two frame buffers of its own as the host's draw and read frame buffers, and the previous
/// ones again at the end.
class HostFrameBuffers
{

	public :

		// The previous bindings are read in the initialiser list, before the body replaces them.
		// Draw and read get different names, so a test can tell which of the two targets was
		// changed or wrongly restored.
		HostFrameBuffers()
			:	m_previousDraw( binding( GL_DRAW_FRAMEBUFFER_BINDING ) ), m_previousRead( binding( GL_READ_FRAMEBUFFER_BINDING ) )
		{
			glGenFramebuffers( 2, m_names );
			glBindFramebuffer( GL_DRAW_FRAMEBUFFER, m_names[0] );
			glBindFramebuffer( GL_READ_FRAMEBUFFER, m_names[1] );
		}

		~HostFrameBuffers()
		{
			// The earlier frame buffers are bound again first, so the names are no longer bound
			// when deleted. GL resets a binding to zero when the frame buffer bound there is
			// deleted.
			glBindFramebuffer( GL_DRAW_FRAMEBUFFER, m_previousDraw );
			glBindFramebuffer( GL_READ_FRAMEBUFFER, m_previousRead );
			glDeleteFramebuffers( 2, m_names );
		}

		// Given as GLint so that it compares with the result of `binding` without mixing signs.
		GLint draw() const { return m_names[0]; }
		GLint read() const { return m_names[1]; }

	private :

		GLint m_previousDraw;
		GLint m_previousRead;
		GLuint m_names[2];

};

/// What each probe texture saw as it died: its role, and whether the frame buffer it was attached
/// to still existed.
struct Death
{
	std::string role;
	// Also false for a probe that was never told to watch a frame buffer.
	bool frameBufferAlive;
};

// In order of destruction, and shared by every probe in the process.
std::vector<Death> g_deaths;

// Adds a last look to any texture class. A derived destructor runs before that of its base, so the
// entry is written before the base class begins to tear down the texture.
template<typename Base>
class ProbeTexture : public Base
{

	public :

		template<typename... Args>
		ProbeTexture( const char *role, Args... args )
			:	Base( args... ), m_role( role ), m_frameBuffer( 0 )
		{
		}

		~ProbeTexture() override
		{
			// Name 0 means that nothing is watched, and is ruled out before GL is asked.
			g_deaths.push_back( { m_role, m_frameBuffer && glIsFramebuffer( m_frameBuffer ) == GL_TRUE } );
		}

		// Takes the GL name and not the FrameBuffer, so the probe holds no reference to its owner
		// and can still ask GL once that object is being destroyed.
		void watch( GLuint frameBuffer )
		{
			m_frameBuffer = frameBuffer;
		}

	private :

		std::string m_role;
		GLuint m_frameBuffer;

};

} // namespace

class FrameBufferTest : public GLTest
{
};

TEST_F( FrameBufferTest, ANewFrameBufferHasNoAttachmentsAndIsIncomplete )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	EXPECT_NE( frameBuffer->frameBuffer(), 0u );
	EXPECT_FALSE( frameBuffer->getColor( 0 ) );
	EXPECT_FALSE( frameBuffer->getDepth() );
	// Creating the object is no error: GL reports the lack of images only when completeness is
	// checked.
	EXPECT_EQ( validationError( *frameBuffer ), "Framebuffer incomplete - missing attachment." );
}

TEST_F( FrameBufferTest, ColourAndDepthOfOneSizeAreComplete )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	frameBuffer->setColor( new ColorTexture( 16, 16 ), 0 );
	// Null data gives a depth texture that can be drawn into, unlike the one made from data in the
	// next test.
	frameBuffer->setDepth( new DepthTexture( 16, 16, nullptr ) );
	EXPECT_NO_THROW( frameBuffer->validate() );
	EXPECT_TRUE( frameBuffer->getColor( 0 )->isInstanceOf( ColorTexture::staticTypeId() ) );
	EXPECT_TRUE( frameBuffer->getDepth() );
}

TEST_F( FrameBufferTest, AnAttachmentWithoutAnImageIsAnIncompleteAttachment )
{
	// A depth texture made from data has no storage.
	FrameBufferPtr frameBuffer = new FrameBuffer;
	frameBuffer->setColor( new ColorTexture( 16, 16 ), 0 );
	// One float for each of the 16 by 16 pixels, so the size is right and only the missing storage
	// can be at fault.
	Vorcel::FloatVectorDataPtr depth = new Vorcel::FloatVectorData( std::vector<float>( 256 ) );
	frameBuffer->setDepth( new DepthTexture( 16, 16, depth.get() ) );
	EXPECT_EQ( validationError( *frameBuffer ), "Framebuffer incomplete - incomplete attachment." );
}

TEST_F( FrameBufferTest, EveryStatusHasItsText )
{
	struct Case
	{
		GLenum status;
		const char *text;
	};
	// The last two rows have no text of their own: a status that is no error code at all and a
	// genuine one, both of which must fall back to the unknown error.
	const Case cases[] = {
		{ GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "Framebuffer incomplete - incomplete attachment." },
		{ GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "Framebuffer incomplete - missing attachment." },
		{ GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "Framebuffer incomplete - missing draw buffer." },
		{ GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "Framebuffer incomplete - missing read buffer." },
		{ GL_FRAMEBUFFER_UNSUPPORTED, "Unsupported framebuffer format." },
		{ 0, "Unknown framebuffer error." },
		{ GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE, "Unknown framebuffer error." },
	};
	for( const Case &c : cases )
	{
		// Wrapped in a string so that characters are compared and not pointers.
		EXPECT_EQ( std::string( Detail::frameBufferStatusText( c.status ) ), c.text ) << std::hex << c.status;
	}
}

TEST_F( FrameBufferTest, ColourSlotsGrowToTheHighestIndexAndStayPut )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	TexturePtr two = new ColorTexture( 4, 4 );
	// Index 2 is set while slots 0 and 1 do not exist yet; they must read as null afterwards.
	frameBuffer->setColor( two, 2 );
	EXPECT_FALSE( frameBuffer->getColor( 0 ) );
	EXPECT_FALSE( frameBuffer->getColor( 1 ) );
	EXPECT_EQ( frameBuffer->getColor( 2 ), two );
	// Reading past the last slot gives null and does not throw, unlike setting past the attachment
	// points.
	EXPECT_FALSE( frameBuffer->getColor( 3 ) );

	TexturePtr zero = new ColorTexture( 4, 4 );
	// Filling an earlier slot later on must not move the texture in slot 2.
	frameBuffer->setColor( zero, 0 );
	EXPECT_EQ( frameBuffer->getColor( 0 ), zero );
	EXPECT_EQ( frameBuffer->getColor( 2 ), two );

	// Goes through a pointer to const, for which the same rules must hold, both for a filled slot
	// and for one past the end.
	ConstFrameBufferPtr constFrameBuffer = frameBuffer;
	EXPECT_EQ( constFrameBuffer->getColor( 2 ), two );
	EXPECT_FALSE( constFrameBuffer->getColor( 7 ) );
}

TEST_F( FrameBufferTest, AnIndexPastTheAttachmentPointsThrowsAndChangesNothing )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	TexturePtr texture = new ColorTexture( 4, 4 );
	frameBuffer->setColor( texture, 0 );
	ASSERT_GT( FrameBuffer::maxColors(), 0u );
	try
	{
		// Valid indices run from 0 to maxColors() - 1, so maxColors() itself is the first to be
		// refused.
		frameBuffer->setColor( new ColorTexture( 4, 4 ), FrameBuffer::maxColors() );
		FAIL() << "Expected Vorcel::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), "Attachment index exceeds GL_MAX_COLOR_ATTACHMENTS." );
	}
	EXPECT_EQ( frameBuffer->getColor( 0 ), texture );
	// The refused texture was not stored, and reading at the refused index gives null.
	EXPECT_FALSE( frameBuffer->getColor( FrameBuffer::maxColors() ) );
}

TEST_F( FrameBufferTest, AttachedTexturesAreKeptAliveAndNullDetaches )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	// The test keeps no pointer to either texture, so only the frame buffer's own references can
	// keep them alive.
	frameBuffer->setColor( new ColorTexture( 4, 4 ), 0 );
	frameBuffer->setDepth( new DepthTexture( 4, 4, nullptr ) );
	EXPECT_EQ( frameBuffer->getColor( 0 )->refCount(), 2 ); // the frame buffer's and the temporary's
	EXPECT_NO_THROW( frameBuffer->validate() );

	frameBuffer->setColor( nullptr, 0 );
	frameBuffer->setDepth( nullptr );
	EXPECT_FALSE( frameBuffer->getColor( 0 ) );
	EXPECT_FALSE( frameBuffer->getDepth() );
	// The slots being null is not enough: this message shows that GL has lost the attachments as
	// well.
	EXPECT_EQ( validationError( *frameBuffer ), "Framebuffer incomplete - missing attachment." );
}

TEST_F( FrameBufferTest, DestructionDeletesTheFrameBufferBeforeReleasingDepthThenColours )
{
	g_deaths.clear();
	{
		FrameBufferPtr frameBuffer = new FrameBuffer;
		const GLuint name = frameBuffer->frameBuffer();
		// The probes are held by raw pointers, so once attached the frame buffer is their only
		// owner and its destruction is what releases them.
		auto *colour0 = new ProbeTexture<ColorTexture>( "colour 0", 4u, 4u );
		auto *colour1 = new ProbeTexture<ColorTexture>( "colour 1", 4u, 4u );
		auto *depth = new ProbeTexture<DepthTexture>( "depth", 4u, 4u, static_cast<const Vorcel::Data *>( nullptr ) );
		// The two colour probes share a type and can be looped over; the depth probe is another
		// instance of the template and is handled separately.
		for( auto *t : { colour0, colour1 } )
		{
			t->watch( name );
		}
		depth->watch( name );
		frameBuffer->setColor( colour0, 0 );
		frameBuffer->setColor( colour1, 1 );
		frameBuffer->setDepth( depth );
		// Attaching must not have released any of them, or the order checked below would mean
		// nothing.
		EXPECT_TRUE( g_deaths.empty() );
	}

	ASSERT_EQ( g_deaths.size(), 3u );
	EXPECT_EQ( g_deaths[0].role, "depth" );
	// Compared as a set, since the order among the colours is left open. Only depth coming first
	// is required.
	EXPECT_EQ( std::set<std::string>( { g_deaths[1].role, g_deaths[2].role } ), std::set<std::string>( { "colour 0", "colour 1" } ) );
	for( const Death &d : g_deaths )
	{
		// Each probe was given a name to watch, so false here means that the GL frame buffer had
		// been deleted before that texture was released.
		EXPECT_FALSE( d.frameBufferAlive ) << d.role;
	}
}

TEST_F( FrameBufferTest, ScopedBindingsBindTheirTargetsAndRestoreTheHostsFrameBuffers )
{
	struct Case
	{
		GLenum target;
		bool bindsDraw;
		bool bindsRead;
	};
	// GL_FRAMEBUFFER stands for both targets at once, while the other two must leave the opposite
	// target on the host's frame buffer.
	const Case cases[] = {
		{ GL_FRAMEBUFFER, true, true },
		{ GL_DRAW_FRAMEBUFFER, true, false },
		{ GL_READ_FRAMEBUFFER, false, true },
	};

	HostFrameBuffers host;
	FrameBufferPtr frameBuffer = new FrameBuffer;
	const GLint name = frameBuffer->frameBuffer();
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.target );
		{
			FrameBuffer::ScopedBinding scoped( *frameBuffer, c.target );
			// With GL_DRAW_FRAMEBUFFER, for instance, the draw query gives `name` and the read
			// query on the next line still gives host.read().
			EXPECT_EQ( binding( GL_DRAW_FRAMEBUFFER_BINDING ), c.bindsDraw ? name : host.draw() );
			EXPECT_EQ( binding( GL_READ_FRAMEBUFFER_BINDING ), c.bindsRead ? name : host.read() );
		}
		// The inner block has ended, so the destructor of the scoped binding has run. Restoring
		// zero would not do: each target must be back on the host's own name.
		EXPECT_EQ( binding( GL_DRAW_FRAMEBUFFER_BINDING ), host.draw() );
		EXPECT_EQ( binding( GL_READ_FRAMEBUFFER_BINDING ), host.read() );
	}
}

TEST_F( FrameBufferTest, ValidationAndAttachingRestoreTheHostsFrameBuffers )
{
	HostFrameBuffers host;
	FrameBufferPtr frameBuffer = new FrameBuffer;
	// An empty frame buffer is validated on purpose, so that the checks at the end also cover the
	// path that leaves by an exception.
	EXPECT_THROW( frameBuffer->validate(), VorcelGL::Exception );
	frameBuffer->setColor( new ColorTexture( 4, 4 ), 0 );
	frameBuffer->setDepth( new DepthTexture( 4, 4, nullptr ) );
	EXPECT_EQ( binding( GL_DRAW_FRAMEBUFFER_BINDING ), host.draw() );
	EXPECT_EQ( binding( GL_READ_FRAMEBUFFER_BINDING ), host.read() );
}

TEST_F( FrameBufferTest, AnUnknownTargetThrowsBeforeBinding )
{
	FrameBufferPtr frameBuffer = new FrameBuffer;
	try
	{
		// GL_TEXTURE_2D is a real GL constant but no frame buffer target. When a constructor
		// throws, the destructor of its object does not run, so nothing would restore a binding
		// made before the throw.
		FrameBuffer::ScopedBinding scoped( *frameBuffer, GL_TEXTURE_2D );
		FAIL() << "Expected Vorcel::Exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), "VorcelGL::FrameBuffer::ScopedBinding : Unknown target type" );
	}
}

TEST_F( FrameBufferTest, DrawingLandsInTheAttachedTextures )
{
	// Clearing through the frame buffer and reading the textures back: the render targets of
	// every kind hold what was drawn, the colour read-back with all four channels.
	FrameBufferPtr colorBuffer = new FrameBuffer;
	colorBuffer->setColor( new ColorTexture( 4, 2 ), 0 );
	colorBuffer->setDepth( new DepthTexture( 4, 2, nullptr ) );
	colorBuffer->validate();

	FrameBufferPtr idBuffer = new FrameBuffer;
	idBuffer->setColor( new UIntTexture( 4, 2 ), 0 );
	idBuffer->setDepth( new DepthTexture( 4, 2, nullptr ) );
	idBuffer->validate();

	// Saves the clear colour and clear depth set below, which belong to the context and would
	// otherwise carry over into later tests.
	glPushAttrib( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	{
		// The scoped object hides the helper function of the same name until the end of the block.
		FrameBuffer::ScopedBinding binding( *colorBuffer, GL_FRAMEBUFFER );
		glClearColor( 0.25f, 0.5f, 0.75f, 1.0f );
		glClearDepth( 0.5 );
		glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
	}
	{
		// Clearing writes through the draw target only, so the read target is left alone.
		FrameBuffer::ScopedBinding binding( *idBuffer, GL_DRAW_FRAMEBUFFER );
		const GLuint id[4] = { 42, 0, 0, 0 };
		// An integer colour buffer has to be cleared with the unsigned variant, as glClear with a
		// float colour gives undefined values there. The call takes four components, though only
		// the first is read back.
		glClearBufferuiv( GL_COLOR, 0, id );
	}
	glPopAttrib();

	VorcelImage::ImagePrimitivePtr color = colorBuffer->getColor( 0 )->imagePrimitive();
	const float expected[4] = { 0.25f, 0.5f, 0.75f, 1.0f };
	const char *names[4] = { "R", "G", "B", "A" };
	for( int k = 0; k < 4; ++k )
	{
		// The cast gives null for a missing channel as well as for one of another type, so it is
		// asserted before the data is read.
		auto data = Vorcel::runTimeCast<Vorcel::FloatVectorData>( color->channels[names[k]] );
		ASSERT_TRUE( data ) << names[k];
		ASSERT_EQ( data->readable().size(), 8u );
		for( float v : data->readable() )
		{
			// The tolerance leaves room for rounding in a normalised format: 0.5 kept in 8 bits
			// would come back as 128/255, about 0.502.
			EXPECT_NEAR( v, expected[k], 0.003 ) << names[k];
		}
	}

	auto depth = Vorcel::runTimeCast<Vorcel::FloatVectorData>( colorBuffer->getDepth()->imagePrimitive()->channels["Z"] );
	ASSERT_TRUE( depth );
	ASSERT_EQ( depth->readable().size(), 8u );
	for( float v : depth->readable() )
	{
		// Much tighter than for colour: 0.5 kept in 16 bits would be off by about 0.0000076 and
		// fail.
		EXPECT_NEAR( v, 0.5f, 1e-6 );
	}

	auto ids = Vorcel::runTimeCast<Vorcel::UIntVectorData>( idBuffer->getColor( 0 )->imagePrimitive()->channels["Y"] );
	ASSERT_TRUE( ids );
	// Integers are neither scaled nor rounded, so all 8 pixels of the 4 by 2 texture must be
	// exactly 42.
	EXPECT_EQ( ids->readable(), std::vector<unsigned int>( 8, 42 ) );
}
