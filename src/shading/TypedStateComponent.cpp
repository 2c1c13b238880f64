#include "VorcelGL/TypedStateComponent.h"

#include "DeferredGLState.h"
#include "../resources/GLScopes.h"

namespace VorcelGL
{

namespace
{

void enable( GLenum capability, bool on )
{
	if( on )
	{
		glEnable( capability );
	}
	else
	{
		glDisable( capability );
	}
}

} // namespace

template<>
void Color::bind() const
{
	const Imath::Color4f &c = value();
	// Inside a scene the colour goes to GL just before something reads it.
	if( Detail::DeferredGLState *deferred = Detail::DeferredGLState::active() )
	{
		deferred->color( c.getValue() );
		return;
	}
	glColor4f( c.r, c.g, c.b, c.a );
	// Now, while the binder's attribute level is the open one.
	Detail::flushCurrentVertexState();
}

template<>
void BlendColorStateComponent::bind() const
{
	// An entry point past GL 1.1: absent when the extension loader found none, and then calling it
	// would jump through a null pointer.
	if( glBlendColor )
	{
		const Imath::Color4f &c = value();
		glBlendColor( c.r, c.g, c.b, c.a );
	}
}

template<>
void BlendFuncStateComponent::bind() const
{
	glBlendFunc( value().src, value().dst );
}

template<>
void BlendEquationStateComponent::bind() const
{
	if( glBlendEquation )
	{
		glBlendEquation( value() );
	}
}

template<>
void AlphaTestStateComponent::bind() const
{
	enable( GL_ALPHA_TEST, value() );
}

template<>
void AlphaFuncStateComponent::bind() const
{
	glAlphaFunc( value().mode, value().value );
}

template<>
void DoubleSidedStateComponent::bind() const
{
	// Double-sided means nothing is culled.
	enable( GL_CULL_FACE, !value() );
}

template<>
void RightHandedOrientationStateComponent::bind() const
{
	glFrontFace( value() ? GL_CCW : GL_CW );
}

template<>
void LineSmoothingStateComponent::bind() const
{
	enable( GL_LINE_SMOOTH, value() );
}

template<>
void PointSmoothingStateComponent::bind() const
{
	enable( GL_POINT_SMOOTH, value() );
}

template<>
void PolygonSmoothingStateComponent::bind() const
{
	enable( GL_POLYGON_SMOOTH, value() );
}

template<>
void DepthTestStateComponent::bind() const
{
	enable( GL_DEPTH_TEST, value() );
}

template<>
void DepthMaskStateComponent::bind() const
{
	if( Detail::DeferredGLState *deferred = Detail::DeferredGLState::active() )
	{
		deferred->depthMask( value() );
		return;
	}
	glDepthMask( value() ? GL_TRUE : GL_FALSE );
}

// Names, defaults and registrations, in the table's order, which is the order of registration at
// load; then the explicit instantiations, without which no instance's members would exist here.
#define VORCELGL_TYPEDSTATECOMPONENT_DEFINITION( NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	VORCELGL_DEFINE_TYPEDSTATECOMPONENT( NAME, #NAME, DEFAULTVALUE )

VORCELGL_TYPEDSTATECOMPONENTS( VORCELGL_TYPEDSTATECOMPONENT_DEFINITION )

#define VORCELGL_TYPEDSTATECOMPONENT_INSTANTIATION( NAME, VALUETYPE, ID, DEFAULTVALUE ) \
	template class TypedStateComponent<VALUETYPE, ID>;

VORCELGL_TYPEDSTATECOMPONENTS( VORCELGL_TYPEDSTATECOMPONENT_INSTANTIATION )

} // namespace VorcelGL
