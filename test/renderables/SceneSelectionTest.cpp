#include "SceneTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/MeshPrimitive.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/SpherePrimitive.h"
#include "VorcelGL/ToGLMeshConverter.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <set>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace VorcelGLTest::SceneTesting;

namespace
{

typedef VorcelScene::PrimitiveVariable PrimVar;

PointsPrimitivePtr points( PointsPrimitive::Type type, const std::vector<Imath::V3f> &p, float width )
{
	PointsPrimitivePtr result = new PointsPrimitive( type );
	result->addPrimitiveVariable( "P", PrimVar( PrimVar::Vertex, new Vorcel::V3fVectorData( p ) ) );
	result->addPrimitiveVariable( "constantwidth", PrimVar( PrimVar::Constant, new Vorcel::FloatData( width ) ) );
	return result;
}

void addLeaf( Scene &scene, const std::string &name, RenderablePtr renderable, const Imath::V3f &at, const std::vector<StateComponentPtr> &components = {} )
{
	GroupPtr group = new Group;
	group->setTransform( translation( at.x, at.y, at.z ) );
	group->getState()->add( new NameStateComponent( name ) );
	for( const StateComponentPtr &c : components )
	{
		group->getState()->add( c );
	}
	group->addChild( renderable );
	scene.root()->addChild( group );
}

/// In a 64 x 64 view of one unit per pixel (x -32 to 32, y -32 to 32, looking down -z):
///   top row: a mesh cube at x -20, a sphere at x 0, and two overlapping disks over a quad at x 20;
///   bottom row: two sphere points at x -20, GL points at x 0, a mesh drawn as GL points at x 20;
///   and a sphere far outside the view.
ScenePtr mixedScene()
{
	ScenePtr scene = new Scene;
	scene->setCamera( new Camera(
		translation( 0, 0, 50 ), true, Imath::V2i( 64 ),
		Imath::Box2f( Imath::V2f( -32 ), Imath::V2f( 32 ) ), Imath::V2f( 0.1f, 100 )
	) );

	ToGLMeshConverterPtr converter = new ToGLMeshConverter( frameworkCube( 4 ) );
	RenderablePtr cube = Vorcel::runTimeCast<Renderable>( converter->convert() );

	addLeaf( *scene, "sel:cube", cube, Imath::V3f( -20, 14, 0 ) );
	addLeaf( *scene, "sel:sphere", new SpherePrimitive( 5 ), Imath::V3f( 0, 14, 0 ) );
	addLeaf( *scene, "sel:disks", points( PointsPrimitive::Disk, { Imath::V3f( -1, 0, 2 ), Imath::V3f( 1, 0, 3 ) }, 6 ), Imath::V3f( 20, 14, 0 ) );
	addLeaf( *scene, "sel:quad", points( PointsPrimitive::Quad, { Imath::V3f( 0, 0, 0 ) }, 10 ), Imath::V3f( 20, 14, 0 ) );
	addLeaf( *scene, "sel:spheres", points( PointsPrimitive::Sphere, { Imath::V3f( -3, 0, 0 ), Imath::V3f( 3, 0, 0 ) }, 6 ), Imath::V3f( -20, -14, 0 ) );
	addLeaf( *scene, "sel:glpoints", points( PointsPrimitive::Point, { Imath::V3f( -4, 0, 0 ), Imath::V3f( 4, 0, 0 ) }, 1 ), Imath::V3f( 0, -14, 0 ), { new PointsPrimitive::GLPointWidth( 3 ) } );
	addLeaf(
		*scene, "sel:meshpoints", cube, Imath::V3f( 20, -14, 0 ),
		{ new Primitive::DrawSolid( false ), new Primitive::DrawPoints( true ), new Primitive::PointWidth( 3 ) }
	);
	addLeaf( *scene, "sel:outside", new SpherePrimitive( 5 ), Imath::V3f( 200, 0, 0 ) );
	return scene;
}

/// The region over the pixels x0 to x1 and rows y0 to y1 of the 64 x 64 view (rows from the top).
Imath::Box2f pixelRegion( float x0, float y0, float x1, float y1 )
{
	return Imath::Box2f( Imath::V2f( x0, y0 ) / 64.0f, Imath::V2f( x1, y1 ) / 64.0f );
}

std::vector<HitRecord> select( const Scene &scene, Selector::Mode mode, const Imath::Box2f &region )
{
	std::vector<HitRecord> hits;
	RenderTarget target( 64 );
	target.draw( [&] {
		HostileHostState hostile;
		scene.select( mode, region, hits );
		hostile.expectUntouched();
	} );
	return hits;
}

class SceneSelectionTest : public SceneGLTest
{
};

const Selector::Mode g_modes[] = { Selector::GLSelect, Selector::OcclusionQuery, Selector::IDRender };

} // namespace

