#include "GLTestFixture.h"
#include "RendererProceduralTestSupport.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/State.h"
#include "VorcelGL/StateComponent.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace VorcelGL;

namespace
{

/// Counts the objects released, and whether any went on another thread than the one given.
struct Releases
{
	explicit Releases( std::thread::id thread )
		:	thread( thread ), count( 0 ), elsewhere( 0 )
	{
	}

	void note()
	{
		++count;
		if( std::this_thread::get_id() != thread )
		{
			++elsewhere;
		}
	}

	const std::thread::id thread;
	std::atomic<int> count;
	std::atomic<int> elsewhere;
};

/// A host's own renderable, which may hold GL objects of its own.
class HostRenderable : public Renderable
{

	public :

		explicit HostRenderable( Releases &releases ) : m_releases( releases ) {}
		~HostRenderable() override { m_releases.note(); }

		void render( State * ) const override {}
		Imath::Box3f bound() const override { return Imath::Box3f(); }

	private :

		Releases &m_releases;

};

/// A host's own component kind, which may hold GL objects of its own.
class HostComponent : public StateComponent
{

	public :

		explicit HostComponent( Releases &releases ) : m_releases( releases ) {}
		~HostComponent() override { m_releases.note(); }

		Vorcel::TypeId typeId() const override { return Vorcel::TypeId( 105901 ); }
		void bind() const override {}

	private :

		Releases &m_releases;

};

/// A group whose class is the host's: only its holder knows what its release frees.
class HostGroup : public Group
{

	public :

		explicit HostGroup( Releases &releases ) : m_releases( releases ) {}
		~HostGroup() override { m_releases.note(); }

		Vorcel::TypeId typeId() const override { return Vorcel::TypeId( 105902 ); }

	private :

		Releases &m_releases;

};

/// A group of the host's class that answers the library's type id: its class, not its id, tells
/// that only its holder knows what its release frees.
class HostGroupOfTheLibrarysType : public Group
{

	public :

		explicit HostGroupOfTheLibrarysType( Releases &releases ) : m_releases( releases ) {}
		~HostGroupOfTheLibrarysType() override { m_releases.note(); }

	private :

		Releases &m_releases;

};

/// A deferred world of one square that a procedural task added: a scene as tasks leave it.
ScenePtr sceneOfATaskSquare()
{
	Renderer renderer;
	renderer.setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer.worldBegin();
	renderer.procedural( VorcelGLTest::procedural( []( VorcelScene::Renderer *r ) { VorcelGLTest::addSquare( r, Imath::V2f( 0 ), 1 ); } ) );
	renderer.worldEnd();
	return renderer.scene();
}

} // namespace

class SceneReleaseTest : public VorcelGLTest::GLTest
{
};

TEST_F( SceneReleaseTest, ReleasingALargeSceneOnThreadsFreesWhatOnlyItHeldOnTheReleasingThreadAndLeavesWhatOthersHold )
{
	Releases releases( std::this_thread::get_id() );
	int expected = 0;

	// Held by the test too, and placed in two leaves: it must come out of the release whole.
	GroupPtr shared = new Group;
	shared->addChild( new HostRenderable( releases ) );
	const StateComponentPtr sharedComponent = new Color( Imath::Color4f( 0, 1, 0, 1 ) );
	shared->getState()->add( sharedComponent );

	// Several scenes, released one after another: the scheduler's threads that the first wakes
	// take part in the others.
	std::vector<ScenePtr> scenes;
	for( int sceneIndex = 0; sceneIndex < 4; ++sceneIndex )
	{
		// A scene that procedural tasks built, with more added to it by hand: blocks of blocks of
		// leaves, as a deferred build leaves them: states of plain values,
		// states with a kind of component of the host's, user attributes, shared states.
		ScenePtr scene = sceneOfATaskSquare();
		StatePtr sharedState = new State( false );
		sharedState->add( new HostComponent( releases ) );
		++expected;
		for( int i = 0; i < 16; ++i )
		{
			GroupPtr block = new Group;
			block->getState()->add( new DoubleSidedStateComponent( i % 2 == 0 ) );
			scene->root()->addChild( block );
			for( int j = 0; j < 16; ++j )
			{
				GroupPtr inner = new Group;
				if( j % 3 == 0 )
				{
					inner->setState( sharedState );
				}
				block->addChild( inner );
				for( int k = 0; k < 4; ++k )
				{
					GroupPtr leaf = new Group;
					leaf->getState()->add( new Color( Imath::Color4f( float( k ), 0, 0, 1 ) ) );
					if( k == 1 )
					{
						leaf->getState()->add( new HostComponent( releases ) );
						++expected;
					}
					if( k == 2 )
					{
						leaf->getState()->userAttributes()->writable()["user:a"] = new Vorcel::IntData( k );
					}
					leaf->addChild( new HostRenderable( releases ) );
					++expected;
					inner->addChild( leaf );
				}
				if( j == 5 )
				{
					GroupPtr hostGroup = new HostGroup( releases );
					hostGroup->addChild( new HostRenderable( releases ) );
					expected += 2;
					inner->addChild( hostGroup );
				}
				if( j == 7 )
				{
					GroupPtr hostGroup = new HostGroupOfTheLibrarysType( releases );
					hostGroup->addChild( new HostRenderable( releases ) );
					expected += 2;
					inner->addChild( hostGroup );
				}
			}
			if( i < 2 && sceneIndex == 0 )
			{
				block->addChild( shared );
			}
		}
		sharedState = nullptr;
		scenes.push_back( scene );
	}
	while( !scenes.empty() )
	{
		scenes.pop_back();
	}

	EXPECT_EQ( releases.count.load(), expected );
	EXPECT_EQ( releases.elsewhere.load(), 0 );
	ASSERT_EQ( shared->children().size(), 1u );
	EXPECT_EQ( shared->getState()->get( Color::staticTypeId() ), sharedComponent.get() );
	EXPECT_EQ( shared->refCount(), 1 );
}

