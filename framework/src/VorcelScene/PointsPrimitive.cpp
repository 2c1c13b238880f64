/*
 * Represents a set of points as nothing more than a count plus the inherited variables, with
 * positions stored as an ordinary variable "P". The count sets the expected size of per-point
 * variables and is what rendering, copying, hashing and comparing add to the base class's part.
 */
#include "VorcelScene/PointsPrimitive.h"

#include "VorcelScene/Renderer.h"

using namespace Vorcel;

namespace VorcelScene
{

VORCEL_DEFINE_RUNTIMETYPED( PointsPrimitive )

PointsPrimitive::PointsPrimitive( size_t numPoints )
	:	m_numPoints( numPoints )
{
}

PointsPrimitive::PointsPrimitive( V3fVectorDataPtr points )
	:	m_numPoints( points ? points->readable().size() : 0 )
{
	if( points )
	{
		variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, points );
	}
}

PointsPrimitive::~PointsPrimitive()
{
}

size_t PointsPrimitive::getNumPoints() const
{
	return m_numPoints;
}

void PointsPrimitive::setNumPoints( size_t numPoints )
{
	// Variables are not resized, so the caller has to bring per-point data into line with the new
	// count.
	m_numPoints = numPoints;
}

size_t PointsPrimitive::variableSize( PrimitiveVariable::Interpolation interpolation ) const
{
	// The whole set counts as a single face, hence one uniform value, and each point as its own
	// corner: 10 points give Uniform 1 and FaceVarying 10.
	switch( interpolation )
	{
		case PrimitiveVariable::Constant :
		case PrimitiveVariable::Uniform :
			return 1;
		case PrimitiveVariable::Vertex :
		case PrimitiveVariable::Varying :
		case PrimitiveVariable::FaceVarying :
			return m_numPoints;
		default :
			return 0;
	}
}

void PointsPrimitive::render( Renderer *renderer ) const
{
	renderer->points( m_numPoints, variables );
}

ObjectPtr PointsPrimitive::copy() const
{
	PointsPrimitivePtr result = new PointsPrimitive( m_numPoints );
	result->copyVariablesFrom( this );
	return result;
}

void PointsPrimitive::hash( MurmurHash &h ) const
{
	Primitive::hash( h );
	h.append( uint64_t( m_numPoints ) );
}

bool PointsPrimitive::isEqualTo( const Object *other ) const
{
	return Primitive::isEqualTo( other ) && static_cast<const PointsPrimitive *>( other )->m_numPoints == m_numPoints;
}

size_t PointsPrimitive::memoryUsage() const
{
	return Primitive::memoryUsage() + sizeof( m_numPoints );
}

} // namespace VorcelScene
