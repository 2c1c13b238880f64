/*
 * Holds a camera as a private copy of its parameters plus the values worked out from them. The
 * constructor does all the reading and checking, falling back on defaults for what is absent, so
 * the getters and frustum() merely use finished values. Copying, comparing and hashing go through
 * the parameters alone, and that holds up only while every other member is derived from them.
 */
#include "VorcelScene/Camera.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "boost/format.hpp"

#include <cmath>

using namespace Vorcel;
using namespace VorcelScene;

VORCEL_DEFINE_RUNTIMETYPED( Camera )

namespace
{

/// The named parameter when it is there; throws when it is there as anything but a T.
template<typename T>
const T *parameter( const CompoundData *parameters, const char *name )
{
	const CompoundDataMap &map = parameters->readable();
	const CompoundDataMap::const_iterator it = map.find( name );
	if( it == map.end() )
	{
		return nullptr;
	}
	// An entry of the wrong type is an error rather than absent, so a mistyped parameter can't
	// silently turn into a default.
	if( const T *result = runTimeCast<T>( it->second.get() ) )
	{
		return result;
	}
	throw Exception(
		boost::str(
			boost::format( "Camera parameter \"%s\" must be %s, not %s." ) %
				name % T::staticTypeName() % ( it->second ? it->second->typeName() : "null" )
		)
	);
}

// Always throws. The callers carry on to store the value right after their check, so this must not
// return.
void invalid( const char *name, const std::string &reason )
{
	throw Exception( boost::str( boost::format( "Camera parameter \"%s\" %s." ) % name % reason ) );
}

} // namespace

// The initialisers are the defaults for absent parameters. The screen window has none because its
// default depends on the resolution, and the constructor sets it on both paths.
struct Camera::MemberData
{
	ConstCompoundDataPtr parameters;
	std::string projection = "perspective";
	float fieldOfView = 90.0f;
	Imath::V2i resolution = Imath::V2i( 640, 480 );
	Imath::Box2f screenWindow;
	Imath::V2f clippingPlanes = Imath::V2f( 0.01f, 100000.0f );
};

Camera::Camera( ConstCompoundDataPtr parameters )
	:	m_data( new MemberData )
{
	// A copy of our own, so that nobody can change a camera behind the checks below.
	m_data->parameters = parameters ? boost::static_pointer_cast<const CompoundData>( parameters->copy() ) : new CompoundData;
	const CompoundData *p = m_data->parameters.get();

	if( const StringData *d = parameter<StringData>( p, "projection" ) )
	{
		m_data->projection = d->readable();
	}

	if( const FloatData *d = parameter<FloatData>( p, "projection:fov" ) )
	{
		// Written so that NaN fails too.
		if( !( d->readable() > 0.0f && d->readable() < 180.0f ) )
		{
			invalid( "projection:fov", boost::str( boost::format( "must lie between 0 and 180 degrees, not %g" ) % d->readable() ) );
		}
		m_data->fieldOfView = d->readable();
	}

	// Must be read before the screen window, whose default uses the resolution, and must be
	// positive because that default divides by it.
	if( const V2iData *d = parameter<V2iData>( p, "resolution" ) )
	{
		const Imath::V2i &r = d->readable();
		if( r.x <= 0 || r.y <= 0 )
		{
			invalid( "resolution", boost::str( boost::format( "must be positive, not %d x %d" ) % r.x % r.y ) );
		}
		m_data->resolution = r;
	}

	if( const Box2fData *d = parameter<Box2fData>( p, "screenWindow" ) )
	{
		const Imath::Box2f &w = d->readable();
		// The comparisons refuse NaN and boxes without area, but an infinite corner can pass them,
		// so each corner is tested as well.
		if( !( w.min.x < w.max.x && w.min.y < w.max.y ) || !std::isfinite( w.min.x ) || !std::isfinite( w.min.y ) || !std::isfinite( w.max.x ) || !std::isfinite( w.max.y ) )
		{
			invalid( "screenWindow", boost::str( boost::format( "must have finite corners and an area, not (%g, %g) - (%g, %g)" ) % w.min.x % w.min.y % w.max.x % w.max.y ) );
		}
		m_data->screenWindow = w;
	}
	else
	{
		// -1 to 1 on the shorter axis, the aspect ratio's worth on the longer one.
		const float aspect = float( m_data->resolution.x ) / float( m_data->resolution.y );
		// 640 x 480 has an aspect of 1.333 and gives (-1.333, -1) to (1.333, 1). Turned to 480 x
		// 640 it is 0.75 and gives (-1, -1.333) to (1, 1.333).
		const Imath::V2f half = aspect >= 1.0f ? Imath::V2f( aspect, 1.0f ) : Imath::V2f( 1.0f, 1.0f / aspect );
		m_data->screenWindow = Imath::Box2f( -half, half );
	}

	if( const V2fData *d = parameter<V2fData>( p, "clippingPlanes" ) )
	{
		const Imath::V2f &c = d->readable();
		// The negated comparison catches NaN, here and in the far test, where equal planes are
		// refused too.
		if( !( c.x > 0.0f ) || !std::isfinite( c.x ) )
		{
			invalid( "clippingPlanes", boost::str( boost::format( "must have a positive near distance, not %g" ) % c.x ) );
		}
		if( !( c.y > c.x ) || !std::isfinite( c.y ) )
		{
			invalid( "clippingPlanes", boost::str( boost::format( "must have a finite far distance beyond the near one, not %g to %g" ) % c.x % c.y ) );
		}
		m_data->clippingPlanes = c;
	}
}

Camera::~Camera()
{
}

const std::string &Camera::getProjection() const
{
	return m_data->projection;
}

const Imath::V2i &Camera::getResolution() const
{
	return m_data->resolution;
}

// The screen window as it lies at distance 1 from a perspective camera. An orthographic window
// doesn't grow with distance and is returned unscaled; any other projection name is treated as
// perspective.
Imath::Box2f Camera::frustum() const
{
	if( m_data->projection == "orthographic" )
	{
		return m_data->screenWindow;
	}
	// Dividing by 360 rather than 180 halves the angle while turning it into radians. A field of
	// view of 90 degrees gives tan( 45 ) = 1 and leaves the window alone; 60 degrees scales it by
	// about 0.577.
	const float scale = float( std::tan( double( m_data->fieldOfView ) * M_PI / 360.0 ) );
	return Imath::Box2f( m_data->screenWindow.min * scale, m_data->screenWindow.max * scale );
}

const Imath::V2f &Camera::getClippingPlanes() const
{
	return m_data->clippingPlanes;
}

const CompoundData *Camera::parameters() const
{
	return m_data->parameters.get();
}

ObjectPtr Camera::copy() const
{
	// Goes back through the constructor, which takes its own copy of the parameters and derives
	// the other members again.
	return new Camera( m_data->parameters );
}

bool Camera::isEqualTo( const Object *other ) const
{
	// The static_cast below needs other to be a Camera and rests on this test having passed.
	if( !Object::isEqualTo( other ) )
	{
		return false;
	}
	// Everything else follows from the parameters.
	return m_data->parameters->isEqualTo( static_cast<const Camera *>( other )->m_data->parameters.get() );
}

void Camera::hash( MurmurHash &h ) const
{
	Object::hash( h );
	m_data->parameters->hash( h );
}

size_t Camera::memoryUsage() const
{
	return Object::memoryUsage() + sizeof( MemberData ) + m_data->projection.capacity() + m_data->parameters->memoryUsage();
}
