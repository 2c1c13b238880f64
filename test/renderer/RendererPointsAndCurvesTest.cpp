/*
 * Checks that points and curves cope with primitive variables that hold no values. The one test
 * records both primitives under names of their own in a deferred scene, expects a warning for each
 * refused variable, then picks the whole picture in three selection modes. Picking goes through a
 * RenderTarget, and the hits are turned back into names so that the modes can be compared.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"

#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Selector.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <set>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;
using VorcelScene::PrimitiveVariableMap;

namespace
{

class RendererPointsAndCurvesTest : public GLTest
{
};

// Selects over the whole raster, (0, 0) to (1, 1), and returns the names hit. A set is used
// because one object may give several hits and the order may differ between modes.
std::set<std::string> pickEverything( const VorcelGL::Scene &scene, Selector::Mode mode )
{
	// Picking needs a viewport of the camera's size, as drawing does.
	RenderTarget target( g_pictureSize );
	std::vector<HitRecord> hits;
	// The selection draws, so it has to run inside the target's draw call; hits is filled by the
	// time that returns.
	target.draw( [&] { scene.select( mode, Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) ), hits ); } );
	std::set<std::string> names;
	for( const HitRecord &hit : hits )
	{
		names.insert( NameStateComponent::nameFromGLName( hit.name ) );
	}
	return names;
}

} // namespace

TEST_F( RendererPointsAndCurvesTest, VariablesOfNoValuesAreRefusedAndThePrimitivesArePickedInEveryMode )
{
	// Drawn in GL selection mode from an attribute array of no values, Mesa crashes. Points with a
	// Vertex "width" and an Invalid "Cs" of no values, and curves whose "Cs" has none: each of those
	// is refused with a warning, and both primitives are picked.
	CapturedMessages captured;
	VorcelGL::ScenePtr scene = buildDeferred( []( Renderer &r ) {
		r.attributeBegin();
		setName( &r, "points" );
		PrimitiveVariableMap points;
		points["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( {
			Imath::V3f( -1, -1, 0 ), Imath::V3f( 1, -1, 0 ), Imath::V3f( 1, 1, 0 ), Imath::V3f( -1, 1, 0 )
		} ) );
		// "P" has four points, so a Vertex variable needs four values. This one has the right type
		// and none of them.
		points["width"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData() );
		points["Cs"] = PrimitiveVariable( PrimitiveVariable::Invalid, new Vorcel::Color3fVectorData() );
		r.points( 4, points );
		r.attributeEnd();

		r.attributeBegin();
		setName( &r, "curves" );
		PrimitiveVariableMap curves;
		curves["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( {
			Imath::V3f( -1.5f, 0, 0 ), Imath::V3f( -0.5f, 0.5f, 0 ), Imath::V3f( 0.5f, -0.5f, 0 ), Imath::V3f( 1.5f, 0, 0 )
		} ) );
		curves["Cs"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData() );
		// One open Bezier curve of four control points is a single segment, and a Vertex variable
		// on it needs four values, the count in the curves' warning.
		r.curves( Vorcel::CubicBasisf::bezier(), false, new Vorcel::IntVectorData( { 4 } ), curves );
		r.attributeEnd();
	} );
	ASSERT_TRUE( scene );
	// The Invalid "Cs" on the points is reported by its size like the others: its interpolation
	// does not let it slip through unnoticed.
	expectMessages( captured.messages(), {
		{ Vorcel::Msg::Warning, "PointsPrimitive::addPrimitiveVariable", "Primitive variable \"Cs\" has 0 of the 4 values it needs; it is ignored." },
		{ Vorcel::Msg::Warning, "PointsPrimitive::addPrimitiveVariable", "Primitive variable \"width\" has 0 of the 4 values it needs; it is ignored." },
		{ Vorcel::Msg::Warning, "CurvesPrimitive::addPrimitiveVariable", "Primitive variable \"Cs\" has 0 of the 4 values it needs; it is ignored." },
	} );

	for( Selector::Mode mode : { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender } )
	{
		// Equality of sets, so a missing primitive and an unexpected name both fail. It also shows
		// that refusing a variable does not cost the primitive itself.
		EXPECT_EQ( pickEverything( *scene, mode ), std::set<std::string>( { "points", "curves" } ) ) << "mode " << mode;
	}
}
