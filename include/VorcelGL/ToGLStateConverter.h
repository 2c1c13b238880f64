#ifndef VORCELGL_TOGLSTATECONVERTER_H
#define VORCELGL_TOGLSTATECONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/State.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/CompoundObject.h"

namespace VorcelGL
{

/// Makes a partial State of an attribute set: one component for each of the renderer attribute
/// names it understands (the primitive drawing switches, widths and colours, GL points and lines,
/// smoothing, "doubleSided", "gl:depthTest") and for "gl:surface", a VorcelScene::Shader or a
/// ShaderNetwork with an output shader, which becomes a ShaderStateComponent. Other names are
/// ignored. Makes no GL call.
///
/// The table of names is built once, safely against concurrent first use. Conversions of sets
/// without "gl:surface" share nothing mutable; "gl:surface" reads sources through the default
/// shader loader and makes components with the default loaders, which take no lock, so such
/// conversions must not run alongside other users of those loaders. The converter registry finds
/// it for Vorcel::CompoundObject to State.
class VORCELGL_API ToGLStateConverter : public ToGLConverter
{

	public :

		typedef Vorcel::CompoundObject InputType;
		typedef State ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLStateConverter, ToGLStateConverterTypeId, "VorcelGL::ToGLStateConverter", ToGLConverter )

		explicit ToGLStateConverter( Vorcel::ConstCompoundObjectPtr toConvert );
		~ToGLStateConverter() override;

	protected :

		/// Throws Vorcel::Exception, returning no partial state: "Expected a CompoundObject" for a
		/// source of another kind, "Expected data of type \"%s\"" (the framework's name of the data
		/// type wanted) for a value of a bool, float or colour attribute of another type,
		/// "Expected data of type StringData" and "Unsupported value \"%s\"." for
		/// "gl:pointsPrimitive:useGLPoints", and "Expected a Shader" for "gl:surface".
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLStateConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLStateConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLSTATECONVERTER_H
