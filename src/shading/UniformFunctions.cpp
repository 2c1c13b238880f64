#include "VorcelGL/UniformFunctions.h"

#include <algorithm>
#include <initializer_list>

using namespace VorcelGL;

namespace
{

// The tables copy GLEW's function pointers, which are null until glewInit has run. Filling before
// that would keep the nulls for good, so a table stays empty until every entry it needs is there.
template<typename F>
bool allPresent( const std::vector<F> &functions, size_t first )
{
	return std::all_of( functions.begin() + first, functions.end(), []( F f ) { return f != nullptr; } );
}

// Fills `table` with `functions` once every entry from `first` on is present.
template<typename F>
const std::vector<F> &fillWhenPresent( std::vector<F> &table, std::initializer_list<typename std::vector<F>::value_type> functions, size_t first )
{
	if( table.empty() )
	{
		std::vector<F> candidates( functions );
		if( allPresent( candidates, first ) )
		{
			table = candidates;
		}
	}
	return table;
}

} // namespace

const std::vector<UniformFloatFunction> &VorcelGL::uniformFloatFunctions()
{
	static std::vector<UniformFloatFunction> g_functions;
	return fillWhenPresent( g_functions, { nullptr, glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv }, 1 );
}

const std::vector<UniformIntFunction> &VorcelGL::uniformIntFunctions()
{
	static std::vector<UniformIntFunction> g_functions;
	return fillWhenPresent( g_functions, { nullptr, glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv }, 1 );
}

const std::vector<std::vector<UniformMatrixFunction>> &VorcelGL::uniformMatrixFunctions()
{
	static std::vector<std::vector<UniformMatrixFunction>> g_functions;
	if( g_functions.empty() )
	{
		std::vector<std::vector<UniformMatrixFunction>> functions = {
			{},
			{},
			{ nullptr, nullptr, glUniformMatrix2fv, glUniformMatrix2x3fv, glUniformMatrix2x4fv },
			{ nullptr, nullptr, glUniformMatrix3x2fv, glUniformMatrix3fv, glUniformMatrix3x4fv },
			{ nullptr, nullptr, glUniformMatrix4x2fv, glUniformMatrix4x3fv, glUniformMatrix4fv },
		};
		const bool present = std::all_of(
			functions.begin() + 2, functions.end(),
			[]( const std::vector<UniformMatrixFunction> &rows ) { return allPresent( rows, 2 ); }
		);
		if( present )
		{
			g_functions = functions;
		}
	}
	return g_functions;
}