TEST_F( SceneReleaseTest, ReleasingOnThreadsWhatThousandsOfLeavesShareFreesItOnTheReleasingThreadWhenTheSceneHeldItLastAndLeavesItToTheHostOtherwise )
{
	for( const bool hostHolds : { false, true } )
	{
		SCOPED_TRACE( hostHolds ? "the host holds a reference" : "the scene holds the last references" );
		Releases releases( std::this_thread::get_id() );

		// One of each thing that may hold GL objects, shared by every leaf or by many groups, so
		// that the release tasks each hold some of its references and any of them may find its
		// own to be the last.
		StateComponentPtr component = new HostComponent( releases );
		RenderablePtr renderable = new HostRenderable( releases );
		StatePtr sharedState = new State( false );
		sharedState->add( new HostComponent( releases ) );
		GroupPtr sharedGroup = new Group;
		sharedGroup->addChild( new HostRenderable( releases ) );
		// The two host components and the two host renderables.
		const int made = 4;

		ScenePtr scene = sceneOfATaskSquare();
		for( int i = 0; i < 32; ++i )
		{
			GroupPtr block = new Group;
			scene->root()->addChild( block );
			for( int j = 0; j < 8; ++j )
			{
				GroupPtr inner = new Group;
				if( j % 2 )
				{
					inner->setState( sharedState );
				}
				block->addChild( inner );
				for( int k = 0; k < 4; ++k )
				{
					GroupPtr leaf = new Group;
					leaf->getState()->add( component );
					leaf->getState()->add( new Color( Imath::Color4f( float( k ), 0, 0, 1 ) ) );
					leaf->addChild( renderable );
					inner->addChild( leaf );
				}
				if( j == 3 )
				{
					inner->addChild( sharedGroup );
				}
			}
		}

		const Vorcel::RefCounted *watched[] = { component.get(), renderable.get(), sharedState.get(), sharedGroup.get() };
		if( !hostHolds )
		{
			component = nullptr;
			renderable = nullptr;
			sharedState = nullptr;
			sharedGroup = nullptr;
		}
		scene = nullptr;

		EXPECT_EQ( releases.elsewhere.load(), 0 );
		if( hostHolds )
		{
			EXPECT_EQ( releases.count.load(), 0 );
			for( const Vorcel::RefCounted *object : watched )
			{
				EXPECT_EQ( object->refCount(), 1 );
			}
			ASSERT_EQ( sharedGroup->children().size(), 1u );
			ASSERT_NE( sharedState->get( Vorcel::TypeId( 105901 ) ), nullptr );
			component = nullptr;
			renderable = nullptr;
			sharedState = nullptr;
			sharedGroup = nullptr;
			EXPECT_EQ( releases.elsewhere.load(), 0 );
		}
		EXPECT_EQ( releases.count.load(), made );
	}
}
