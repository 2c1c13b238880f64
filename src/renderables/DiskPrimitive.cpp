/*
 * Builds a disk, or a sector of one, as a triangle fan at a constant z and draws it instanced. The
 * constructor fills positions, normals and uvs in the same order, centre first, and hands them
 * over as vertex attributes; drawing then needs only the point count.
 */
#include "VorcelGL/DiskPrimitive.h"

#include "AnalyticPrimitiveSupport.h"

#include "Vorcel/TypedData.h"

#include <cmath>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( DiskPrimitive )

DiskPrimitive::DiskPrimitive( float radius, float z, float thetaMax )
	:	m_radius( radius ), m_z( z ), m_thetaMax( thetaMax ), m_nPoints( 0 )
{
	// 360 degrees gives 2 pi and 90 a quarter turn; the rim has 20 points either way, so a smaller
	// sweep gets finer steps.
	const float thetaRad = float( ( thetaMax / 180.0f ) * M_PI );

	Vorcel::V3fVectorDataPtr pData = new Vorcel::V3fVectorData;
	Vorcel::V3fVectorDataPtr nData = new Vorcel::V3fVectorData;
	Vorcel::V2fVectorDataPtr uvData = new Vorcel::V2fVectorData;
	std::vector<Imath::V3f> &p = pData->writable();
	std::vector<Imath::V3f> &n = nData->writable();
	std::vector<Imath::V2f> &uv = uvData->writable();

	p.push_back( Imath::V3f( 0, 0, z ) );
	n.push_back( Imath::V3f( 0, 0, 1 ) );
	uv.push_back( Imath::V2f( 0.5f, 0.5f ) );

	// 19 steps over 20 rim points, so a full circle's last point meets its first.
	for( int i = 0; i < 20; ++i )
	{
		const float a = float( i ) * thetaRad / 19.0f;
		const float c = std::cos( a );
		const float s = std::sin( a );
		p.push_back( Imath::V3f( radius * c, radius * s, z ) );
		n.push_back( Imath::V3f( 0, 0, 1 ) );
		uv.push_back( Imath::V2f( 0.5f * c + 0.5f, 0.5f * s + 0.5f ) );
	}
	// The centre and 20 rim points: this must match the pushes above, as the draw reads this many
	// vertices.
	m_nPoints = 21;

	addVertexAttribute( "P", pData );
	addVertexAttribute( "N", nData );
	addVertexAttribute( "uv", uvData );
}

DiskPrimitive::~DiskPrimitive()
{
}

Imath::Box3f DiskPrimitive::bound() const
{
	// The full circle's box whatever the sweep, so a 90 degree sector gets one larger than itself.
	return Imath::Box3f( Imath::V3f( -m_radius, -m_radius, m_z ), Imath::V3f( m_radius, m_radius, m_z ) );
}

void DiskPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	if( Detail::acceptsConstantOrUniform( name, primVar, "DiskPrimitive::addPrimitiveVariable" ) )
	{
		addUniformAttribute( name, primVar.data );
	}
}

void DiskPrimitive::renderInstances( size_t numInstances ) const
{
	glDrawArraysInstancedARB( GL_TRIANGLE_FAN, 0, m_nPoints, GLsizei( numInstances ) );
}
