#include "Vorcel/SearchPath.h"

#include "boost/filesystem.hpp"

#include "gtest/gtest.h"

#include <fstream>

using namespace Vorcel;
namespace fs = boost::filesystem;

namespace
{

class SearchPathTest : public testing::Test
{

	protected :

		// a/x, b/x and b/y: "x" is in both directories, "y" only in the second.
		void SetUp() override
		{
			m_root = fs::temp_directory_path() / fs::unique_path( "vorcelSearchPath-%%%%-%%%%" );
			fs::create_directories( m_root / "a" );
			fs::create_directories( m_root / "b" );
			for( const char *file : { "a/x", "b/x", "b/y" } )
			{
				std::ofstream( ( m_root / file ).string() ) << file;
			}
		}

		void TearDown() override
		{
			fs::remove_all( m_root );
		}

		std::string dir( const char *name ) const
		{
			return ( m_root / name ).string();
		}

		fs::path m_root;

};

TEST_F( SearchPathTest, FindGivesTheFirstMatchInListOrderOrNothing )
{
	struct Case
	{
		std::vector<const char *> directories;
		const char *file;
		const char *expected; // relative to the root, "" for no match
	};

	const Case cases[] = {
		{ { "a", "b" }, "x", "a/x" },
		{ { "b", "a" }, "x", "b/x" },
		{ { "a", "b" }, "y", "b/y" },
		{ { "a" }, "y", "" },
		{ { "a", "b" }, "z", "" },
		{ { "missing", "b" }, "y", "b/y" },
		{ {}, "x", "" },
		{ { "a", "b" }, "", "" },
	};

	for( const auto &c : cases )
	{
		std::string paths;
		for( const char *d : c.directories )
		{
			paths += dir( d ) + ":";
		}
		const fs::path expected = *c.expected ? m_root / c.expected : fs::path();
		EXPECT_EQ( SearchPath( paths ).find( c.file ), expected ) << paths << " " << c.file;
	}
}

TEST_F( SearchPathTest, AnAbsolutePathIsFoundOnlyWhenItExists )
{
	const SearchPath path( dir( "a" ) );
	EXPECT_EQ( path.find( m_root / "b/y" ), m_root / "b/y" );
	EXPECT_EQ( path.find( m_root / "b/missing" ), fs::path() );
}

TEST( SearchPathSplitTest, EmptyEntriesAreDroppedAndAnySeparatorSplits )
{
	struct Case
	{
		const char *paths;
		const char *separators;
		std::list<fs::path> expected;
	};

	const Case cases[] = {
		{ "", ":", {} },
		{ ":::", ":", {} },
		{ "/one", ":", { "/one" } },
		{ "/one::/two:", ":", { "/one", "/two" } },
		{ ":/one:relative/two", ":", { "/one", "relative/two" } },
		{ "/one;/two:/three", ";:", { "/one", "/two", "/three" } },
		{ "/one:/two", ";", { "/one:/two" } },
	};

	for( const auto &c : cases )
	{
		EXPECT_EQ( SearchPath( c.paths, c.separators ).paths, c.expected ) << c.paths;
	}
}

} // namespace
