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
	BindableTypeId = 105007,
	TextureTypeId = 105008,
	ShaderTypeId = 105010,
	ShaderStateComponentTypeId = 105025,
	FrameBufferTypeId = 105026,
	DepthTextureTypeId = 105027,
	ColorTextureTypeId = 105028,
	NameStateComponentTypeId = 105044,
	ToGLConverterTypeId = 105045,
	LuminanceTextureTypeId = 105059,
	AlphaTextureTypeId = 105060,
	ToGLTextureConverterTypeId = 105065,
	SplineToGLTextureConverterTypeId = 105066,
	BufferTypeId = 105077,
	ToGLBufferConverterTypeId = 105078,
	UIntTextureTypeId = 105079,
};

} // namespace VorcelGL

#endif // VORCELGL_TYPEIDS_H
