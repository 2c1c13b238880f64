/*
 * Draws a rectangle centred on the origin in the z = 0 plane, as two indexed triangles over four
 * corners that the constructor builds once.
 */
#include "VorcelGL/QuadPrimitive.h"

#include "AnalyticPrimitiveSupport.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( QuadPrimitive )

QuadPrimitive::QuadPrimitive( float width, float height )
	:	m_width( width ), m_height( height ), m_vertIds( new Vorcel::UIntVectorData( { 0, 1, 2, 0, 2, 3 } ) )
{
	// A width of 4 and height of 2 span x from -2 to 2 and y from -1 to 1; `bound` repeats these
	// halves and must agree.
	const float x = width / 2;
	const float y = height / 2;
	addVertexAttribute( "P", new Vorcel::V3fVectorData( { Imath::V3f( -x, -y, 0 ), Imath::V3f( x, -y, 0 ), Imath::V3f( x, y, 0 ), Imath::V3f( -x, y, 0 ) } ) );
	addVertexAttribute( "N", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 4, Imath::V3f( 0, 0, 1 ) ) ) );
	addVertexAttribute( "uv", new Vorcel::V2fVectorData( { Imath::V2f( 0, 0 ), Imath::V2f( 1, 0 ), Imath::V2f( 1, 1 ), Imath::V2f( 0, 1 ) } ) );
}

QuadPrimitive::~QuadPrimitive()
{
}

Imath::Box3f QuadPrimitive::bound() const
{
	return Imath::Box3f( Imath::V3f( -m_width / 2, -m_height / 2, 0 ), Imath::V3f( m_width / 2, m_height / 2, 0 ) );
}

void QuadPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	// Other interpolations are dropped without a message; null constant data makes
	// `addUniformAttribute` throw.
	if( primVar.interpolation == VorcelScene::PrimitiveVariable::Constant )
	{
		addUniformAttribute( name, primVar.data );
	}
}

void QuadPrimitive::renderInstances( size_t numInstances ) const
{
	// The first draw converts the indices into `m_vertIdsBuffer`, which later draws reuse.
	Detail::drawTriangleInstances( m_vertIdsBuffer, m_vertIds.get(), "QuadPrimitive", numInstances );
}
