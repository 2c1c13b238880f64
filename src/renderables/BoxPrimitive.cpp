/*
 * Draws an axis-aligned box in immediate mode, either as twelve edges or as six filled faces. The
 * box is held by value and read afresh at each draw, so a new one set between draws takes effect
 * at the next, and the bound is the same value. The two drawing functions use nothing but the box
 * they are given.
 */
#include "VorcelGL/BoxPrimitive.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( BoxPrimitive )

BoxPrimitive::BoxPrimitive( const Imath::Box3f &box )
{
	setBox( box );
}

BoxPrimitive::~BoxPrimitive()
{
}

void BoxPrimitive::setBox( const Imath::Box3f &box )
{
	m_box = box;
}

Imath::Box3f BoxPrimitive::bound() const
{
	return m_box;
}

void BoxPrimitive::addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar )
{
	// A box has no per-vertex or per-face data to match, so a variable of another interpolation is
	// dropped without a message.
	if( primVar.interpolation == VorcelScene::PrimitiveVariable::Constant )
	{
		addUniformAttribute( name, primVar.data );
	}
}

void BoxPrimitive::render( const State *currentState, Vorcel::TypeId style ) const
{
	// Solid is the fallback: a style other than wireframe ends there.
	if( style == DrawWireframe::staticTypeId() )
	{
		renderWireframe( m_box );
	}
	else
	{
		renderSolid( m_box );
	}
}

void BoxPrimitive::renderWireframe( const Imath::Box3f &box )
{
	const Imath::V3f &a = box.min;
	const Imath::V3f &b = box.max;

	// The twelve edges come as two loops of four, at the least and greatest z, and then four
	// separate lines along z joining their corners.
	glBegin( GL_LINE_LOOP );
		glVertex3f( a.x, a.y, a.z );
		glVertex3f( b.x, a.y, a.z );
		glVertex3f( b.x, b.y, a.z );
		glVertex3f( a.x, b.y, a.z );
	glEnd();

	glBegin( GL_LINE_LOOP );
		glVertex3f( b.x, a.y, b.z );
		glVertex3f( a.x, a.y, b.z );
		glVertex3f( a.x, b.y, b.z );
		glVertex3f( b.x, b.y, b.z );
	glEnd();

	glBegin( GL_LINES );
		glVertex3f( a.x, a.y, a.z );
		glVertex3f( a.x, a.y, b.z );
		glVertex3f( b.x, a.y, a.z );
		glVertex3f( b.x, a.y, b.z );
		glVertex3f( b.x, b.y, a.z );
		glVertex3f( b.x, b.y, b.z );
		glVertex3f( a.x, b.y, a.z );
		glVertex3f( a.x, b.y, b.z );
	glEnd();
}

void BoxPrimitive::renderSolid( const Imath::Box3f &box )
{
	const float x0 = box.min.x, y0 = box.min.y, z0 = box.min.z;
	const float x1 = box.max.x, y1 = box.max.y, z1 = box.max.z;

	// Four corners per face, six faces: 24 rows, since GL_QUADS shares no corners between faces.
	const float faces[24][3] = {
		{ x0, y0, z0 }, { x1, y0, z0 }, { x1, y1, z0 }, { x0, y1, z0 },
		{ x1, y0, z0 }, { x1, y0, z1 }, { x1, y1, z1 }, { x1, y1, z0 },
		{ x1, y0, z1 }, { x0, y0, z1 }, { x0, y1, z1 }, { x1, y1, z1 },
		{ x0, y0, z1 }, { x0, y0, z0 }, { x0, y1, z0 }, { x0, y1, z1 },
		{ x0, y1, z0 }, { x1, y1, z0 }, { x1, y1, z1 }, { x0, y1, z1 },
		{ x0, y0, z0 }, { x0, y0, z1 }, { x1, y0, z1 }, { x1, y0, z0 },
	};
	glBegin( GL_QUADS );
	for( const float *v : faces )
	{
		glVertex3f( v[0], v[1], v[2] );
	}
	glEnd();
}
