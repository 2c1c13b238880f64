/*
 * Describes a sphere, possibly cut in z and in sweep angle, by four numbers fixed at construction.
 * The constructor checks the z limits, which are fractions of the radius, and the other methods
 * rely on them. Rendering passes the numbers and the inherited variables to `Renderer::sphere()`.
 * Copying, hashing and comparing combine the Primitive part with these four fields, so a new field
 * must be added to each.
 */
#include "VorcelScene/SpherePrimitive.h"

#include "VorcelScene/Renderer.h"

#include "boost/format.hpp"

#include <cmath>

using namespace Vorcel;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( SpherePrimitive )

struct SpherePrimitive::MemberData
{
	float radius;
	float zMin;
	float zMax;
	float thetaMax;
};

SpherePrimitive::SpherePrimitive( float radius, float zMin, float zMax, float thetaMax )
	:	m_data( new MemberData{ radius, zMin, zMax, thetaMax } )
{
	// Written so that NaN fails too.
	if( !( zMin >= -1.0f && zMax <= 1.0f && zMin <= zMax ) )
	{
		// Equal limits pass, but 0.5 and 0.2 throw. Radius and thetaMax are not checked.
		throw InvalidArgumentException(
			boost::str( boost::format( "SpherePrimitive : zMin and zMax must lie within -1 to 1, with zMin not above zMax (got %g and %g)." ) % zMin % zMax )
		);
	}
}

SpherePrimitive::~SpherePrimitive()
{
}

float SpherePrimitive::radius() const
{
	return m_data->radius;
}

float SpherePrimitive::zMin() const
{
	return m_data->zMin;
}

float SpherePrimitive::zMax() const
{
	return m_data->zMax;
}

float SpherePrimitive::thetaMax() const
{
	return m_data->thetaMax;
}

// These counts drive the validation in Primitive: a Vertex variable with 3 values and no indices
// is rejected because 4 are needed.
size_t SpherePrimitive::variableSize( PrimitiveVariable::Interpolation interpolation ) const
{
	switch( interpolation )
	{
		case PrimitiveVariable::Constant :
		case PrimitiveVariable::Uniform :
			return 1;
		case PrimitiveVariable::Vertex :
		case PrimitiveVariable::Varying :
		case PrimitiveVariable::FaceVarying :
			return 4;
		default :
			return 0;
	}
}

Imath::Box3f SpherePrimitive::bound() const
{
	// A negative radius would otherwise swap the box's minimum and maximum.
	const float r = std::fabs( m_data->radius );
	// Radius 2 with limits -0.5 and 1 gives (-2, -2, -1) to (2, 2, 2). The x and y extents ignore
	// thetaMax and the z cuts, so the box can be larger than a partial sphere.
	return Imath::Box3f( Imath::V3f( -r, -r, m_data->zMin * r ), Imath::V3f( r, r, m_data->zMax * r ) );
}

void SpherePrimitive::render( Renderer *renderer ) const
{
	renderer->sphere( m_data->radius, m_data->zMin, m_data->zMax, m_data->thetaMax, variables );
}

ObjectPtr SpherePrimitive::copy() const
{
	SpherePrimitivePtr result = new SpherePrimitive( m_data->radius, m_data->zMin, m_data->zMax, m_data->thetaMax );
	// The constructor takes just the four numbers, so the variables are deep-copied separately.
	result->copyVariablesFrom( this );
	return result;
}

void SpherePrimitive::hash( MurmurHash &h ) const
{
	Primitive::hash( h );
	h.append( m_data->radius );
	h.append( m_data->zMin );
	h.append( m_data->zMax );
	h.append( m_data->thetaMax );
}

bool SpherePrimitive::isEqualTo( const Object *other ) const
{
	if( !Primitive::isEqualTo( other ) )
	{
		return false;
	}
	// The cast relies on the base comparison having passed; the floats are compared exactly,
	// without a tolerance.
	const MemberData *o = static_cast<const SpherePrimitive *>( other )->m_data.get();
	return o->radius == m_data->radius && o->zMin == m_data->zMin && o->zMax == m_data->zMax && o->thetaMax == m_data->thetaMax;
}

size_t SpherePrimitive::memoryUsage() const
{
	return Primitive::memoryUsage() + sizeof( MemberData );
}

} // namespace VorcelScene
