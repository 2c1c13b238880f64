#include "VorcelGL/Camera.h"

#include "VorcelGL/GL.h"

#include "Vorcel/Exception.h"

#include "boost/format.hpp"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Camera )

namespace
{

// Imath's non-throwing inverse: a singular matrix inverts to the identity.
Imath::M44f inverse( const Imath::M44f &m )
{
	return m.inverse( false );
}

Imath::M44f glMatrix( GLenum query )
{
	Imath::M44f result;
	glGetFloatv( query, result.getValue() );
	return result;
}

} // namespace

struct Camera::MemberData
{
	Imath::M44f transform;
	bool orthographic;
	Imath::V2i resolution;
	Imath::Box2f normalizedScreenWindow;
	Imath::V2f clippingPlanes;
};

Camera::Camera( const Imath::M44f &transform, bool orthographic, const Imath::V2i &resolution,
	const Imath::Box2f &normalizedScreenWindow, const Imath::V2f &clippingPlanes )
	:	m_data( new MemberData{ transform, orthographic, resolution, normalizedScreenWindow, clippingPlanes } )
{
}

Camera::~Camera()
{
}

void Camera::setTransform( const Imath::M44f &transform )
{
	m_data->transform = transform;
}

const Imath::M44f &Camera::getTransform() const
{
	return m_data->transform;
}

void Camera::setResolution( const Imath::V2i &resolution )
{
	m_data->resolution = resolution;
}

const Imath::V2i &Camera::getResolution() const
{
	return m_data->resolution;
}

void Camera::setNormalizedScreenWindow( const Imath::Box2f &normalizedScreenWindow )
{
	m_data->normalizedScreenWindow = normalizedScreenWindow;
}

const Imath::Box2f &Camera::getNormalizedScreenWindow() const
{
	return m_data->normalizedScreenWindow;
}

void Camera::setClippingPlanes( const Imath::V2f &clippingPlanes )
{
	m_data->clippingPlanes = clippingPlanes;
}

const Imath::V2f &Camera::getClippingPlanes() const
{
	return m_data->clippingPlanes;
}

void Camera::render( State *currentState ) const
{
	const Imath::Box2f &window = m_data->normalizedScreenWindow;
	const float nearPlane = m_data->clippingPlanes[0];
	const float farPlane = m_data->clippingPlanes[1];

	// The screen window lies at distance 1; a perspective frustum wants it on the near plane.
	const float scale = m_data->orthographic ? 1.0f : nearPlane;
	const float left = window.min.x * scale;
	const float right = window.max.x * scale;
	const float bottom = window.min.y * scale;
	const float top = window.max.y * scale;
	// GL refuses a volume without width, height or depth (and a perspective one that does not lie
	// in front of the eye) with an error, keeping the projection it had: say so instead. A tiny
	// field of view or near distance makes the window vanish in single precision.
	if( left == right || bottom == top || nearPlane == farPlane || ( !m_data->orthographic && ( nearPlane <= 0.0f || farPlane <= 0.0f ) ) )
	{
		throw Vorcel::Exception(
			boost::str(
				boost::format( "VorcelGL::Camera : GL cannot project the window (%g, %g) - (%g, %g) between %g and %g." ) %
					left % bottom % right % top % nearPlane % farPlane
			)
		);
	}

	glMatrixMode( GL_PROJECTION );
	glLoadIdentity();
	if( m_data->orthographic )
	{
		glOrtho( left, right, bottom, top, nearPlane, farPlane );
	}
	else
	{
		glFrustum( left, right, bottom, top, nearPlane, farPlane );
	}

	setModelViewMatrix();
}

void Camera::setModelViewMatrix() const
{
	glMatrixMode( GL_MODELVIEW );
	glLoadIdentity();
	glMultMatrixf( inverse( m_data->transform ).getValue() );
}

Imath::Box3f Camera::bound() const
{
	return Imath::Box3f();
}

Imath::M44f Camera::matrix()
{
	return glMatrix( GL_MODELVIEW_MATRIX );
}

Imath::M44f Camera::projectionMatrix()
{
	return glMatrix( GL_PROJECTION_MATRIX );
}

bool Camera::perspectiveProjection()
{
	// Written so that a NaN counts as perspective.
	return !( projectionMatrix()[2][3] == 0.0f );
}

Imath::V3f Camera::viewDirectionInObjectSpace()
{
	Imath::V3f result;
	inverse( matrix() ).multDirMatrix( Imath::V3f( 0, 0, -1 ), result );
	return result;
}

Imath::V3f Camera::upInObjectSpace()
{
	Imath::V3f result;
	inverse( matrix() ).multDirMatrix( Imath::V3f( 0, 1, 0 ), result );
	return result;
}

Imath::V3f Camera::positionInObjectSpace()
{
	Imath::V3f result;
	inverse( matrix() ).multVecMatrix( Imath::V3f( 0 ), result );
	return result;
}