TEST_F( SceneSelectionTest, EveryModeNamesTheSameMeshesSpheresAndPoints )
{
	ScenePtr scene = mixedScene();
	struct Case
	{
		const char *description;
		Imath::Box2f region;
		std::set<std::string> names;
	};
	// Row 18 of the view is y 14, row 46 is y -14; column 12 is x -20, 32 is x 0 and 52 is x 20.
	const Case cases[] = {
		{ "everything", pixelRegion( 0, 0, 64, 64 ), { "sel:cube", "sel:sphere", "sel:disks", "sel:quad", "sel:spheres", "sel:glpoints", "sel:meshpoints" } },
		{ "the top row", pixelRegion( 0, 8, 64, 28 ), { "sel:cube", "sel:sphere", "sel:disks", "sel:quad" } },
		{ "the overlapping disks and the edge of the quad behind them", pixelRegion( 46, 14, 54, 18 ), { "sel:disks", "sel:quad" } },
		{ "only the quad, beside the disks", pixelRegion( 47, 21, 48, 22 ), { "sel:quad" } },
		{ "one of the sphere points", pixelRegion( 7, 44, 10, 48 ), { "sel:spheres" } },
		{ "one GL point", pixelRegion( 35, 44, 38, 48 ), { "sel:glpoints" } },
		{ "between the GL points", pixelRegion( 30, 44, 34, 48 ), {} },
		{ "a corner of the cube drawn as points", pixelRegion( 54, 40, 58, 44 ), { "sel:meshpoints" } },
		{ "empty space", pixelRegion( 0, 28, 64, 36 ), {} },
	};

	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		for( Selector::Mode mode : g_modes )
		{
			const std::vector<HitRecord> hits = select( *scene, mode, c.region );
			EXPECT_EQ( hitNames( hits ), c.names ) << "mode " << mode;
			EXPECT_EQ( hits.size(), c.names.size() ) << "mode " << mode << ": one record per name";
			for( const HitRecord &hit : hits )
			{
				EXPECT_LE( hit.depthMin, hit.depthMax ) << "mode " << mode;
			}
		}
	}
}

TEST_F( SceneSelectionTest, InstancedPointsArePickedByTheirShapeInEveryMode )
{
	// A wide point is hit away from its centre, within its shape; a narrow one is not hit the same
	// distance from its own.
	for( PointsPrimitive::Type type : { PointsPrimitive::Disk, PointsPrimitive::Quad, PointsPrimitive::Sphere } )
	{
		SCOPED_TRACE( "type " + std::to_string( type ) );
		ScenePtr scene = new Scene;
		scene->setCamera( new Camera(
			translation( 0, 0, 50 ), true, Imath::V2i( 64 ),
			Imath::Box2f( Imath::V2f( -32 ), Imath::V2f( 32 ) ), Imath::V2f( 0.1f, 100 )
		) );
		addLeaf( *scene, "shape:wide", points( type, { Imath::V3f( 0 ) }, 12 ), Imath::V3f( -10, 0, 0 ) );
		addLeaf( *scene, "shape:narrow", points( type, { Imath::V3f( 0 ) }, 2 ), Imath::V3f( 10, 0, 0 ) );
		for( Selector::Mode mode : g_modes )
		{
			// 4 to 5 units right of each centre.
			EXPECT_EQ( hitNames( select( *scene, mode, pixelRegion( 26, 31, 27, 33 ) ) ), std::set<std::string>{ "shape:wide" } ) << "mode " << mode;
			EXPECT_EQ( hitNames( select( *scene, mode, pixelRegion( 46, 31, 47, 33 ) ) ), std::set<std::string>{} ) << "mode " << mode;
		}
	}
}
