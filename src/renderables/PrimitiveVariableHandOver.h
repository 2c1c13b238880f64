#ifndef VORCELGL_PRIMITIVEVARIABLEHANDOVER_H
#define VORCELGL_PRIMITIVEVARIABLEHANDOVER_H

#include "VorcelGL/Primitive.h"

#include "VorcelScene/Primitive.h"
#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <string>

namespace VorcelGL
{

namespace Detail
{

/// The converters' one rule on positions: the framework primitive's "P" must be Vertex V3f
/// vector data. Throws otherwise.
inline const Vorcel::V3fVectorData &requireVertexPositions( const VorcelScene::Primitive &primitive )
{
	const Vorcel::V3fVectorData *points = primitive.variableData<Vorcel::V3fVectorData>( "P", VorcelScene::PrimitiveVariable::Vertex );
	if( !points )
	{
		throw Vorcel::Exception( "Must specify primitive variable \"P\", of type V3fVectorData and interpolation type Vertex." );
	}
	return *points;
}

/// Calls f( name, variable ) for each of a framework primitive's variables, in name order, except
/// `skipped` (a name the converter has used up itself) and those without data, which are reported
/// under `converter`.
template<typename F>
void forEachVariableWithData( const VorcelScene::PrimitiveVariableMap &variables, const char *converter, F f, const std::string &skipped = std::string() )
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
		f( variable.first, variable.second );
	}
}

/// What the mesh, sphere and points converters do with a framework primitive's variables: each
/// with data, but `skipped`, is given to the GL primitive, which takes what it can draw.
inline void handOverPrimitiveVariables( const VorcelScene::PrimitiveVariableMap &variables, Primitive *result, const char *converter, const std::string &skipped = std::string() )
{
	forEachVariableWithData(
		variables, converter,
		[result]( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) { result->addPrimitiveVariable( name, primVar ); },
		skipped
	);
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_PRIMITIVEVARIABLEHANDOVER_H
