#include "VorcelGL/SpherePrimitive.h"

#include "AnalyticPrimitiveSupport.h"

#include "VorcelGL/CachedConverter.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"

#include "boost/format.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( SpherePrimitive )

namespace VorcelGL
{

namespace Detail
{

void drawTriangleInstances( ConstBufferPtr &buffer, const Vorcel::UIntVectorData *indices, const char *primitiveName, size_t numInstances )
{
	if( !buffer )
	{
		buffer = Vorcel::runTimeCast<const Buffer>( CachedConverter::defaultCachedConverter()->convert( indices ) );
		if( !buffer )
		{
			// Binding nothing would leave the draw reading indices from whatever the host has bound.
			throw Vorcel::Exception( boost::str( boost::format( "VorcelGL::%s : the index list did not convert to a VorcelGL::Buffer" ) % primitiveName ) );
		}
	}
	Buffer::ScopedBinding binding( *buffer, GL_ELEMENT_ARRAY_BUFFER );
	glDrawElementsInstancedARB( GL_TRIANGLES, GLsizei( indices->readable().size() ), GL_UNSIGNED_INT, nullptr, GLsizei( numInstances ) );
}

bool acceptsConstantOrUniform( const std::string &name, const VorcelScene::PrimitiveVariable &primVar, const char *context )
{
	if( primVar.interpolation == VorcelScene::PrimitiveVariable::Constant || primVar.interpolation == VorcelScene::PrimitiveVariable::Uniform )
	{
		return true;
	}
	Vorcel::msg( Vorcel::Msg::Warning, context, boost::format( "Primitive variable \"%s\" has unsupported interpolation." ) % name );
	return false;
}

} // namespace Detail

} // namespace VorcelGL

SpherePrimitive::SpherePrimitive( float radius, float zMin, float zMax, float thetaMax )
	:	m_radius( radius ), m_zMin( zMin ), m_zMax( zMax ), m_thetaMax( thetaMax ), m_vertIds( new Vorcel::UIntVectorData )
{
	// The mixed precision fixes the edge cases: a 90 degree sweep is just over a right angle in
	// single precision, and a full one gets exactly 40 segments.
	const float thetaRad = float( ( thetaMax / 180.0f ) * M_PI );

	// Every vertex must lie inside: culling drops what the bound leaves out. The poles and the start
	// of the sweep lie on x >= 0, so the minimum x is never above 0.
	const double theta = thetaRad;
	m_bound.min.x = radius * ( theta < M_PI ? std::min( std::cos( thetaRad ), 0.0f ) : -1.0f );
	m_bound.min.y = radius * ( theta > 3 * M_PI / 2 ? -1.0f : std::min( std::sin( thetaRad ), 0.0f ) );
	m_bound.min.z = zMin * radius;
	m_bound.max.x = radius;
	m_bound.max.y = radius * ( theta < M_PI / 2 ? std::sin( thetaRad ) : 1.0f );
	m_bound.max.z = zMax * radius;

	// Outside -1 to 1 the arc sines, and with them the ring count, are not numbers; an infinite or
	// vast sweep needs more segments than an int counts. Neither has a tessellation, and converting
	// such a count to an int is undefined.
	if( !( zMin >= -1.0f && zMin <= 1.0f && zMax >= -1.0f && zMax <= 1.0f ) )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "SpherePrimitive : zMin and zMax must lie within -1 to 1 (got %g and %g)." ) % zMin % zMax )
		);
	}
	const float asinZMin = std::asin( zMin );
	const float asinZMax = std::asin( zMax );
	const int rings = std::max( 4, int( 20.0f * ( asinZMax - asinZMin ) / M_PI ) );
	const double segmentCount = thetaRad * 40.0f / ( 2 * M_PI );
	if( !std::isfinite( thetaRad ) || !( segmentCount < double( std::numeric_limits<int>::max() / rings ) ) )
	{
		throw Vorcel::InvalidArgumentException(
			boost::str( boost::format( "SpherePrimitive : thetaMax must be a finite sweep of fewer than %d segments (got %g degrees)." ) % ( std::numeric_limits<int>::max() / rings ) % thetaMax )
		);
	}
	const int segments = segmentCount > 7.0 ? int( segmentCount ) : 7;

	Vorcel::V3fVectorDataPtr pData = new Vorcel::V3fVectorData;
	Vorcel::V2fVectorDataPtr uvData = new Vorcel::V2fVectorData;
	std::vector<Imath::V3f> &p = pData->writable();
	std::vector<Imath::V2f> &uv = uvData->writable();
	p.reserve( rings * segments );
	uv.reserve( rings * segments );

	for( int j = 0; j < rings; ++j )
	{
		const float v = float( j ) / float( rings - 1 );
		const float phi = ( 1 - v ) * asinZMin + v * asinZMax;
		const float z = radius * std::sin( phi );
		const float ringRadius = radius * std::cos( phi );
		for( int i = 0; i < segments; ++i )
		{
			const float u = float( i ) / float( segments - 1 );
			const float angle = thetaRad * u;
			uv.push_back( Imath::V2f( u, v ) );
			p.push_back( Imath::V3f( ringRadius * std::cos( angle ), ringRadius * std::sin( angle ), z ) );
		}
	}

	std::vector<unsigned int> &ids = m_vertIds->writable();
	ids.reserve( ( rings - 1 ) * ( segments - 1 ) * 6 );
	for( int j = 0; j < rings - 1; ++j )
	{
		for( int i = 0; i < segments - 1; ++i )
		{
			const unsigned int a = j * segments + i;
			const unsigned int s = segments;
			ids.insert( ids.end(), { a, a + 1, a + s, a + 1, a + s + 1, a + s } );
		}
	}

	addVertexAttribute( "P", pData );
	addVertexAttribute( "N", pData );
	addVertexAttribute( "uv", uvData );
}

SpherePrimitive::~SpherePrimitive()
{
}

Imath::Box3f SpherePrimitive::bound() const
{
	return m_bound;
}

void SpherePrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	if( Detail::acceptsConstantOrUniform( name, primVar, "SpherePrimitive::addPrimitiveVariable" ) )
	{
		addUniformAttribute( name, primVar.data );
	}
}

void SpherePrimitive::renderInstances( size_t numInstances ) const
{
	Detail::drawTriangleInstances( m_vertIdsBuffer, m_vertIds.get(), "SpherePrimitive", numInstances );
}
