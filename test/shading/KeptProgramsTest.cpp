#include "GLTestFixture.h"

#include "../../src/shading/KeptPrograms.h"

#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/VorcelGL.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class KeptProgramsTest : public GLTest
{
};

bool kept( GLuint program )
{
	const std::vector<GLuint> programs = Detail::keptPrograms();
	return std::find( programs.begin(), programs.end(), program ) != programs.end();
}

} // namespace

TEST_F( KeptProgramsTest, TheBuiltInShadersAreListedAsKeptForTheProcess )
{
	EXPECT_TRUE( kept( Shader::constant()->program() ) );
	EXPECT_TRUE( kept( Shader::facingRatio()->program() ) );
	ASSERT_GE( glslVersion(), 330 );
	EXPECT_TRUE( kept( Selector::defaultIDShader()->program() ) );
}

TEST_F( KeptProgramsTest, AProgramATestMakesIsCountedWhateverItsSourceSays )
{
	// Compiled from the ID shader's source, as programs the library keeps are: only the library's
	// list may leave a program out of the count of what outlives a test, never what it says.
	const GLObjectSnapshot before = GLObjectSnapshot::probe().withoutKeptPrograms();
	ConstShaderPtr shader = new Shader( "", Selector::defaultIDShader()->fragmentSource() );
	EXPECT_FALSE( kept( shader->program() ) );

	const std::vector<std::string> made = GLObjectSnapshot::probe().withoutKeptPrograms().createdSince( before );
	const std::string program = "program " + std::to_string( shader->program() );
	EXPECT_EQ( std::count( made.begin(), made.end(), program ), 1 ) << program << " is left out of the count";
}
