#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"

#include "VorcelGL/FontLoader.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/TextPrimitive.h"

#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>
#include <thread>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

/// A GL context current on the calling thread for the helper's life, sharing its objects with the
/// library's: a host thread of its own needs one to begin and end worlds on, and the process-wide
/// loaders keep programs that every context draws with. On a display connection of its own, since
/// nobody told Xlib that threads would share the library's.
class ThreadGLContext
{

	public :

		explicit ThreadGLContext( GLXContext share )
		{
			m_display = XOpenDisplay( nullptr );
			if( !m_display )
			{
				return;
			}
			const int configAttributes[] = { GLX_DRAWABLE_TYPE, GLX_PBUFFER_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, None };
			int numConfigs = 0;
			GLXFBConfig *configs = glXChooseFBConfig( m_display, DefaultScreen( m_display ), configAttributes, &numConfigs );
			if( !configs || numConfigs < 1 )
			{
				return;
			}
			typedef GLXContext (*CreateContextAttribs)( Display *, GLXFBConfig, GLXContext, Bool, const int * );
			const auto createContext = reinterpret_cast<CreateContextAttribs>(
				glXGetProcAddressARB( reinterpret_cast<const GLubyte *>( "glXCreateContextAttribsARB" ) )
			);
			// The library's own kind: OpenGL 3.3, compatibility profile.
			const int contextAttributes[] = { 0x2091, 3, 0x2092, 3, 0x9126, 2, 0 };
			m_context = createContext ? createContext( m_display, configs[0], share, True, contextAttributes ) : nullptr;
			const int pbufferAttributes[] = { GLX_PBUFFER_WIDTH, 8, GLX_PBUFFER_HEIGHT, 8, None };
			m_pbuffer = m_context ? glXCreatePbuffer( m_display, configs[0], pbufferAttributes ) : 0;
			XFree( configs );
			m_current = m_pbuffer && glXMakeContextCurrent( m_display, m_pbuffer, m_pbuffer, m_context );
		}

		~ThreadGLContext()
		{
			if( !m_display )
			{
				return;
			}
			glXMakeContextCurrent( m_display, None, None, nullptr );
			if( m_pbuffer )
			{
				glXDestroyPbuffer( m_display, m_pbuffer );
			}
			if( m_context )
			{
				glXDestroyContext( m_display, m_context );
			}
			XCloseDisplay( m_display );
		}

		bool current() const
		{
			return m_current;
		}

	private :

		Display *m_display = nullptr;
		GLXContext m_context = nullptr;
		GLXPbuffer m_pbuffer = 0;
		bool m_current = false;

};

// Absolute, so that the default font loader finds it whatever its search path.
const char *g_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class RendererThreadsTest : public GLTest
{
};

TEST_F( RendererThreadsTest, TwoRenderersOnTwoThreadsDescribeTextInDeferredWorlds )
{
	// The widths of "AV" without and with kerning, measured through a loader of the test's own, so
	// that the default one is first made by the threads.
	float widths[2];
	{
		FontLoaderPtr loader = new FontLoader( Vorcel::SearchPath( "" ) );
		FontPtr font = loader->load( g_font );
		ASSERT_TRUE( font );
		for( int kerning = 0; kerning < 2; ++kerning )
		{
			font->coreFont()->setKerning( float( kerning ) );
			widths[kerning] = TextPrimitivePtr( new TextPrimitive( "AV", font ) )->bound().size().x;
		}
		ASSERT_GT( widths[0], widths[1] );
	}

	// Each world names every text by its kerning, from the host's thread and from procedural tasks,
	// and the two threads' kernings of the shared font differ at every step.
	const int numTexts = 16;
	const auto describe = []( VorcelScene::Renderer *r, int kerning ) {
		setName( r, "kerning" + std::to_string( kerning ) );
		r->text( g_font, "AV", float( kerning ), VorcelScene::PrimitiveVariableMap() );
	};

	CapturedMessages captured;
	const GLXContext share = glXGetCurrentContext();
	ASSERT_TRUE( share );
	ScenePtr scenes[2];
	int hadContext[2] = { 0, 0 };
	std::vector<std::thread> threads;
	for( int t = 0; t < 2; ++t )
	{
		threads.emplace_back( [&, t] {
			ThreadGLContext gl( share );
			hadContext[t] = gl.current();
			if( !gl.current() )
			{
				return;
			}
			Renderer renderer;
			renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
			addPictureCamera( renderer );
			renderer.worldBegin();
			for( int i = 0; i < numTexts; ++i )
			{
				const int kerning = ( i + t ) % 2;
				renderer.attributeBegin();
				describe( &renderer, kerning );
				renderer.procedural( procedural( [describe, kerning]( VorcelScene::Renderer *r ) { describe( r, 1 - kerning ); } ) );
				renderer.attributeEnd();
			}
			renderer.worldEnd();
			scenes[t] = renderer.scene();
		} );
	}
	for( auto &thread : threads )
	{
		thread.join();
	}

	expectMessages( captured.messages(), {} );
	for( int t = 0; t < 2; ++t )
	{
		SCOPED_TRACE( "thread " + std::to_string( t ) );
		ASSERT_TRUE( hadContext[t] ) << "no GL context of the thread's own";
		ASSERT_TRUE( scenes[t] );
		const std::vector<Leaf> l = leaves( scenes[t].get() );
		ASSERT_EQ( l.size(), size_t( 2 * numTexts ) );
		for( const auto &leaf : l )
		{
			const NameStateComponent *name = static_cast<const NameStateComponent *>( leaf.group->getState()->get( NameStateComponent::staticTypeId() ) );
			ASSERT_TRUE( name );
			const int kerning = name->name() == "kerning1";
			EXPECT_FLOAT_EQ( leaf.child->bound().size().x, widths[kerning] ) << name->name();
		}
		// Drawn here, with the programs the thread compiled.
		const Picture picture = renderScene( scenes[t].get() );
		EXPECT_GT( picture.coveredPixels(), 20u );
	}
}

} // namespace
