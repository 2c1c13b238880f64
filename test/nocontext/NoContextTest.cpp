// A host without a display: init cannot make a context, and everything that needs GL must say so
// with an exception instead of calling through GLEW's null entry points.

#include "CapturedMessages.h"
#include "ThrownText.h"

#include "VorcelGL/AlphaTexture.h"
#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/UIntTexture.h"
#include "VorcelGL/VorcelGL.h"

#include "Vorcel/TypedData.h"

#include "VorcelImage/ImagePrimitive.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <functional>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

const char *g_noContext = "VorcelGL has no GL context: the GL entry points it needs are missing (VorcelGL::init found or made no context, or was not called).";

class NoContextTest : public ::testing::Test
{

	protected :

		// The display goes before init looks for one. Init works once per process, and a
		// repeated run of the suite starts here again, so what the first init reported is kept.
		static void SetUpTestSuite()
		{
			static const bool initialised = [] {
				unsetenv( "DISPLAY" );
				CapturedMessages messages;
				init( false );
				initMessages() = messages.messages();
				return true;
			}();
			(void)initialised;
		}

		/// What the process's one call of init reported.
		static std::vector<Vorcel::CapturingMessageHandler::Message> &initMessages()
		{
			static std::vector<Vorcel::CapturingMessageHandler::Message> g_messages;
			return g_messages;
		}

};

VorcelImage::ImagePrimitivePtr rgbaImage()
{
	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ), Imath::Box2i( Imath::V2i( 0 ), Imath::V2i( 1 ) ) );
	for( const char *name : { "R", "G", "B", "A", "Y" } )
	{
		image->channels[name] = new Vorcel::FloatVectorData( std::vector<float>( 4, 0.5f ) );
	}
	return image;
}

} // namespace

TEST_F( NoContextTest, InitReportsTheMissingDisplayAndLeavesNoGLSLVersion )
{
	// This is how a host tells that set-up failed.
	EXPECT_EQ( glslVersion(), 0 );
	ASSERT_FALSE( initMessages().empty() );
	EXPECT_EQ( initMessages()[0].level, Vorcel::Msg::Error );
	EXPECT_EQ( initMessages()[0].context, "VorcelGL::init" );
	EXPECT_EQ( initMessages()[0].message, "Unable to open the X display." );

	// Init does not try again, whatever it is told.
	for( bool haveContext : { false, true } )
	{
		CapturedMessages messages;
		init( haveContext );
		EXPECT_TRUE( messages.messages().empty() );
		EXPECT_EQ( glslVersion(), 0 );
	}
}

TEST_F( NoContextTest, EverythingThatNeedsGLThrowsThatThereIsNoContext )
{
	const Vorcel::FloatVectorDataPtr values = new Vorcel::FloatVectorData( std::vector<float>( 4, 0.5f ) );
	const VorcelImage::ImagePrimitivePtr image = rgbaImage();
	std::vector<HitRecord> hits;

	struct Case
	{
		const char *description;
		std::function<void ()> operation;
	};

	const std::vector<Case> cases = {
		{ "a buffer of data", [&] { Buffer( values->baseReadable(), 16, GL_ARRAY_BUFFER, GL_STATIC_DRAW ); } },
		{ "a buffer adopting a name", [] { Buffer( GLuint( 1 ) ); } },
		{ "a frame buffer", [] { FrameBuffer(); } },
		{ "a colour render target", [] { ColorTexture( 2, 2 ); } },
		{ "a colour texture from channels", [&] { ColorTexture( 2, 2, values.get(), values.get(), values.get(), nullptr ); } },
		{ "a colour texture from an image", [&] { ColorTexture( image.get(), true ); } },
		{ "a depth texture", [] { DepthTexture( 2, 2, nullptr ); } },
		{ "an unsigned-integer texture", [] { UIntTexture( 2, 2 ); } },
		{ "an alpha texture", [&] { AlphaTexture( image.get(), false ); } },
		{ "a luminance texture", [&] { LuminanceTexture( 2, 2, values.get(), nullptr, false ); } },
		{ "a shader", [] { Shader( "", "" ); } },
		{ "the built-in constant shader", [] { Shader::constant(); } },
		{ "a shader from the default loader", [] { ShaderLoader::defaultShaderLoader()->create( "", "", Shader::lambertFragmentSource() ); } },
		{ "a buffer from the default conversion cache", [&] { CachedConverter::defaultCachedConverter()->convert( values.get() ); } },
		{ "the shader set-up of a shader component", [] { ShaderStateComponentPtr( new ShaderStateComponent )->shaderSetup(); } },
		{ "an occlusion-query selector", [&] { Selector( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), Selector::OcclusionQuery, hits ); } },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.description );
		// The loader adds the include files the failed source came from on lines of their own.
		const std::string text = thrownText<VorcelGL::Exception>( c.operation );
		EXPECT_EQ( text.substr( 0, text.find( '\n' ) ), g_noContext );
	}
	// A selector that failed to start must not stay current.
	EXPECT_EQ( Selector::currentSelector(), nullptr );
}

TEST_F( NoContextTest, WhatNeedsNothingPastGL11RunsAndFindsNothing )
{
	// States bind GL 1.1 settings only (no-ops without a context) and skip absent entry points; the
	// shader component's program is made only when its set-up is asked for.
	State::bindBaseState();
	StatePtr current = new State( true );
	EXPECT_NO_THROW( State::ScopedBinding( *State::defaultState(), *current ) );

	// GL selection is GL 1.1, and ID rendering falls back to it without a GLSL version.
	for( Selector::Mode mode : { Selector::GLSelect, Selector::IDRender } )
	{
		std::vector<HitRecord> hits;
		EXPECT_NO_THROW( Selector( Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), mode, hits ) );
		EXPECT_TRUE( hits.empty() );
	}
	EXPECT_EQ( Selector::currentSelector(), nullptr );
}
