#ifndef VORCELGL_TOGLCAMERACONVERTER_H
#define VORCELGL_TOGLCAMERACONVERTER_H

#include "VorcelGL/Camera.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/Camera.h"

namespace VorcelGL
{

/// Makes a Camera of a framework camera: an identity transform (callers set the transform
/// themselves), orthographic exactly when the projection is "orthographic", and the camera's
/// resolution, screen window at unit distance and clipping planes. Makes no GL call.
class VORCELGL_API ToGLCameraConverter : public ToGLConverter
{

	public :

		typedef VorcelScene::Camera InputType;
		typedef Camera ResultType;

		VORCEL_DECLARE_RUNTIMETYPED( ToGLCameraConverter, ToGLCameraConverterTypeId, "VorcelGL::ToGLCameraConverter", ToGLConverter )

		explicit ToGLCameraConverter( VorcelScene::ConstCameraPtr toConvert );
		~ToGLCameraConverter() override;

	protected :

		Vorcel::RunTimeTypedPtr doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const override;

	private :

		static ConverterDescription<ToGLCameraConverter> g_description;

};

VORCEL_DECLAREPTR( ToGLCameraConverter )

} // namespace VorcelGL

#endif // VORCELGL_TOGLCAMERACONVERTER_H
