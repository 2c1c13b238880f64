/*
 * Builds a GL camera from a scene camera's projection, resolution, frustum and clipping planes,
 * and gives it the identity as its matrix.
 */
#include "VorcelGL/ToGLCameraConverter.h"

#include "Vorcel/ObjectParameter.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( ToGLCameraConverter )

ToGLConverter::ConverterDescription<ToGLCameraConverter> ToGLCameraConverter::g_description;

ToGLCameraConverter::ToGLCameraConverter( VorcelScene::ConstCameraPtr toConvert )
	:	ToGLConverter( "Converts VorcelScene::Camera objects to VorcelGL::Camera objects.", VorcelScene::Camera::staticTypeId() )
{
	srcParameter()->setValue( boost::const_pointer_cast<VorcelScene::Camera>( toConvert ) );
}

ToGLCameraConverter::~ToGLCameraConverter()
{
}

Vorcel::RunTimeTypedPtr ToGLCameraConverter::doConversion( Vorcel::ConstObjectPtr src, Vorcel::ConstCompoundObjectPtr operands ) const
{
	// The cast is unchecked: src must be a non-null Camera, the type the constructor names to the
	// base class.
	const VorcelScene::Camera &camera = static_cast<const VorcelScene::Camera &>( *src );
	// Just the exact string "orthographic" passes true; another spelling or an unknown projection
	// passes false.
	return new Camera(
		Imath::M44f(),
		camera.getProjection() == "orthographic",
		camera.getResolution(),
		camera.frustum(),
		camera.getClippingPlanes()
	);
}
