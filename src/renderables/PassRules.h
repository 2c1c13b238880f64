#ifndef VORCELGL_PASSRULES_H
#define VORCELGL_PASSRULES_H

#include "VorcelGL/Primitive.h"

#include "../shading/StateValue.h"

namespace VorcelGL
{

namespace Detail
{

/// GL refuses a line width or point size that is not above zero, keeping the last one and leaving
/// an error pending: what would be drawn at such a width (or at none, a NaN) is not drawn at all.
inline bool drawsAtWidth( float width )
{
	return width > 0.0f;
}

/// GL points and lines have no area for a wireframe to outline, and are what a wireframe pass draws
/// anyway: with wireframe on, a primitive drawn as either is drawn by the wireframe pass alone,
/// rather than once more by each other pass on top.
inline bool drawsGLPointsAndLinesInPass( const State *state, Vorcel::TypeId style )
{
	return style == Primitive::DrawWireframe::staticTypeId() || !stateValue<Primitive::DrawWireframe>( state );
}

/// Whether a primitive drawn as GL points or lines draws them in the pass of `style`, by both rules
/// above, its `Width` component giving their size; when it does, the size is set with `setSize`
/// (glPointSize or glLineWidth).
template<typename Width>
bool sizeGLPointsOrLinesForPass( const State *state, Vorcel::TypeId style, void (GLAPIENTRY *setSize)( GLfloat ) )
{
	if( !drawsGLPointsAndLinesInPass( state, style ) )
	{
		return false;
	}
	const float width = stateValue<Width>( state );
	if( !drawsAtWidth( width ) )
	{
		return false;
	}
	setSize( width );
	return true;
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_PASSRULES_H
