#ifndef VORCELGL_TYPEDSTATECOMPONENT_H
#define VORCELGL_TYPEDSTATECOMPONENT_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/StateComponent.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"

#include <cstring>

namespace VorcelGL
{

/// A state component holding one value under one type id. Each instance provides its own
/// `staticTypeName`, `defaultValue` and `g_description` (and `bind`, when binding it changes GL
/// state) as explicit specialisations, declared with VORCELGL_DECLARE_TYPEDSTATECOMPONENT and
/// defined with VORCELGL_DEFINE_TYPEDSTATECOMPONENT in the one source file that also instantiates it.
template<typename T, unsigned int TId>
class VORCELGL_API TypedStateComponent : public StateComponent
{

	public :

		typedef T ValueType;
		typedef boost::intrusive_ptr<TypedStateComponent> Ptr;
		typedef boost::intrusive_ptr<const TypedStateComponent> ConstPtr;
		typedef StateComponent BaseClass;

		/// Holds `defaultValue()`.
		TypedStateComponent()
			:	m_value( defaultValue() )
		{
		}

		explicit TypedStateComponent( const T &value )
			:	m_value( value )
		{
		}

		~TypedStateComponent() override
		{
		}

		const T &value() const
		{
			return m_value;
		}

		Vorcel::TypeId typeId() const override
		{
			return staticTypeId();
		}

		const char *typeName() const override
		{
			return staticTypeName();
		}

		bool isInstanceOf( Vorcel::TypeId typeId ) const override
		{
			return typeId == staticTypeId() || StateComponent::isInstanceOf( typeId );
		}

		bool isInstanceOf( const char *typeName ) const override
		{
			return ( typeName && !std::strcmp( typeName, staticTypeName() ) ) || StateComponent::isInstanceOf( typeName );
		}

		/// Binds nothing, unless the instance specialises it.
		void bind() const override
		{
		}

		using StateComponent::baseTypeId;
		using Vorcel::RunTimeTyped::inheritsFrom;

		static Vorcel::TypeId staticTypeId()
		{
			return Vorcel::TypeId( TId );
		}

		static const char *staticTypeName();

		static Vorcel::TypeId baseTypeId()
		{
			return StateComponent::staticTypeId();
		}

		static const char *baseTypeName()
		{
			return StateComponent::staticTypeName();
		}

		static const T &defaultValue();

		/// The bases are answered here because the abstract StateComponent is not in the run-time
		/// type registry, so the registry's walk up from this type stops short of them.
		static bool inheritsFrom( Vorcel::TypeId typeId )
		{
			return
				typeId == StateComponent::staticTypeId() ||
				typeId == Bindable::staticTypeId() ||
				typeId == Vorcel::RunTimeTyped::staticTypeId() ||
				Vorcel::RunTimeTyped::inheritsFrom( staticTypeId(), typeId );
		}

		static bool inheritsFrom( const char *typeName )
		{
			if( !typeName )
			{
				return false;
			}
			return
				!std::strcmp( typeName, StateComponent::staticTypeName() ) ||
				!std::strcmp( typeName, Bindable::staticTypeName() ) ||
				!std::strcmp( typeName, Vorcel::RunTimeTyped::staticTypeName() ) ||
				Vorcel::RunTimeTyped::inheritsFrom( staticTypeName(), typeName );
		}

	private :

		static const Description<TypedStateComponent> g_description;

		const T m_value;

};

/// Source and destination factors, the two arguments of glBlendFunc.
struct VORCELGL_API BlendFactors
{
	BlendFactors( GLenum src, GLenum dst )
		:	src( src ), dst( dst )
	{
	}

	BlendFactors( const BlendFactors &other ) = default;

	GLenum src;
	GLenum dst;
};

/// Comparison function and reference value, the two arguments of glAlphaFunc.
struct VORCELGL_API AlphaFunc
{
	AlphaFunc( GLenum mode, float value )
		:	mode( mode ), value( value )
	{
	}

	AlphaFunc( const AlphaFunc &other ) = default;

	GLenum mode;
	float value;
};

/// The space of the renderer's culling test.
enum VORCELGL_API RendererSpace
{
	ObjectSpace = 0,
	WorldSpace = 1
};

} // namespace VorcelGL

