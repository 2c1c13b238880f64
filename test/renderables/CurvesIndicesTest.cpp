#include "../../src/renderables/CurvesIndices.h"

#include "Vorcel/CubicBasis.h"

#include "gtest/gtest.h"

#include <limits>
#include <vector>

using namespace VorcelGL;

namespace
{

const size_t g_enoughPoints = std::numeric_limits<unsigned>::max();

typedef std::vector<unsigned> Indices;

TEST( CurvesIndicesTest, LinePairsJoinConsecutiveVerticesAndCloseAPeriodicCurve )
{
	EXPECT_EQ( Detail::curvesLineIndices( { 3, 4 }, false, g_enoughPoints ), Indices( { 0, 1, 1, 2, 3, 4, 4, 5, 5, 6 } ) );
	EXPECT_EQ( Detail::curvesLineIndices( { 3, 4 }, true, g_enoughPoints ), Indices( { 0, 1, 1, 2, 2, 0, 3, 4, 4, 5, 5, 6, 6, 3 } ) );
}

TEST( CurvesIndicesTest, LinearAdjacencyGivesEachSegmentItsNeighbours )
{
	const Vorcel::CubicBasisf &linear = Vorcel::CubicBasisf::linear();
	EXPECT_EQ( Detail::curvesLinearAdjacencyIndices( { 3 }, linear, true, g_enoughPoints ), Indices( { 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1 } ) );
	EXPECT_EQ( Detail::curvesLinearAdjacencyIndices( { 4 }, linear, false, g_enoughPoints ), Indices( { 0, 0, 1, 2, 0, 1, 2, 3, 1, 2, 3, 3 } ) );
}

TEST( CurvesIndicesTest, CubicSegmentsStepByTheBasisAndWrapWhenPeriodic )
{
	// Two Bezier segments share their middle point; the second curve starts at vertex 7.
	EXPECT_EQ(
		Detail::curvesAdjacencyIndices( { 7, 4 }, Vorcel::CubicBasisf::bezier(), false, g_enoughPoints ),
		Indices( { 0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10 } )
	);
	EXPECT_EQ(
		Detail::curvesAdjacencyIndices( { 4 }, Vorcel::CubicBasisf::bSpline(), true, g_enoughPoints ),
		Indices( { 0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1, 3, 0, 1, 2 } )
	);
	// With the basis ignored, the linear pieces still follow the B-spline's one segment.
	EXPECT_EQ( Detail::curvesLinearAdjacencyIndices( { 4 }, Vorcel::CubicBasisf::bSpline(), false, g_enoughPoints ), Indices( { 0, 0, 1, 2 } ) );
}

TEST( CurvesIndicesTest, CurvesTooShortForWhatIsDrawnGiveNothingAndMoveNothingOn )
{
	// Counts of 0, 1 and -2 would make wrapped or out-of-range indices; the curves after them start
	// where the positive counts before them end.
	EXPECT_EQ( Detail::curvesLineIndices( { 0, 1, -2, 2 }, true, g_enoughPoints ), Indices( { 1, 2, 2, 1 } ) );
	EXPECT_EQ( Detail::curvesLinearAdjacencyIndices( { 1, 0, -1, 2 }, Vorcel::CubicBasisf::linear(), true, g_enoughPoints ), Indices( { 2, 1, 2, 1, 1, 2, 1, 2 } ) );
	EXPECT_EQ( Detail::curvesAdjacencyIndices( { 0, -3, 4 }, Vorcel::CubicBasisf::bezier(), false, g_enoughPoints ), Indices( { 0, 1, 2, 3 } ) );
}

TEST( CurvesIndicesTest, SegmentsThatWouldIndexPastThePointsAreLeftOut )
{
	// Counts adding up to more than the points: the first curve whole, the second only as far as
	// the points go, a segment whose neighbour is missing included.
	EXPECT_EQ( Detail::curvesLineIndices( { 3, 5 }, false, 6 ), Indices( { 0, 1, 1, 2, 3, 4, 4, 5 } ) );
	EXPECT_EQ( Detail::curvesLineIndices( { 3, 5 }, true, 6 ), Indices( { 0, 1, 1, 2, 2, 0, 3, 4, 4, 5 } ) );
	EXPECT_EQ( Detail::curvesLinearAdjacencyIndices( { 3, 3 }, Vorcel::CubicBasisf::linear(), false, 5 ), Indices( { 0, 0, 1, 2, 0, 1, 2, 2 } ) );
	EXPECT_EQ( Detail::curvesAdjacencyIndices( { 4, 4 }, Vorcel::CubicBasisf::bezier(), false, 7 ), Indices( { 0, 1, 2, 3 } ) );
	// No points at all: nothing to draw.
	EXPECT_TRUE( Detail::curvesLineIndices( { 3 }, false, 0 ).empty() );
}

TEST( CurvesIndicesTest, CountsClaimingFarMoreThanThePointsGiveOnlyWhatLiesInThemAndNeverWrapBackIntoThem )
{
	// Ten points, two curves claiming two billion vertices each, then short curves: the first curve
	// is drawn as far as the points go, and the short curves, whose starts lie past 2^32, are not
	// taken back to the start of the points. Building the lists costs what the points cost.
	const int huge = std::numeric_limits<int>::max();
	for( bool periodic : { false, true } )
	{
		SCOPED_TRACE( periodic ? "periodic" : "open" );
		EXPECT_EQ(
			Detail::curvesLineIndices( { huge, huge, 2, 3 }, periodic, 10 ),
			Indices( { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9 } )
		);
		EXPECT_EQ(
			Detail::curvesAdjacencyIndices( { huge, huge, 4, 4 }, Vorcel::CubicBasisf::bezier(), periodic, 10 ),
			Indices( { 0, 1, 2, 3, 3, 4, 5, 6, 6, 7, 8, 9 } )
		);
	}
	// Open linear segments need the point after their end: the last one, 8 to 9, has none.
	EXPECT_EQ(
		Detail::curvesLinearAdjacencyIndices( { huge, huge, 2, 3 }, Vorcel::CubicBasisf::linear(), false, 10 ),
		Indices( { 0, 0, 1, 2, 0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9 } )
	);
	// Periodic ones need the point before their start, the curve's last, which lies past the points.
	EXPECT_EQ(
		Detail::curvesLinearAdjacencyIndices( { huge, huge, 2, 3 }, Vorcel::CubicBasisf::linear(), true, 10 ),
		Indices( { 0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9 } )
	);
}

} // namespace
