#ifndef VORCELGL_TOGLPOINTSCONVERTER_H
#define VORCELGL_TOGLPOINTSCONVERTER_H

#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/PointsPrimitive.h"

namespace VorcelGL
{

/// Makes a PointsPrimitive of framework points. The string variable "type" (Constant, else
/// Uniform) picks the point type: "particle", "disk" and "blobby" are disks, "sphere" spheres,
/// "patch" quads and "gl:point" GL points; without it the points are disks. Every other variable is
/// handed over as it is, in name order. Reads the source only and makes no GL call, so conversions
/// may run on any thread.
class VORCELGL_API ToGLPointsConverter : public ToGLConverter
{

	public :

		typedef VorcelScene::PointsPrimitive InputType;
		typedef PointsPrimitive ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLPointsConverter, ToGLPointsConverterTypeId, "VorcelGL::ToGLPointsConverter", ToGLConverter )

		explicit ToGLPointsConverter( VorcelScene::ConstPointsPrimitivePtr toConvert );
		~ToGLPointsConverter() override;

	protected :

		/// Throws Vorcel::Exception when "P" is not Vertex V3f vector data. An unknown type string is
		/// reported at Warning level under "ToGLPointsConverter::doConversion" and gives disks; a
		/// variable without data is skipped with a Warning under "ToGLPointsConverter".
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLPointsConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLPointsConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLPOINTSCONVERTER_H
