/*
 * Checks how a search path is split into directories and how a file is looked up in them. The
 * fixture writes three small files into a temporary directory, and each lookup case joins some of
 * its subdirectories into one string for SearchPath to split and search in order. The splitting
 * tests need no files, as they compare the resulting list of paths alone.
 */
#include "TemporaryDirectory.h"

#include "Vorcel/SearchPath.h"

#include "boost/filesystem.hpp"

#include "gtest/gtest.h"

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
			for( const char *file : { "a/x", "b/x", "b/y" } )
			{
				m_directory.write( file, file );
			}
		}

		std::string dir( const char *name ) const
		{
			return m_directory.fileName( name );
		}

		// Must stay declared before m_root, which is initialised from it: members are initialised
		// in the order of declaration.
		VorcelGLTest::TemporaryDirectory m_directory;
		// The same directory as the search path's kind of path.
		const fs::path m_root = m_directory.path().string();

};

TEST_F( SearchPathTest, FindGivesTheFirstMatchInListOrderOrNothing )
{
	struct Case
	{
		std::vector<const char *> directories;
		const char *file;
		const char *expected; // relative to the root, "" for no match
	};

	// The first two cases swap the directories and get the other "x", so order decides. A
	// directory that does not exist is passed over, and an empty file name finds nothing, although
	// the directories themselves exist.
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
			// Leaves a separator at the end, as in "a:b:", which works because empty entries are
			// dropped. With no directories the string is empty.
			paths += dir( d ) + ":";
		}
		// No match is an empty path. Joining "" to the root would give a path that is not empty,
		// hence the separate case.
		const fs::path expected = *c.expected ? m_root / c.expected : fs::path();
		EXPECT_EQ( SearchPath( paths ).find( c.file ), expected ) << paths << " " << c.file;
	}
}

TEST_F( SearchPathTest, AnAbsolutePathIsFoundOnlyWhenItExists )
{
	const SearchPath path( dir( "a" ) );
	// The search path holds just "a", yet the file in "b" is found: an absolute path is not looked
	// up in the list.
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

	// Each character of the separators counts by itself, so ";:" splits at both. In the last case
	// ':' is not among them and stays part of the path.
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