/// Declares the specialisations that every instance defines for itself. Use at namespace scope in
/// VorcelGL, after the typedef and before anything instantiates the type.
#define VORCELGL_DECLARE_TYPEDSTATECOMPONENT( TYPE ) \
	template<> const char *TYPE::staticTypeName(); \
	template<> const TYPE::ValueType &TYPE::defaultValue(); \
	template<> const StateComponent::Description<TYPE> TYPE::g_description;

/// Defines the name, the default and the registration of an instance, in the source file that
/// defines it; the registrations of one file run at load in the order of their definitions.
#define VORCELGL_DEFINE_TYPEDSTATECOMPONENT( TYPE, TYPENAME, DEFAULTVALUE ) \
	template<> const char *TYPE::staticTypeName() \
	{ \
		return TYPENAME; \
	} \
	template<> const TYPE::ValueType &TYPE::defaultValue() \
	{ \
		static const TYPE::ValueType value = DEFAULTVALUE; \
		return value; \
	} \
	template<> const StateComponent::Description<TYPE> TYPE::g_description{};

/// A class's own components come from one list of rows, `LIST( X, CLASS )` expanding
/// X( CLASS, member name, value type, type id (its enumerator), default value ) for each row, in
/// the order in which they register at load; each registers as "CLASS::member name". The class
/// declares them among its public members with VORCELGL_TYPEDSTATECOMPONENT_MEMBERS, its header
/// follows the class with VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS (the specialisations each
/// instance defines, and the instantiations, which the library alone makes), and the one source
/// file that registers them defines and instantiates them with
/// VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS.
#define VORCELGL_TYPEDSTATECOMPONENT_MEMBERS( LIST, CLASS ) \
	LIST( VORCELGL_TYPEDSTATECOMPONENT_MEMBER, CLASS )

#define VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS( LIST, CLASS ) \
	LIST( VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENT, CLASS )

/// The definitions first, in the list's order, which is the order of registration; then the
/// explicit instantiations, without which no instance's members would exist in the library.
#define VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENTS( LIST, CLASS ) \
	LIST( VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENT, CLASS ) \
	LIST( VORCELGL_INSTANTIATE_CLASS_TYPEDSTATECOMPONENT, CLASS )

#define VORCELGL_TYPEDSTATECOMPONENT_MEMBER( CLASS, NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	typedef TypedStateComponent<VALUETYPE, ID> NAME; \
	typedef boost::intrusive_ptr<NAME> NAME##Ptr;

#define VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENT( CLASS, NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	VORCELGL_DECLARE_TYPEDSTATECOMPONENT( CLASS::NAME ) \
	extern template class TypedStateComponent<VALUETYPE, ID>;

#define VORCELGL_DEFINE_CLASS_TYPEDSTATECOMPONENT( CLASS, NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	VORCELGL_DEFINE_TYPEDSTATECOMPONENT( CLASS::NAME, #CLASS "::" #NAME, DEFAULTVALUE )

#define VORCELGL_INSTANTIATE_CLASS_TYPEDSTATECOMPONENT( CLASS, NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	template class TypedStateComponent<VALUETYPE, ID>;

