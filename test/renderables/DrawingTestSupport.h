#ifndef VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H

#include "FlatState.h"
#include "HostileHostState.h"
#include "RenderTarget.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/StateComponent.h"

#include "Vorcel/SearchPath.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"

#include <set>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// A shader loader that finds the library's own GLSL include files, as a host must give one. A new
/// one each time, so that what it compiles goes with the states that use it.
inline VorcelGL::ShaderLoaderPtr glslShaderLoader()
{
	const Vorcel::SearchPath includePaths( VORCELGL_SOURCE_DIR "/glsl" );
	return new VorcelGL::ShaderLoader( Vorcel::SearchPath( "" ), &includePaths );
}

// A scene of one named leaf seen through a camera whose screen is x and y from 0 to 64.
inline VorcelGL::ScenePtr namedScene( const std::string &name, VorcelGL::RenderablePtr renderable, const std::vector<VorcelGL::StateComponentPtr> &components, const Imath::M44f &transform = Imath::M44f() )
{
	VorcelGL::ScenePtr scene = new VorcelGL::Scene;
	scene->setCamera( new VorcelGL::Camera(
		Imath::M44f().setTranslation( Imath::V3f( 0, 0, 5 ) ), true, Imath::V2i( 64 ),
		Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 64 ) ), Imath::V2f( 0.1f, 100 )
	) );
	VorcelGL::GroupPtr group = new VorcelGL::Group;
	group->getState()->add( constantShader() );
	group->getState()->add( new VorcelGL::NameStateComponent( name ) );
	for( const VorcelGL::StateComponentPtr &c : components )
	{
		group->getState()->add( c );
	}
	group->setTransform( transform );
	group->addChild( renderable );
	scene->root()->addChild( group );
	return scene;
}

// The names hit in the region (0 to 1 across the 64 x 64 viewport, y down), each once.
inline std::set<std::string> pick( const VorcelGL::Scene &scene, VorcelGL::Selector::Mode mode, const Imath::Box2f &region )
{
	std::vector<VorcelGL::HitRecord> hits;
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );
	target.draw( [&] { scene.select( mode, region, hits ); } );
	std::set<std::string> names;
	for( const VorcelGL::HitRecord &h : hits )
	{
		names.insert( VorcelGL::NameStateComponent::nameFromGLName( h.name ) );
	}
	return names;
}

// A square region of side 4 around (x, y), y up as in the scene.
inline Imath::Box2f around( float x, float y )
{
	return Imath::Box2f( Imath::V2f( ( x - 2 ) / 64, 1 - ( y + 2 ) / 64 ), Imath::V2f( ( x + 2 ) / 64, 1 - ( y - 2 ) / 64 ) );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_DRAWINGTESTSUPPORT_H
