#include "ChildTestRun.h"
#include "SelectorTestSupport.h"

#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/VorcelGL.h"

#include "gtest/gtest.h"

#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// The fallback needs a context that reports a GLSL version below 3.30, which a driver decides once
// per process: in any other process, each test runs itself again in a child process whose Mesa
// reports GLSL 1.50, and passes when the child passes.
class SelectorFallbackTest : public SelectorTestBase, public GLSLVersionInChild
{

	protected :

		void SetUp() override
		{
			SelectorTestBase::SetUp();
			if( !HasFatalFailure() )
			{
				require( 150, glslVersion() );
			}
		}

};

} // namespace

TEST_F( SelectorFallbackTest, IDRenderBelowGLSL330PicksByGLSelection )
{
	if( ranInChild() )
	{
		return;
	}
	std::vector<HitRecord> hits = { HitRecord( 0.0f, 1.0f, 12345 ) };
	{
		Selector selector( wholeRegion(), Selector::IDRender, hits );
		EXPECT_EQ( selector.mode(), Selector::GLSelect );
		GLint renderMode = 0;
		glGetIntegerv( GL_RENDER_MODE, &renderMode );
		EXPECT_EQ( renderMode, GL_SELECT );

		// A set-up bound now hands its shader to no one: the pass does not render IDs.
		const Shader::SetupPtr setup = new Shader::Setup( Shader::constant() );
		{
			Shader::Setup::ScopedBinding binding( *setup );
		}

		selector.loadName( 4 );
		drawFixedFunction( { -0.5f, -0.5f, 0.5f, 0.5f, 0.5f } );
	}
	// Appended, as GL selection does.
	expectHits( hits, { { 12345, 0.0f, 1.0f }, { 4, 0.5f, 0.5f } }, 1e-5f );
}