/// The components defined with the template, in the order in which they register at load:
/// X( typedef and registered type name, value type, type id (its enumerator), default value ).
#define VORCELGL_TYPEDSTATECOMPONENTS( X ) \
	X( Color, Imath::Color4f, ColorTypeId, Imath::Color4f( 1.0f, 1.0f, 1.0f, 1.0f ) ) \
	X( BlendColorStateComponent, Imath::Color4f, BlendColorStateComponentTypeId, Imath::Color4f( 1.0f, 1.0f, 1.0f, 1.0f ) ) \
	X( BlendFuncStateComponent, BlendFactors, BlendFuncStateComponentTypeId, BlendFactors( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA ) ) \
	X( BlendEquationStateComponent, GLenum, BlendEquationStateComponentTypeId, GLenum( GL_FUNC_ADD ) ) \
	X( AlphaTestStateComponent, bool, AlphaTestStateComponentTypeId, false ) \
	X( AlphaFuncStateComponent, AlphaFunc, AlphaFuncStateComponentTypeId, AlphaFunc( GL_ALWAYS, 0.0f ) ) \
	X( DoubleSidedStateComponent, bool, DoubleSidedStateComponentTypeId, true ) \
	X( RightHandedOrientationStateComponent, bool, RightHandedOrientationStateComponentTypeId, true ) \
	X( LineSmoothingStateComponent, bool, LineSmoothingStateComponentTypeId, false ) \
	X( PointSmoothingStateComponent, bool, PointSmoothingStateComponentTypeId, false ) \
	X( PolygonSmoothingStateComponent, bool, PolygonSmoothingStateComponentTypeId, false ) \
	X( DepthTestStateComponent, bool, DepthTestStateComponentTypeId, true ) \
	X( DepthMaskStateComponent, bool, DepthMaskStateComponentTypeId, true ) \
	X( TransparentShadingStateComponent, bool, TransparentShadingStateComponentTypeId, false ) \
	X( BoundColorStateComponent, Imath::Color4f, BoundColorStateComponentTypeId, Imath::Color4f( 0.36f, 0.8f, 0.85f, 1.0f ) ) \
	X( WireframeColorStateComponent, Imath::Color4f, WireframeColorStateComponentTypeId, Imath::Color4f( 0.25f, 0.6f, 0.85f, 1.0f ) ) \
	X( OutlineColorStateComponent, Imath::Color4f, OutlineColorStateComponentTypeId, Imath::Color4f( 0.85f, 0.75f, 0.45f, 1.0f ) ) \
	X( PointColorStateComponent, Imath::Color4f, PointColorStateComponentTypeId, Imath::Color4f( 0.85f, 0.45f, 0.0f, 1.0f ) ) \
	X( CullingSpaceStateComponent, RendererSpace, CullingSpaceStateComponentTypeId, ObjectSpace ) \
	X( CullingBoxStateComponent, Imath::Box3f, CullingBoxStateComponentTypeId, Imath::Box3f() ) \
	X( ProceduralThreadingStateComponent, bool, ProceduralThreadingStateComponentTypeId, true ) \
	X( CameraVisibilityStateComponent, bool, CameraVisibilityStateComponentTypeId, true ) \
	X( AutomaticInstancingStateComponent, bool, AutomaticInstancingStateComponentTypeId, true )

namespace VorcelGL
{

#define VORCELGL_TYPEDSTATECOMPONENT_TYPEDEF( NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	typedef TypedStateComponent<VALUETYPE, ID> NAME; \
	VORCELGL_DECLARE_TYPEDSTATECOMPONENT( NAME ) \
	VORCEL_DECLAREPTR( NAME )

VORCELGL_TYPEDSTATECOMPONENTS( VORCELGL_TYPEDSTATECOMPONENT_TYPEDEF )

#undef VORCELGL_TYPEDSTATECOMPONENT_TYPEDEF

// The components whose binding changes GL state; the rest bind nothing.
template<> void Color::bind() const;
template<> void BlendColorStateComponent::bind() const;
template<> void BlendFuncStateComponent::bind() const;
template<> void BlendEquationStateComponent::bind() const;
template<> void AlphaTestStateComponent::bind() const;
template<> void AlphaFuncStateComponent::bind() const;
template<> void DoubleSidedStateComponent::bind() const;
template<> void RightHandedOrientationStateComponent::bind() const;
template<> void LineSmoothingStateComponent::bind() const;
template<> void PointSmoothingStateComponent::bind() const;
template<> void PolygonSmoothingStateComponent::bind() const;
template<> void DepthTestStateComponent::bind() const;
template<> void DepthMaskStateComponent::bind() const;

// Instantiated once, in the library.
#define VORCELGL_TYPEDSTATECOMPONENT_EXTERN( NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	extern template class TypedStateComponent<VALUETYPE, ID>;

VORCELGL_TYPEDSTATECOMPONENTS( VORCELGL_TYPEDSTATECOMPONENT_EXTERN )

#undef VORCELGL_TYPEDSTATECOMPONENT_EXTERN

} // namespace VorcelGL

#endif // VORCELGL_TYPEDSTATECOMPONENT_H
