/*
 * Pins down how many segments and primitive variable values a CurvesPrimitive has for a given
 * basis, periodicity and list of vertex counts, and what createBox() draws. The segment counts
 * come first because the sizes of Varying and FaceVarying data follow from them, curve by curve.
 * The box test then walks the points with the vertex counts, as a renderer would, and gathers the
 * segments to prove that the outline is complete and without repeats. Negative counts give no
 * segments in numSegments() but make the constructor throw.
 */
#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

#include <set>

using namespace Vorcel;
using namespace VorcelScene;
using namespace Imath;

TEST( CurvesPrimitiveTest, SegmentCountsFollowTheBasisStepAndPeriodicity )
{
	struct Case
	{
		const char *name;
		const CubicBasisf &basis;
		// Segments for 0 to 10 vertices, open then periodic.
		int open[11];
		int periodic[11];
	};
	// An open cubic curve of n >= 4 vertices has ( n - 4 ) / step + 1 segments, so 7 bezier
	// vertices give 3 / 3 + 1 = 2. A periodic one has n / step, so 9 bezier vertices give 3.
	// Linear needs two vertices even when periodic, hence its 0 for a single one.
	const Case cases[] = {
		{ "linear", CubicBasisf::linear(), { 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
		// Step 3: each segment after the first needs three more vertices.
		{ "bezier", CubicBasisf::bezier(), { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3 }, { 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3 } },
		{ "bSpline", CubicBasisf::bSpline(), { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
		{ "catmullRom", CubicBasisf::catmullRom(), { 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } },
	};
	for( const auto &c : cases )
	{
		for( int n = 0; n <= 10; ++n )
		{
			EXPECT_EQ( CurvesPrimitive::numSegments( c.basis, false, n ), c.open[n] ) << c.name << " open, " << n << " vertices";
			EXPECT_EQ( CurvesPrimitive::numSegments( c.basis, true, n ), c.periodic[n] ) << c.name << " periodic, " << n << " vertices";
		}
		EXPECT_EQ( CurvesPrimitive::numSegments( c.basis, false, -3 ), 0 ) << c.name;
		EXPECT_EQ( CurvesPrimitive::numSegments( c.basis, true, -3 ), 0 ) << c.name;
	}
	// A basis that never steps has no segments rather than a division by zero.
	EXPECT_EQ( CurvesPrimitive::numSegments( CubicBasisf( CubicBasisf::bSpline().matrix, 0 ), false, 8 ), 0 );
}

TEST( CurvesPrimitiveTest, VaryingValuesSitAtSegmentEnds )
{
	struct Case
	{
		const char *name;
		const CubicBasisf &basis;
		bool periodic;
		size_t vertex;
		// An open curve has one value more than it has segments, a periodic one has as many as
		// segments. A curve too short for a segment has none: for open bezier the 7 vertices give
		// 2 + 1 and the 3 vertices give 0, in total 3.
		size_t varying;
	};
	// Curves of 7, 0 and 3 vertices.
	const Case cases[] = {
		{ "linear", CubicBasisf::linear(), false, 10, 7 + 3 },
		{ "linear periodic", CubicBasisf::linear(), true, 10, 7 + 3 },
		{ "bezier", CubicBasisf::bezier(), false, 10, 3 },
		{ "bezier periodic", CubicBasisf::bezier(), true, 10, 2 + 1 },
		{ "bSpline", CubicBasisf::bSpline(), false, 10, 5 },
		{ "catmullRom periodic", CubicBasisf::catmullRom(), true, 10, 7 + 3 },
	};
	for( const auto &c : cases )
	{
		const CurvesPrimitivePtr curves = new CurvesPrimitive( new IntVectorData( { 7, 0, 3 } ), c.basis, c.periodic );
		EXPECT_EQ( curves->numCurves(), 3u ) << c.name;
		EXPECT_EQ( curves->variableSize( PrimitiveVariable::Uniform ), 3u ) << c.name;
		EXPECT_EQ( curves->variableSize( PrimitiveVariable::Vertex ), c.vertex ) << c.name;
		EXPECT_EQ( curves->variableSize( PrimitiveVariable::Varying ), c.varying ) << c.name;
		EXPECT_EQ( curves->variableSize( PrimitiveVariable::FaceVarying ), c.varying ) << c.name;
	}
}

TEST( CurvesPrimitiveTest, NegativeVertexCountsAreRefused )
{
	try
	{
		// Only the second count is negative; the message numbers curves from 0.
		CurvesPrimitive( new IntVectorData( { 4, -1 } ) );
		ADD_FAILURE() << "no exception";
	}
	catch( const InvalidArgumentException &e )
	{
		EXPECT_EQ( std::string( e.what() ), "CurvesPrimitive : Curve 1 has -1 vertices." );
	}
}

TEST( CurvesPrimitiveTest, CreateBoxOutlinesEveryEdgeOnce )
{
	// No coordinate value is shared between axes, so a corner with two axes exchanged would fail
	// the comparison with min and max below.
	const Box3f box( V3f( -1, 2, 3 ), V3f( 4, 5, 7 ) );
	const CurvesPrimitivePtr curves = CurvesPrimitive::createBox( box );
	EXPECT_EQ( curves->basis(), CubicBasisf::linear() );
	EXPECT_FALSE( curves->periodic() );
	EXPECT_TRUE( curves->arePrimitiveVariablesValid() );
	EXPECT_EQ( curves->bound(), box );

	// Collect the segments as unordered point pairs: the twelve edges of the box, each once.
	const std::vector<V3f> &p = curves->variableData<V3fVectorData>( "P", PrimitiveVariable::Vertex )->readable();
	// A multiset keeps repeats, so 12 entries here and 12 in the set below together mean that no
	// edge is drawn twice.
	std::multiset<std::pair<std::vector<float>, std::vector<float>>> segments;
	size_t start = 0;
	for( int n : curves->verticesPerCurve()->readable() )
	{
		// A curve of n points joins n - 1 pairs, and none when n is 0 or 1.
		for( int i = 0; i + 1 < n; ++i )
		{
			std::vector<float> a = { p[start + i].x, p[start + i].y, p[start + i].z };
			std::vector<float> b = { p[start + i + 1].x, p[start + i + 1].y, p[start + i + 1].z };
			segments.insert( a < b ? std::make_pair( a, b ) : std::make_pair( b, a ) );
		}
		start += n;
	}
	ASSERT_EQ( segments.size(), 12u );
	std::set<std::pair<std::vector<float>, std::vector<float>>> distinct( segments.begin(), segments.end() );
	EXPECT_EQ( distinct.size(), 12u );
	for( const auto &s : distinct )
	{
		// An edge of a box differs from its other end in exactly one coordinate.
		int differing = 0;
		for( int axis = 0; axis < 3; ++axis )
		{
			EXPECT_TRUE( s.first[axis] == box.min[axis] || s.first[axis] == box.max[axis] );
			differing += s.first[axis] != s.second[axis];
		}
		EXPECT_EQ( differing, 1 );
	}

	// A default Box3f is empty, with its min above its max, so there are no corners to join.
	const CurvesPrimitivePtr empty = CurvesPrimitive::createBox( Box3f() );
	EXPECT_EQ( empty->numCurves(), 0u );
	EXPECT_TRUE( empty->arePrimitiveVariablesValid() );
}
