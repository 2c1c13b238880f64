#include "GLTestFixture.h"
#include "RendererPrimitiveTestSupport.h"
#include "RendererProceduralTestSupport.h"

#include "VorcelGL/Group.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/State.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

// "removeObject" commands compared with the walk that defines them: a copy of that walk, kept
// here over the groups' public interface, run on a second renderer that is given the same
// description. Each edit removes several names, so that later removals build on what earlier
// ones found, between additions, host changes and procedural expansions.

namespace
{

bool carries( const Group *group, const std::string &name )
{
	const State *state = group->getState();
	const NameStateComponent *component = state ? Vorcel::runTimeCast<const NameStateComponent>( state->get( NameStateComponent::staticTypeId() ) ) : nullptr;
	return component && component->name() == name;
}

/// The walk: a group that carries the name goes with all it holds (the root only loses its
/// children), others are searched child by child, and a group the search leaves empty goes too.
bool walkRemove( Group *parent, Group *group, const std::string &name )
{
	if( carries( group, name ) )
	{
		if( parent )
		{
			parent->removeChild( group );
		}
		else
		{
			group->clearChildren();
		}
		return true;
	}

	std::vector<GroupPtr> childGroups;
	for( const auto &child : group->children() )
	{
		if( Group *childGroup = Vorcel::runTimeCast<Group>( child.get() ) )
		{
			childGroups.push_back( childGroup );
		}
	}
	bool result = false;
	for( const GroupPtr &childGroup : childGroups )
	{
		result = walkRemove( group, childGroup.get(), name ) || result;
	}
	if( result && parent && group->children().empty() )
	{
		parent->removeChild( group );
	}
	return result;
}

/// The tree as text: each group by the order it is first met in, with its own name and its
/// children, and "^" and that number where it is met again, so that shared groups show.
void describe( const Group *group, std::map<const Group *, size_t> &met, std::string &text )
{
	const auto inserted = met.emplace( group, met.size() );
	if( !inserted.second )
	{
		text += "^" + std::to_string( inserted.first->second );
		return;
	}
	text += "#" + std::to_string( inserted.first->second );
	const State *state = group->getState();
	if( const NameStateComponent *component = state ? Vorcel::runTimeCast<const NameStateComponent>( state->get( NameStateComponent::staticTypeId() ) ) : nullptr )
	{
		text += ":" + component->name();
	}
	text += "(";
	for( const auto &child : group->children() )
	{
		if( const Group *childGroup = Vorcel::runTimeCast<const Group>( child.get() ) )
		{
			describe( childGroup, met, text );
		}
		else
		{
			text += "p";
		}
		text += " ";
	}
	text += ")";
}

std::string describe( const Scene *scene )
{
	std::map<const Group *, size_t> met;
	std::string text;
	describe( scene->root().get(), met, text );
	return text;
}

/// Removes a name and answers as the command does: 1 for true, 0 for false, -1 for no answer.
typedef std::function<int( Renderer &, const std::string & )> Remove;
/// What an edit does, its removals through `remove`.
typedef std::function<void( Renderer &, const Remove &remove )> Edit;

struct Case
{
	const char *name;
	Description world;
	Edit edit;
	/// Begins the edit before the world ends, so that the edit ends it.
	bool inTheOpenWorld;
};

void PrintTo( const Case &c, std::ostream *stream )
{
	*stream << c.name;
}

void leaf( Renderer &r )
{
	addSquare( &r, Imath::V2f( 0 ), 0.5f );
}

/// An attribute block that sets a name and describes what `inside` does, a leaf when nothing.
void block( Renderer &r, const std::string &name, const std::function<void()> &inside = {} )
{
	r.attributeBegin();
	setName( &r, name );
	inside ? inside() : leaf( r );
	r.attributeEnd();
}

/// A group of the host's own that carries a name and holds the first primitive of the scene.
GroupPtr hostGroup( Renderer &r, const std::string &name )
{
	GroupPtr group = new Group;
	group->getState()->add( new NameStateComponent( name ) );
	group->addChild( const_cast<Renderable *>( leaves( r.scene().get() ).front().child ) );
	return group;
}

Group *rootChild( Renderer &r, size_t index )
{
	auto it = r.scene()->root()->children().begin();
	std::advance( it, index );
	return Vorcel::runTimeCast<Group>( it->get() );
}

const Case g_cases[] = {

	{ "NestedAndRepeatedNames",
		[]( Renderer &r ) {
			// A block's own group carries the name in force around it, so names nest both ways.
			block( r, "a", [&] { leaf( r ); block( r, "b", [&] { leaf( r ); block( r, "a" ); } ); } );
			block( r, "b" );
			block( r, "c", [&] { block( r, "a" ); leaf( r ); } );
			block( r, "a" );
		},
		[]( Renderer &r, const Remove &remove ) {
			for( const char *name : { "nobody", "b", "a", "b", "a", "c", "c" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "ANameUnderTheSameName",
		[]( Renderer &r ) {
			block( r, "x", [&] { leaf( r ); block( r, "x", [&] { leaf( r ); block( r, "y" ); } ); } );
			block( r, "y", [&] { block( r, "x" ); } );
		},
		[]( Renderer &r, const Remove &remove ) {
			for( const char *name : { "nobody", "x", "x", "y", "y" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "AdditionsDuringTheEdit",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "b" );
			remove( r, "nobody" );
			block( r, "a" );
			block( r, "c", [&] { block( r, "a" ); leaf( r ); } );
			remove( r, "a" );
			block( r, "b" );
			remove( r, "a" );
			remove( r, "b" );
			r.attributeBegin();
			setName( &r, "c" );
			leaf( r );
			remove( r, "c" );
			// Into the open block the removal took out of the tree: nothing any walk would find.
			leaf( r );
			r.attributeEnd();
			remove( r, "c" );
		},
		false
	},

	{ "AChildAddedToSeveralGroups",
		[]( Renderer &r ) {
			block( r, "p" );
			block( r, "q" );
			block( r, "r" );
		},
		[]( Renderer &r, const Remove &remove ) {
			// A group in two blocks and twice in the root, holding a named group: which of its
			// places the walk empties depends on where it meets it first.
			GroupPtr shared = hostGroup( r, "s" );
			GroupPtr inner = hostGroup( r, "inner" );
			shared->clearChildren();
			shared->addChild( inner );
			rootChild( r, 0 )->addChild( shared );
			rootChild( r, 1 )->addChild( shared );
			r.scene()->root()->addChild( shared );
			r.scene()->root()->addChild( shared );
			for( const char *name : { "nobody", "p", "inner", "s", "q", "inner", "r" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "ANamedGroupAddedToSeveralGroups",
		[]( Renderer &r ) {
			block( r, "p" );
			block( r, "q", [&] { leaf( r ); block( r, "t" ); } );
		},
		[]( Renderer &r, const Remove &remove ) {
			GroupPtr shared = hostGroup( r, "s" );
			rootChild( r, 0 )->addChild( shared );
			rootChild( r, 1 )->addChild( shared );
			remove( r, "nobody" );
			remove( r, "t" );
			remove( r, "s" );
			remove( r, "s" );
			remove( r, "p" );
			remove( r, "q" );
		},
		false
	},

	{ "AGroupSharedUnderANamedOne",
		[]( Renderer &r ) {
			block( r, "p" );
			block( r, "q" );
		},
		[]( Renderer &r, const Remove &remove ) {
			// First met under "p": once that is gone, the walk meets the group under q's block.
			GroupPtr shared = hostGroup( r, "s" );
			shared->setState( new State( false ) );
			shared->addChild( hostGroup( r, "inner" ) );
			Group *p = Vorcel::runTimeCast<Group>( rootChild( r, 0 )->children().front().get() );
			p->addChild( shared );
			rootChild( r, 1 )->addChild( shared );
			for( const char *name : { "nobody", "p", "inner", "q" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "AbsentNames",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "ab" );
		},
		[]( Renderer &r, const Remove &remove ) {
			for( const char *name : { "A", "a ", "b", "nobody", "a", "a", "ab" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "AnEmptyScene",
		[]( Renderer &r ) {
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "a" );
			remove( r, "a" );
			block( r, "a" );
			remove( r, "a" );
		},
		false
	},

	{ "RemovalsDuringAProceduralExpansionOnThreads",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
			block( r, "c" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "a" );
			// One task: it removes and adds while the host waits for it.
			r.procedural( procedural( [remove]( VorcelScene::Renderer *renderer ) {
				Renderer &expanding = *static_cast<Renderer *>( renderer );
				remove( expanding, "b" );
				block( expanding, "d" );
				block( expanding, "a" );
				remove( expanding, "d" );
			} ) );
			remove( r, "c" );
			remove( r, "a" );
			remove( r, "b" );
		},
		false
	},

	{ "RemovalsDuringAnInlineExpansion",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "nobody" );
			r.setAttribute( "gl:procedural:reentrant", new Vorcel::BoolData( false ) );
			r.procedural( procedural( [remove]( VorcelScene::Renderer *renderer ) {
				Renderer &expanding = *static_cast<Renderer *>( renderer );
				block( expanding, "c" );
				remove( expanding, "a" );
				remove( expanding, "c" );
				block( expanding, "b" );
			} ) );
			remove( r, "b" );
			remove( r, "a" );
		},
		false
	},

	{ "TheRootCarryingTheName",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "a" );
			r.scene()->root()->getState()->add( new NameStateComponent( "root" ) );
			remove( r, "root" );
			block( r, "a" );
			block( r, "b" );
			remove( r, "a" );
			remove( r, "root" );
			remove( r, "b" );
		},
		false
	},

	{ "InstancesPlacedTwice",
		[]( Renderer &r ) {
			block( r, "first", [&] { r.instance( "pair" ); } );
			block( r, "second", [&] { r.instance( "pair" ); leaf( r ); } );
			block( r, "third" );
		},
		[]( Renderer &r, const Remove &remove ) {
			for( const char *name : { "nobody", "first", "third", "second" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "AHostChangingTheSceneDuringTheEdit",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
			block( r, "c" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "a" );
			// Deep in the tree, where no renderer call adds.
			rootChild( r, 0 )->addChild( hostGroup( r, "late" ) );
			remove( r, "late" );
			GroupPtr moved = rootChild( r, 1 );
			r.scene()->root()->removeChild( moved.get() );
			rootChild( r, 0 )->addChild( moved );
			remove( r, "c" );
			StatePtr renamed = new State( false );
			renamed->add( new NameStateComponent( "renamed" ) );
			rootChild( r, 0 )->setState( renamed );
			remove( r, "renamed" );
			remove( r, "b" );
		},
		false
	},

	{ "AncestorsEmptiedUpToTheRoot",
		[]( Renderer &r ) {
			r.attributeBegin();
			r.transformBegin();
			r.attributeBegin();
			block( r, "a", [&] { block( r, "a" ); } );
			r.attributeEnd();
			r.transformEnd();
			leaf( r );
			r.attributeEnd();
			r.attributeBegin();
			r.attributeBegin();
			block( r, "b" );
			r.attributeEnd();
			r.attributeEnd();
		},
		[]( Renderer &r, const Remove &remove ) {
			for( const char *name : { "nobody", "a", "b" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "ManyChildrenInOneGroup",
		[]( Renderer &r ) {
			for( int i = 0; i < 40; ++i )
			{
				block( r, "n" + std::to_string( i % 30 ) );
			}
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "n5" );
			remove( r, "n0" );
			GroupPtr repeated = hostGroup( r, "repeated" );
			for( int i = 0; i < 3; ++i )
			{
				r.scene()->root()->addChild( repeated );
			}
			block( r, "n1" );
			remove( r, "repeated" );
			for( int i = 29; i >= 0; --i )
			{
				remove( r, "n" + std::to_string( i ) );
			}
		},
		false
	},

	{ "AHostNamingAGroupInPlace",
		[]( Renderer &r ) {
			block( r, "a" );
			block( r, "b" );
			block( r, "c" );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "nobody" );
			rootChild( r, 1 )->getState()->add( new NameStateComponent( "late" ) );
			remove( r, "late" );
			remove( r, "a" );
			remove( r, "c" );
		},
		false
	},

	{ "ATreeThatSettlesAfterChanges",
		[]( Renderer &r ) {
			for( const char *name : { "a", "b", "c", "d", "e", "f", "g" } )
			{
				block( r, name );
			}
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "a" );
			remove( r, "b" );
			// Changes between removals, then removals on a tree that no longer changes.
			for( const char *name : { "b", "h", "c" } )
			{
				block( r, name );
				remove( r, "c" );
			}
			for( const char *name : { "d", "b", "e", "h", "nobody" } )
			{
				remove( r, name );
			}
			block( r, "f", [&] { block( r, "e" ); } );
			for( const char *name : { "e", "g", "f", "c", "e", "f" } )
			{
				remove( r, name );
			}
		},
		false
	},

	{ "NamesUnderASharedGroupBetweenOthers",
		[]( Renderer &r ) {
			for( int i = 0; i < 6; ++i )
			{
				block( r, "plain" + std::to_string( i ) );
			}
		},
		[]( Renderer &r, const Remove &remove ) {
			GroupPtr shared = new Group;
			for( int i = 0; i < 12; ++i )
			{
				shared->addChild( hostGroup( r, "under" + std::to_string( i ) ) );
			}
			r.scene()->root()->addChild( shared );
			rootChild( r, 2 )->addChild( shared );
			for( int i = 0; i < 12; ++i )
			{
				remove( r, "under" + std::to_string( i ) );
				if( i % 2 )
				{
					remove( r, "plain" + std::to_string( i / 2 ) );
				}
			}
		},
		false
	},

	{ "AMixOfEverythingAtRandom",
		[]( Renderer &r ) {
			std::mt19937 random( 7 );
			std::function<void( int )> describeBlocks = [&]( int depth ) {
				const int count = 1 + random() % 4;
				for( int i = 0; i < count; ++i )
				{
					const std::string name = "n" + std::to_string( random() % 8 );
					switch( depth < 3 ? random() % 4 : 0 )
					{
						case 0 : block( r, name ); break;
						case 1 : block( r, name, [&] { r.instance( "pair" ); } ); break;
						default : block( r, name, [&] { describeBlocks( depth + 1 ); } ); break;
					}
				}
			};
			describeBlocks( 0 );
		},
		[]( Renderer &r, const Remove &remove ) {
			std::mt19937 random( 11 );
			for( int i = 0; i < 60; ++i )
			{
				const std::string name = "n" + std::to_string( random() % 9 );
				switch( random() % 8 )
				{
					case 0 : block( r, name ); break;
					case 1 : block( r, name, [&] { block( r, "n" + std::to_string( random() % 8 ) ); } ); break;
					case 2 :
						if( !r.scene()->root()->children().empty() )
						{
							// A block of the tree placed a second time, deeper in.
							GroupPtr placed = rootChild( r, random() % r.scene()->root()->children().size() );
							GroupPtr deeper = new Group;
							deeper->addChild( placed );
							r.scene()->root()->addChild( deeper );
						}
						break;
					default : remove( r, name ); break;
				}
			}
		},
		false
	},

	{ "AnEditInTheOpenWorld",
		[]( Renderer &r ) {
			block( r, "a" );
			r.attributeBegin();
			setName( &r, "b" );
			leaf( r );
		},
		[]( Renderer &r, const Remove &remove ) {
			remove( r, "nobody" );
			remove( r, "b" );
			// Into the open block the removal took out of the tree.
			leaf( r );
			block( r, "a" );
			remove( r, "b" );
			remove( r, "a" );
		},
		true
	},

};

/// What an edit answered and the tree after each removal, then the tree after the edit.
struct Outcome
{
	std::vector<int> answers;
	std::vector<std::string> trees;
	std::string finalTree;
};

class RendererRemovalTest : public GLTest, public ::testing::WithParamInterface<Case>
{

	protected :

		Outcome run( const Remove &remove )
		{
			const Case &c = GetParam();
			RendererPtr renderer = new Renderer;
			renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
			renderer->instanceBegin( "pair", Vorcel::CompoundDataMap() );
			leaf( *renderer );
			renderer->instanceEnd();
			renderer->worldBegin();
			c.world( *renderer );
			if( !c.inTheOpenWorld )
			{
				renderer->worldEnd();
			}

			Outcome outcome;
			renderer->command( "editBegin", Vorcel::CompoundDataMap() );
			c.edit( *renderer, [&]( Renderer &r, const std::string &name ) {
				const int answer = remove( r, name );
				outcome.answers.push_back( answer );
				outcome.trees.push_back( describe( renderer->scene().get() ) );
				return answer;
			} );
			renderer->command( "editEnd", Vorcel::CompoundDataMap() );
			outcome.finalTree = describe( renderer->scene().get() );
			return outcome;
		}

};

TEST_P( RendererRemovalTest, RemovingNamesInAnEditDoesWhatTheWalkDoes )
{
	const Outcome commands = run( []( Renderer &r, const std::string &name ) {
		Vorcel::CompoundDataMap parameters;
		parameters["name"] = new Vorcel::StringData( name );
		const Vorcel::DataPtr answer = r.command( "removeObject", parameters );
		const Vorcel::BoolData *b = Vorcel::runTimeCast<const Vorcel::BoolData>( answer.get() );
		return b ? int( b->readable() ) : -1;
	} );
	const Outcome walk = run( []( Renderer &r, const std::string &name ) {
		return int( walkRemove( nullptr, r.scene()->root().get(), name ) );
	} );

	ASSERT_EQ( commands.answers.size(), walk.answers.size() );
	for( size_t i = 0; i < walk.answers.size(); ++i )
	{
		SCOPED_TRACE( "removal " + std::to_string( i ) );
		EXPECT_EQ( commands.answers[i], walk.answers[i] );
		EXPECT_EQ( commands.trees[i], walk.trees[i] );
	}
	EXPECT_EQ( commands.finalTree, walk.finalTree );
}

INSTANTIATE_TEST_SUITE_P(
	Trees, RendererRemovalTest, ::testing::ValuesIn( g_cases ),
	[]( const ::testing::TestParamInfo<Case> &info ) { return std::string( info.param.name ); }
);

} // namespace
