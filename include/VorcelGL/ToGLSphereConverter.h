#ifndef VORCELGL_TOGLSPHERECONVERTER_H
#define VORCELGL_TOGLSPHERECONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/SpherePrimitive.h"

namespace VorcelGL
{

/// Makes a SpherePrimitive of the framework sphere's radius, z range and sweep, and hands it the
/// sphere's variables in name order. The shape comes from the four numbers, so no "P" is needed.
/// Reads the source only and makes no GL call, so conversions may run on any thread.
class VORCELGL_API ToGLSphereConverter : public ToGLConverter
{

	public :

		typedef VorcelScene::SpherePrimitive InputType;
		typedef SpherePrimitive ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLSphereConverter, ToGLSphereConverterTypeId, "VorcelGL::ToGLSphereConverter", ToGLConverter )

		explicit ToGLSphereConverter( VorcelScene::ConstSpherePrimitivePtr toConvert );
		~ToGLSphereConverter() override;

	protected :

		/// A variable without data is skipped with a Warning under "ToGLSphereConverter".
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLSphereConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLSphereConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLSPHERECONVERTER_H
