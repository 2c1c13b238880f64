#include "VorcelGL/Scene.h"

#include "GroupTreeRelease.h"

#include "../shading/DeferredGLState.h"
#include "../resources/DriverWorkarounds.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/GL.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Scene )

struct Scene::MemberData
{
	GroupPtr root;
	CameraPtr camera;
};

Scene::Scene()
	:	m_data( new MemberData )
{
	m_data->root = new Group;
}

Scene::~Scene()
{
	// A deferred build leaves trees of thousands of groups, which one thread takes long to free.
	Detail::releaseGroupTree( std::move( m_data->root ) );
}

GroupPtr Scene::root()
{
	return m_data->root;
}

ConstGroupPtr Scene::root() const
{
	return m_data->root;
}

void Scene::setCamera( CameraPtr camera )
{
	m_data->camera = camera;
}

CameraPtr Scene::getCamera()
{
	return m_data->camera;
}

ConstCameraPtr Scene::getCamera() const
{
	return m_data->camera;
}

void Scene::render( State *currentState ) const
{
	if( m_data->camera )
	{
		m_data->camera->render( currentState );
	}

	// Scoped, so that a child that throws leaves neither an attribute level nor its program behind;
	// declared in this order so that the attributes are popped before the program, the unit and
	// the current colour are restored. The program is no attribute state; the unit and the colour
	// are, but the shader set-ups and primitives change them inside levels of their own.
	Detail::ScopedProgram program;
	Detail::workaround( Detail::Workaround::OuterPopMissesInnerLevelChanges );
	Detail::ScopedActiveTexture activeTexture;
	Detail::ScopedCurrentVertexState currentVertex;
	Detail::ScopedAttributes attributes( Detail::allAttributeGroups );
	// Inside the attribute level, so that what it still holds at the end goes to GL before the pop,
	// as the bindings' own ends would have.
	Detail::DeferredGLState deferred;

	State::bindBaseState();
	currentState->bind();

	m_data->root->render( currentState );
}

void Scene::render() const
{
	render( State::defaultState().get() );
}

Imath::Box3f Scene::bound() const
{
	return m_data->root->bound();
}

size_t Scene::select( Selector::Mode mode, const Imath::Box2f &region, std::vector<HitRecord> &hits ) const
{
	// The program is no attribute state, and a child that throws past the selector must not leave
	// its own current. The unit is, but the set-ups of textured shaders change it inside levels of
	// their own, which the selector's pop misses, as in `render`.
	Detail::ScopedProgram program;
	Detail::workaround( Detail::Workaround::OuterPopMissesInnerLevelChanges );
	Detail::ScopedActiveTexture activeTexture;
	if( m_data->camera )
	{
		m_data->camera->render( State::defaultState().get() );
	}

	{
		// The selector puts its pick matrix in front of the projection the camera just loaded, and
		// pops the attributes that the base states change when it ends.
		Selector selector( region, mode, hits );
		State *baseState = selector.baseState();
		State::bindBaseState();
		baseState->bind();
		m_data->root->render( baseState );
	}

	return hits.size();
}
