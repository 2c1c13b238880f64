#ifndef VORCELGL_PRIMITIVEVARIABLEHANDOVER_H
#define VORCELGL_PRIMITIVEVARIABLEHANDOVER_H

#include "VorcelGL/Primitive.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// What the mesh, sphere and points converters do with a framework primitive's variables: each is
/// given to the GL primitive, which takes what it can draw, except `skipped` (a name the
/// converter has used up itself) and those without data, which are reported under `converter`.
inline void handOverPrimitiveVariables( const VorcelScene::PrimitiveVariableMap &variables, Primitive *result, const char *converter, const std::string &skipped = std::string() )
{
	for( const auto &variable : variables )
	{
		if( !skipped.empty() && variable.first == skipped )
		{
			continue;
		}
		if( !variable.second.data )
		{
			Vorcel::msg( Vorcel::Msg::Warning, converter, boost::format( "No data given for primvar \"%s\"" ) % variable.first );
			continue;
		}
		result->addPrimitiveVariable( variable.first, variable.second );
	}
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_PRIMITIVEVARIABLEHANDOVER_H
