/*
 * Turns scene points into a GL points primitive. The "type" variable is read first, because the
 * kind of primitive is given to the result's constructor; the remaining variables are then handed
 * over to that result. The check for positions comes before both, so points that fail it cost no
 * further work.
 */
#include "VorcelGL/ToGLPointsConverter.h"

#include "PrimitiveVariableHandOver.h"

#include "Vorcel/MessageHandler.h"
#include "Vorcel/ObjectParameter.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLPointsConverter )

ToGLConverter::ConverterDescription<ToGLPointsConverter> ToGLPointsConverter::g_description;

namespace
{

struct TypeName
{
	const char *name;
	PointsPrimitive::Type type;
};

// Searched in order, by exact (case-sensitive) comparison.
const TypeName g_typeNames[] = {
	{ "particle", PointsPrimitive::Disk },
	{ "disk", PointsPrimitive::Disk },
	{ "blobby", PointsPrimitive::Disk },
	{ "sphere", PointsPrimitive::Sphere },
	{ "patch", PointsPrimitive::Quad },
	{ "gl:point", PointsPrimitive::Point },
};

// Looks for a Constant "type" string first and for a Uniform one only when that gives null. With
// neither, the result is Disk and no message is sent; a name outside the table also gives Disk,
// but with a warning. So "patch" gives Quad, while "Patch" matches no row and ends as Disk.
PointsPrimitive::Type pointsType( const VorcelScene::PointsPrimitive &points )
{
	const Vorcel::StringData *type = points.variableData<Vorcel::StringData>( "type", VorcelScene::PrimitiveVariable::Constant );
	if( !type )
	{
		type = points.variableData<Vorcel::StringData>( "type", VorcelScene::PrimitiveVariable::Uniform );
	}
	if( !type )
	{
		return PointsPrimitive::Disk;
	}

	const std::string &name = type->readable();
	for( const TypeName &t : g_typeNames )
	{
		if( name == t.name )
		{
			return t.type;
		}
	}
	Vorcel::msg( Vorcel::Msg::Warning, "ToGLPointsConverter::doConversion", boost::format( "Unknown type \"%s\" - reverting to particle type." ) % name );
	return PointsPrimitive::Disk;
}

} // namespace

ToGLPointsConverter::ToGLPointsConverter( VorcelScene::ConstPointsPrimitivePtr toConvert )
	:	ToGLConverter( "Converts VorcelScene::PointsPrimitive objects to VorcelGL::PointsPrimitive objects.", VorcelScene::PointsPrimitive::staticTypeId() )
{
	srcParameter()->setValue( boost::const_pointer_cast<VorcelScene::PointsPrimitive>( toConvert ) );
}

ToGLPointsConverter::~ToGLPointsConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLPointsConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	const VorcelScene::PointsPrimitive &points = static_cast<const VorcelScene::PointsPrimitive &>( *src );
	// Called for its check alone; the positions it returns are not needed, since "P" travels with
	// the other variables below.
	Detail::requireVertexPositions( points );

	PointsPrimitivePtr result = new PointsPrimitive( pointsType( points ) );
	// The type chose the kind of primitive; it is no variable of the points themselves.
	Detail::handOverPrimitiveVariables( points.variables, result.get(), "ToGLPointsConverter", "type" );
	return result;
}
