#ifndef VORCELGL_TYPEIDS_H
#define VORCELGL_TYPEIDS_H

/// Every run-time type id the library owns, classes and state components alike, one row each:
/// X( enumerator, id ). The framework leaves 105000-105999 to the library; the ids left out
/// below are free.
#define VORCELGL_TYPEIDS( X ) \
	X( StateTypeId, 105000 ) \
	X( StateComponentTypeId, 105001 ) \
	X( PrimitiveDrawBoundTypeId, 105002 ) \
	X( PrimitiveDrawWireframeTypeId, 105003 ) \
	X( PrimitiveDrawSolidTypeId, 105004 ) \
	X( PrimitiveDrawOutlineTypeId, 105005 ) \
	X( RenderableTypeId, 105006 ) \
	X( BindableTypeId, 105007 ) \
	X( TextureTypeId, 105008 ) \
	X( RendererTypeId, 105009 ) \
	X( ShaderTypeId, 105010 ) \
	X( PrimitiveTypeId, 105011 ) \
	X( PointsPrimitiveTypeId, 105012 ) \
	X( DiskPrimitiveTypeId, 105013 ) \
	X( MeshPrimitiveTypeId, 105014 ) \
	X( QuadPrimitiveTypeId, 105015 ) \
	X( SpherePrimitiveTypeId, 105016 ) \
	X( BoxPrimitiveTypeId, 105017 ) \
	X( RendererImplementationTypeId, 105018 ) \
	X( DeferredRendererImplementationTypeId, 105019 ) \
	X( PrimitiveWireframeWidthTypeId, 105020 ) \
	X( PrimitiveOutlineWidthTypeId, 105021 ) \
	X( PrimitiveDrawPointsTypeId, 105022 ) \
	X( PrimitivePointWidthTypeId, 105023 ) \
	X( ColorTypeId, 105024 ) \
	X( ShaderStateComponentTypeId, 105025 ) \
	X( FrameBufferTypeId, 105026 ) \
	X( DepthTextureTypeId, 105027 ) \
	X( ColorTextureTypeId, 105028 ) \
	X( ImmediateRendererImplementationTypeId, 105029 ) \
	X( BlendFuncStateComponentTypeId, 105030 ) \
	X( BlendColorStateComponentTypeId, 105031 ) \
	X( BlendEquationStateComponentTypeId, 105032 ) \
	X( TransparentShadingStateComponentTypeId, 105033 ) \
	X( PrimitiveTransparencySortTypeId, 105034 ) \
	X( BoundColorStateComponentTypeId, 105035 ) \
	X( WireframeColorStateComponentTypeId, 105036 ) \
	X( OutlineColorStateComponentTypeId, 105037 ) \
	X( PointColorStateComponentTypeId, 105038 ) \
	X( CameraTypeId, 105039 ) \
	X( PointsPrimitiveUseGLPointsTypeId, 105042 ) \
	X( PointsPrimitiveGLPointWidthTypeId, 105043 ) \
	X( NameStateComponentTypeId, 105044 ) \
	X( ToGLConverterTypeId, 105045 ) \
	X( ToGLCameraConverterTypeId, 105046 ) \
	X( DoubleSidedStateComponentTypeId, 105047 ) \
	X( RightHandedOrientationStateComponentTypeId, 105048 ) \
	X( CurvesPrimitiveTypeId, 105049 ) \
	X( CurvesPrimitiveGLLineWidthTypeId, 105050 ) \
	X( CurvesPrimitiveUseGLLinesTypeId, 105051 ) \
	X( CurvesPrimitiveIgnoreBasisTypeId, 105052 ) \
	X( ToGLMeshConverterTypeId, 105053 ) \
	X( FontTypeId, 105054 ) \
	X( TextPrimitiveTypeId, 105055 ) \
	X( PointSmoothingStateComponentTypeId, 105056 ) \
	X( LineSmoothingStateComponentTypeId, 105057 ) \
	X( PolygonSmoothingStateComponentTypeId, 105058 ) \
	X( LuminanceTextureTypeId, 105059 ) \
	X( AlphaTextureTypeId, 105060 ) \
	X( GroupTypeId, 105061 ) \
	X( SceneTypeId, 105062 ) \
	X( TextPrimitiveTypeTypeId, 105063 ) \
	X( ToGLCurvesConverterTypeId, 105064 ) \
	X( ToGLTextureConverterTypeId, 105065 ) \
	X( SplineToGLTextureConverterTypeId, 105066 ) \
	X( CullingSpaceStateComponentTypeId, 105067 ) \
	X( CullingBoxStateComponentTypeId, 105068 ) \
	X( ToGLPointsConverterTypeId, 105069 ) \
	X( ProceduralThreadingStateComponentTypeId, 105070 ) \
	X( DepthTestStateComponentTypeId, 105071 ) \
	X( CameraVisibilityStateComponentTypeId, 105072 ) \
	X( DepthMaskStateComponentTypeId, 105073 ) \
	X( AlphaTestStateComponentTypeId, 105074 ) \
	X( AlphaFuncStateComponentTypeId, 105075 ) \
	X( AutomaticInstancingStateComponentTypeId, 105076 ) \
	X( BufferTypeId, 105077 ) \
	X( ToGLBufferConverterTypeId, 105078 ) \
	X( UIntTextureTypeId, 105079 ) \
	X( PrimitiveSelectableTypeId, 105080 ) \
	X( ToGLStateConverterTypeId, 105081 ) \
	X( ToGLSphereConverterTypeId, 105082 )

/// Expands to a switch with a case per row of the list: two rows of equal id are two equal case
/// labels, which do not compile, and a row outside the library's range fails its assertion.
#define VORCELGL_CHECK_TYPEIDS( LIST ) \
	switch( 0 ) \
	{ \
		LIST( VORCELGL_TYPEID_CASE ) \
		default : \
			break; \
	}

#define VORCELGL_TYPEID_CASE( NAME, ID ) \
	case ID : \
		static_assert( ID >= 105000 && ID <= 105999, #NAME " lies outside the library's type ids" ); \
		break;

namespace VorcelGL
{

/// Run-time type ids of the library's classes and state components, cast into Vorcel::TypeId
/// where the framework wants one.
enum TypeId
{
#define VORCELGL_TYPEID_ENUMERATOR( NAME, ID ) NAME = ID,
	VORCELGL_TYPEIDS( VORCELGL_TYPEID_ENUMERATOR )
#undef VORCELGL_TYPEID_ENUMERATOR
};

namespace Detail
{

/// Never called: it is there to be compiled wherever the ids are seen.
inline void checkTypeIds()
{
	VORCELGL_CHECK_TYPEIDS( VORCELGL_TYPEIDS )
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_TYPEIDS_H
