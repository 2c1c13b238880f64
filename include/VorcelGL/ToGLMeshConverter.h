#ifndef VORCELGL_TOGLMESHCONVERTER_H
#define VORCELGL_TOGLMESHCONVERTER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/MeshPrimitive.h"

namespace VorcelGL
{

/// Makes a MeshPrimitive of a framework mesh: on a copy of the mesh it adds normals when there is
/// no "N" at all (one per face for "linear" meshes, one per vertex otherwise), triangulates it and
/// makes every variable face-varying, then hands the variables to the new primitive in name order.
/// Makes no GL call and changes nothing but its own copies, so conversions may run on any thread,
/// several at once, as long as nobody changes the source mesh meanwhile.
class VORCELGL_API ToGLMeshConverter : public ToGLConverter
{

	public :

		typedef VorcelScene::MeshPrimitive InputType;
		typedef MeshPrimitive ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLMeshConverter, ToGLMeshConverterTypeId, "VorcelGL::ToGLMeshConverter", ToGLConverter )

		explicit ToGLMeshConverter( VorcelScene::ConstMeshPrimitivePtr toConvert );
		~ToGLMeshConverter() override;

	protected :

		/// Throws Vorcel::Exception when "P" is not Vertex V3f vector data; a variable without data is
		/// skipped with a Warning under "ToGLMeshConverter". Whatever the framework's mesh operations
		/// or the primitive throw passes through.
		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLMeshConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLMeshConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLMESHCONVERTER_H
