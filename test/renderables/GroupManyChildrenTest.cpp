#include "VorcelGL/Group.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <ostream>
#include <random>
#include <vector>

using namespace VorcelGL;

// A group's list of children against a plain list of pointers, through additions, removals,
// clearing and copies, with few children and with enough that the group keeps where each one
// sits: either way the list must be the one a scan of it would leave.

namespace
{

struct Sizes
{
	const char *name;
	/// Distinct children to choose from, and how many entries are added at the start.
	int distinct;
	int entries;
};

void PrintTo( const Sizes &sizes, std::ostream *stream )
{
	*stream << sizes.name;
}

const Sizes g_sizes[] = {
	{ "AFewChildren", 4, 6 },
	{ "ManyChildren", 40, 120 },
	{ "ManyChildrenEachOnce", 200, 200 },
};

class GroupManyChildrenTest : public ::testing::TestWithParam<Sizes>
{

	protected :

		GroupManyChildrenTest()
		{
			for( int i = 0; i < GetParam().distinct; ++i )
			{
				m_children.push_back( new Group );
			}
		}

		std::vector<const Renderable *> listed( const Group &group ) const
		{
			std::vector<const Renderable *> result;
			for( const auto &child : group.children() )
			{
				result.push_back( child.get() );
			}
			return result;
		}

		/// The i'th child, or one that is in no group at all past the end.
		Renderable *child( size_t i )
		{
			return i < m_children.size() ? m_children[i].get() : &m_stranger;
		}

		std::vector<RenderablePtr> m_children;
		Group m_stranger;

};

TEST_P( GroupManyChildrenTest, RemovingChildrenLeavesWhatAScanOfTheListWouldLeave )
{
	const Sizes &sizes = GetParam();
	std::mt19937 random( 5 );
	GroupPtr group = new Group;
	std::vector<const Renderable *> expected;
	auto add = [&]( size_t i ) {
		group->addChild( m_children[i] );
		expected.push_back( m_children[i].get() );
	};
	auto remove = [&]( size_t i ) {
		group->removeChild( child( i ) );
		expected.erase( std::remove( expected.begin(), expected.end(), child( i ) ), expected.end() );
	};

	for( int i = 0; i < sizes.entries; ++i )
	{
		add( i % sizes.distinct );
	}
	// Removals, a child that is not there, additions after a removal and of what was removed,
	// then a clear and the same again, so that nothing known before the clear outlives it.
	for( int round = 0; round < 2; ++round )
	{
		SCOPED_TRACE( "round " + std::to_string( round ) );
		for( int step = 0; step < 3 * sizes.distinct; ++step )
		{
			const size_t i = random() % ( sizes.distinct + 1 );
			if( random() % 3 == 0 && i < m_children.size() )
			{
				add( i );
			}
			else
			{
				remove( i );
			}
			ASSERT_EQ( listed( *group ), expected ) << "after step " << step;
		}

		GroupPtr copy = new Group( *group );
		remove( 0 );
		EXPECT_EQ( listed( *group ), expected );
		copy->removeChild( child( 1 ) );
		EXPECT_EQ( listed( *group ), expected ) << "a copy's removal reached the original";

		group->clearChildren();
		expected.clear();
		for( int i = 0; i < sizes.entries; ++i )
		{
			add( ( i * 7 ) % sizes.distinct );
		}
	}
	for( int i = sizes.distinct - 1; i >= 0; --i )
	{
		remove( i );
		ASSERT_EQ( listed( *group ), expected );
	}
	EXPECT_TRUE( group->children().empty() );
}

INSTANTIATE_TEST_SUITE_P(
	Sizes, GroupManyChildrenTest, ::testing::ValuesIn( g_sizes ),
	[]( const ::testing::TestParamInfo<Sizes> &info ) { return std::string( info.param.name ); }
);

} // namespace
