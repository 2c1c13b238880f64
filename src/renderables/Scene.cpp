#include "VorcelGL/Scene.h"

#include "../resources/CurrentVertexState.h"
#include "GroupTreeRelease.h"

#include "VorcelGL/GL.h"

#include "boost/noncopyable.hpp"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Scene )

namespace
{

/// The current program is not attribute state, so the attribute push does not cover it.
class ScopedProgram : boost::noncopyable
{

	public :

		ScopedProgram()
		{
			glGetIntegerv( GL_CURRENT_PROGRAM, &m_program );
		}

		~ScopedProgram()
		{
			glUseProgram( m_program );
		}

	private :

		GLint m_program;

};

/// The active texture unit is attribute state, but the shader set-ups change it inside the
/// primitives' own attribute level, and Mesa (22.3) does not restore, at the outer pop, what
/// changed inside an inner level that pushed other groups: kept here as well.
class ScopedActiveTexture : boost::noncopyable
{

	public :

		ScopedActiveTexture()
		{
			glGetIntegerv( GL_ACTIVE_TEXTURE, &m_unit );
		}

		~ScopedActiveTexture()
		{
			glActiveTexture( m_unit );
		}

	private :

		GLint m_unit;

};

/// Every group of the fixed-function attribute stack, GL_CURRENT_BIT to GL_SCISSOR_BIT.
class ScopedAttributes : boost::noncopyable
{

	public :

		ScopedAttributes()
		{
			glPushAttrib( 0xFFFFF );
		}

		~ScopedAttributes()
		{
			glPopAttrib();
		}

};

} // namespace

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
	// the current colour are restored.
	ScopedProgram program;
	ScopedActiveTexture activeTexture;
	Detail::ScopedCurrentVertexState currentVertex;
	ScopedAttributes attributes;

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
	// its own current.
	ScopedProgram program;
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
