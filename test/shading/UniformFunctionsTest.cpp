/*
 * Checks that the uniform setter tables, indexed by component count or by matrix columns then
 * rows, hold GLEW's function pointers. One comparison helper serves both an ordinary fixture test
 * and a death test that reads the tables before and after init.
 */
#include "GLTestFixture.h"

#include "VorcelGL/UniformFunctions.h"
#include "VorcelGL/VorcelGL.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

class UniformFunctionsTest : public GLTest
{
};

bool tablesMatchGLEW()
{
	const auto &f = uniformFloatFunctions();
	const auto &i = uniformIntFunctions();
	const auto &m = uniformMatrixFunctions();
	if( f.size() != 5 || i.size() != 5 || m.size() != 5 )
	{
		return false;
	}

	// Built on each call, not static, because GLEW's names are pointers that stay null until it
	// initialises.
	const UniformFloatFunction floats[] = { nullptr, glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv };
	const UniformIntFunction ints[] = { nullptr, glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv };
	// Columns come first: [2][3] is glUniformMatrix2x3fv, two columns by three rows.
	const UniformMatrixFunction matrices[5][5] = {
		{}, {},
		{ nullptr, nullptr, glUniformMatrix2fv, glUniformMatrix2x3fv, glUniformMatrix2x4fv },
		{ nullptr, nullptr, glUniformMatrix3x2fv, glUniformMatrix3fv, glUniformMatrix3x4fv },
		{ nullptr, nullptr, glUniformMatrix4x2fv, glUniformMatrix4x3fv, glUniformMatrix4fv },
	};
	bool ok = m[0].empty() && m[1].empty();
	for( int k = 0; k < 5; ++k )
	{
		ok = ok && f[k] == floats[k] && i[k] == ints[k];
		if( k >= 2 )
		{
			ok = ok && m[k].size() == 5;
			// Testing ok here stops a wrongly sized row from being indexed.
			for( int r = 0; ok && r < 5; ++r )
			{
				ok = m[k][r] == matrices[k][r];
			}
		}
	}
	return ok;
}

} // namespace

TEST_F( UniformFunctionsTest, TablesHoldGLEWsSettersByShape )
{
	// Null entries would match null GLEW pointers, so rule that out first.
	ASSERT_NE( glUniform3fv, nullptr );
	EXPECT_TRUE( tablesMatchGLEW() );
}

TEST( UniformFunctionsBeforeInitTest, TablesAskedForBeforeInitFillOnceGLEWHasTheEntryPoints )
{
	// A fresh process, so that nothing has initialised GLEW yet.
	GTEST_FLAG_SET( death_test_style, "threadsafe" );
	// The child's exit code carries both results back.
	EXPECT_EXIT(
		{
			const bool emptyBefore = uniformFloatFunctions().empty() && uniformIntFunctions().empty() && uniformMatrixFunctions().empty();
			VorcelGL::init( false );
			const bool filledAfter = glUniform1fv != nullptr && tablesMatchGLEW();
			std::exit( emptyBefore && filledAfter ? 0 : 1 );
		},
		::testing::ExitedWithCode( 0 ), ""
	);
}
