#include "VorcelGL/MeshPrimitive.h"

#include "VertexValueCount.h"

#include "Vorcel/RefCounted.h"
#include "Vorcel/TypedData.h"

#include <algorithm>
#include <limits>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( MeshPrimitive )

namespace
{

/// How many whole triangles the data covers, or no limit for data that never reaches a buffer.
size_t coveredTriangles( const Vorcel::Data *data )
{
	const size_t values = Detail::vertexValueCount( data );
	return values == std::numeric_limits<size_t>::max() ? values : values / 3;
}

} // namespace

struct MeshPrimitive::MemberData : public Vorcel::RefCounted
{

	MemberData( unsigned int numTriangles )
		:	numTriangles( numTriangles ), coveredTriangles( numTriangles )
	{
	}

	const unsigned int numTriangles;
	// Only ever lowered: a set-up keeps the attribute it was made with, so a longer attribute
	// given later may not have reached every set-up that draws.
	size_t coveredTriangles;
	Imath::Box3f bound;

};

MeshPrimitive::MeshPrimitive( unsigned int numTriangles )
	:	m_memberData( new MemberData( numTriangles ) )
{
}

MeshPrimitive::~MeshPrimitive()
{
}

Imath::Box3f MeshPrimitive::bound() const
{
	return m_memberData->bound;
}

void MeshPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	if( name == "P" )
	{
		m_memberData->bound.makeEmpty();
		if( primVar.data && primVar.data->isInstanceOf( Vorcel::V3fVectorData::staticTypeId() ) )
		{
			for( const Imath::V3f &p : static_cast<const Vorcel::V3fVectorData *>( primVar.data.get() )->readable() )
			{
				m_memberData->bound.extendBy( p );
			}
		}
	}

	switch( primVar.interpolation )
	{
		case VorcelScene::PrimitiveVariable::FaceVarying :
		{
			Vorcel::DataPtr data = primVar.expandedData();
			addVertexAttribute( name, data );
			m_memberData->coveredTriangles = std::min( m_memberData->coveredTriangles, coveredTriangles( data.get() ) );
			break;
		}
		case VorcelScene::PrimitiveVariable::Constant :
			addUniformAttribute( name, primVar.expandedData() );
			break;
		case VorcelScene::PrimitiveVariable::Vertex :
		case VorcelScene::PrimitiveVariable::Varying :
			// A plain string, not an exception object: callers catch it as such.
			throw std::string( "VorcelGL::MeshPrimitive : Invalid interpolation for \"" + name + "\". Must be FaceVarying or Constant." );
		default :
			break;
	}
}

void MeshPrimitive::renderInstances( size_t numInstances ) const
{
	glDrawArraysInstancedARB( GL_TRIANGLES, 0, GLsizei( 3 * m_memberData->coveredTriangles ), GLsizei( numInstances ) );
}
