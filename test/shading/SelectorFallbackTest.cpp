#include "SelectorTestSupport.h"

#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/VorcelGL.h"

#include "gtest/gtest.h"

#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

// These run in a process of their own whose context reports a GLSL version below 3.30
// (MESA_GL_VERSION_OVERRIDE=3.3COMPAT MESA_GLSL_VERSION_OVERRIDE=150); in any other they fail.

namespace
{

class SelectorFallbackTest : public SelectorTestBase
{

	protected :

		void SetUp() override
		{
			SelectorTestBase::SetUp();
			if( !HasFatalFailure() )
			{
				ASSERT_LT( glslVersion(), 330 ) << "The context must report GLSL below 3.30: run with MESA_GL_VERSION_OVERRIDE=3.3COMPAT MESA_GLSL_VERSION_OVERRIDE=150";
			}
		}

};

} // namespace

TEST_F( SelectorFallbackTest, IDRenderBelowGLSL330PicksByGLSelection )
{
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
