#ifndef VORCELGL_TYPEIDS_H
#define VORCELGL_TYPEIDS_H

namespace VorcelGL
{

/// Run-time type ids of the library's classes, cast into Vorcel::TypeId where the framework wants one.
/// The library owns 105000-105082.
enum TypeId
{
	StateTypeId = 105000,
	StateComponentTypeId = 105001,
	RenderableTypeId = 105006,
	BindableTypeId = 105007,
	TextureTypeId = 105008,
	RendererTypeId = 105009,
	ShaderTypeId = 105010,
	PrimitiveTypeId = 105011,
	PointsPrimitiveTypeId = 105012,
	DiskPrimitiveTypeId = 105013,
	MeshPrimitiveTypeId = 105014,
	QuadPrimitiveTypeId = 105015,
	SpherePrimitiveTypeId = 105016,
	BoxPrimitiveTypeId = 105017,
	RendererImplementationTypeId = 105018,
	DeferredRendererImplementationTypeId = 105019,
	ShaderStateComponentTypeId = 105025,
	FrameBufferTypeId = 105026,
	DepthTextureTypeId = 105027,
	ColorTextureTypeId = 105028,
	ImmediateRendererImplementationTypeId = 105029,
	CameraTypeId = 105039,
	NameStateComponentTypeId = 105044,
	ToGLConverterTypeId = 105045,
	ToGLCameraConverterTypeId = 105046,
	CurvesPrimitiveTypeId = 105049,
	ToGLMeshConverterTypeId = 105053,
	FontTypeId = 105054,
	TextPrimitiveTypeId = 105055,
	LuminanceTextureTypeId = 105059,
	AlphaTextureTypeId = 105060,
	GroupTypeId = 105061,
	SceneTypeId = 105062,
	ToGLCurvesConverterTypeId = 105064,
	ToGLTextureConverterTypeId = 105065,
	SplineToGLTextureConverterTypeId = 105066,
	ToGLPointsConverterTypeId = 105069,
	BufferTypeId = 105077,
	ToGLBufferConverterTypeId = 105078,
	UIntTextureTypeId = 105079,
	ToGLStateConverterTypeId = 105081,
	ToGLSphereConverterTypeId = 105082,
};

} // namespace VorcelGL

#endif // VORCELGL_TYPEIDS_H
