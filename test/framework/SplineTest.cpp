/*
 * Checks the curve and matrix mathematics: cubic bases, splines built on them, transformations
 * with pivots and the 4x4 determinant. A basis turns a parameter t into four weights for four
 * neighbouring points, and a spline uses those weights to give a value for an x. Expected values
 * are worked out by hand from straight lines, quarter turns and small matrices, and compared
 * within a tolerance where rounding can enter.
 */
#include "Vorcel/CubicBasis.h"
#include "Vorcel/MatrixAlgo.h"
#include "Vorcel/Spline.h"
#include "Vorcel/TransformationMatrix.h"

#include "gtest/gtest.h"

#include <cmath>

using namespace Vorcel;

TEST( CubicBasisTest, LinearHasTheWeightsOfAStraightLine )
{
	const CubicBasisf &b = CubicBasisf::linear();
	// The rows belong to t cubed, t squared, t and 1, the columns to the four points. The two
	// lower rows therefore give the weights 1 - t and t for the first two points and 0 for the
	// others.
	const Imath::M44f expected( 0, 0, 0, 0, 0, 0, 0, 0, -1, 1, 0, 0, 1, 0, 0, 0 );
	EXPECT_EQ( b.matrix, expected );
	EXPECT_EQ( b.step, 1u );
	// 0.75 * 10 + 0.25 * 20 = 12.5. The two values of 99 have weight 0 and would show at once if
	// they leaked in.
	EXPECT_FLOAT_EQ( b( 0.25f, 10.0f, 20.0f, 99.0f, 99.0f ), 12.5f );
}

TEST( CubicBasisTest, EachBasisWeighsToOneAndMeetsItsEndPoints )
{
	struct Case
	{
		const char *name;
		const CubicBasisf &basis;
		// How many points to move on for the next segment.
		unsigned step;
		float atStart[4]; // the weights at t = 0
		float atEnd[4]; // and at t = 1
	};
	// In each row the weights at the end are those at the start moved right by the step: bezier
	// goes from the first point to the fourth with step 3, bSpline moves its 1/6, 4/6, 1/6 by one.
	// This is why neighbouring segments meet without a gap.
	const Case cases[] = {
		{ "linear", CubicBasisf::linear(), 1, { 1, 0, 0, 0 }, { 0, 1, 0, 0 } },
		{ "bezier", CubicBasisf::bezier(), 3, { 1, 0, 0, 0 }, { 0, 0, 0, 1 } },
		{ "bSpline", CubicBasisf::bSpline(), 1, { 1.0f / 6, 4.0f / 6, 1.0f / 6, 0 }, { 0, 1.0f / 6, 4.0f / 6, 1.0f / 6 } },
		{ "catmullRom", CubicBasisf::catmullRom(), 1, { 0, 1, 0, 0 }, { 0, 0, 1, 0 } },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( c.basis.step, c.step );
		float w[4];
		c.basis.coefficients( 0.0f, w[0], w[1], w[2], w[3] );
		for( int i = 0; i < 4; ++i )
		{
			EXPECT_NEAR( w[i], c.atStart[i], 1e-6 );
		}
		c.basis.coefficients( 1.0f, w[0], w[1], w[2], w[3] );
		for( int i = 0; i < 4; ++i )
		{
			EXPECT_NEAR( w[i], c.atEnd[i], 1e-6 );
		}
		for( float t : { 0.1f, 0.5f, 0.8f } )
		{
			c.basis.coefficients( t, w[0], w[1], w[2], w[3] );
			// Weights that add up to 1 keep the curve in place relative to its points: moving all
			// four points by some amount moves the result by the same amount.
			EXPECT_NEAR( w[0] + w[1] + w[2] + w[3], 1.0f, 1e-6 ) << t;
		}
	}
}

TEST( CubicBasisTest, EqualityComparesStepAndMatrix )
{
	EXPECT_EQ( CubicBasisf::bezier(), CubicBasisf( CubicBasisf::bezier().matrix, 3 ) );
	// The matrix is the same and the step alone differs, so a comparison of matrices would not be
	// enough.
	EXPECT_NE( CubicBasisf::bezier(), CubicBasisf( CubicBasisf::bezier().matrix, 1 ) );
	EXPECT_NE( CubicBasisf::bSpline(), CubicBasisf::catmullRom() );
}

TEST( SplineTest, EvaluatesTheCurveThroughItsPoints )
{
	// Evenly spaced points on y = 2x + 1: Catmull-Rom and linear bases reproduce the line.
	Splineff::PointContainer points;
	// Starts at -1 and ends at 5 because a Catmull-Rom segment also needs the neighbour on either
	// side: for x = 0 that is the point at -1, and for x = 2.75 the points from 1 to 4.
	for( int i = -1; i <= 5; ++i )
	{
		points.insert( { float( i ), 2.0f * i + 1 } );
	}
	for( const auto *basis : { &CubicBasisf::catmullRom(), &CubicBasisf::linear() } )
	{
		const Splineff spline( *basis, points );
		for( float x : { 0.0f, 0.3f, 1.5f, 2.75f } )
		{
			// The argument is an x, not the parameter of a segment: 1.5 gives 2 * 1.5 + 1 = 4.
			EXPECT_NEAR( spline( x ), 2.0f * x + 1, 1e-4 ) << x;
		}
	}

	// Colours are interpolated the same way.
	SplinefColor3f colours( CubicBasisf::catmullRom() );
	// Four points, just enough for the one segment from 0 to 1. Red follows x and blue stays at 1,
	// so at 0.5 they are expected to be 0.5 and 1.
	for( int i = -1; i <= 2; ++i )
	{
		colours.points.insert( { float( i ), Imath::Color3f( float( i ), 0, 1 ) } );
	}
	const Imath::Color3f c = colours( 0.5f );
	EXPECT_NEAR( c.x, 0.5f, 1e-4 );
	EXPECT_NEAR( c.z, 1.0f, 1e-4 );
}

TEST( SplineTest, FewPointsAreJoinedByStraightLinesAndNoneGiveZero )
{
	// A spline without points is valid to evaluate and gives zero.
	EXPECT_EQ( Splineff()( 0.5f ), 0.0f );
	// Two points are too few for the four weights of Catmull-Rom, so the line between them is
	// used: 0.25 * 4 = 1. Outside the range the value of the nearer end holds.
	const Splineff two( CubicBasisf::catmullRom(), { { 0.0f, 0.0f }, { 1.0f, 4.0f } } );
	EXPECT_FLOAT_EQ( two( 0.25f ), 1.0f );
	EXPECT_FLOAT_EQ( two( -1.0f ), 0.0f );
	EXPECT_FLOAT_EQ( two( 2.0f ), 4.0f );
}

TEST( TransformationMatrixTest, TransformAppliesScaleRotationAndTranslationAboutThePivots )
{
	const float quarter = float( M_PI / 2 );

	TransformationMatrixf t;
	EXPECT_EQ( t.transform(), Imath::M44f() );

	t.translate = Imath::V3f( 1, 2, 3 );
	// Imath multiplies row vectors from the left, so the point stands before the matrix.
	EXPECT_EQ( Imath::V3f( 0 ) * t.transform(), Imath::V3f( 1, 2, 3 ) );

	// A quarter turn about x takes y to z, then the translation applies.
	t.rotate = Imath::V3f( quarter, 0, 0 );
	// (0, 1, 0) turns to (0, 0, 1), and adding (1, 2, 3) gives (1, 2, 4). Were the translation
	// applied first, it would be turned as well.
	const Imath::V3f turned = Imath::V3f( 0, 1, 0 ) * t.transform();
	EXPECT_NEAR( ( turned - Imath::V3f( 1, 2, 4 ) ).length(), 0.0f, 1e-5 );

	// Scaling about a pivot leaves the pivot where it is.
	TransformationMatrixf s;
	s.scale = Imath::V3f( 2 );
	s.scalePivot = Imath::V3f( 1, 1, 1 );
	EXPECT_NEAR( ( Imath::V3f( 1, 1, 1 ) * s.transform() - Imath::V3f( 1, 1, 1 ) ).length(), 0.0f, 1e-6 );
	// One unit from the pivot becomes two: 1 + 2 * (2 - 1) = 3.
	EXPECT_NEAR( ( Imath::V3f( 2, 1, 1 ) * s.transform() - Imath::V3f( 3, 1, 1 ) ).length(), 0.0f, 1e-6 );

	// Rotating about a pivot leaves the pivot where it is.
	TransformationMatrixf r;
	r.rotate = Imath::V3f( 0, 0, quarter );
	r.rotatePivot = Imath::V3f( 1, 0, 0 );
	EXPECT_NEAR( ( Imath::V3f( 1, 0, 0 ) * r.transform() - Imath::V3f( 1, 0, 0 ) ).length(), 0.0f, 1e-6 );
	// The offset from the pivot, (1, 0, 0), turns to (0, 1, 0), and adding the pivot back gives
	// (1, 1, 0).
	EXPECT_NEAR( ( Imath::V3f( 2, 0, 0 ) * r.transform() - Imath::V3f( 1, 1, 0 ) ).length(), 0.0f, 1e-6 );
}

TEST( MatrixAlgoTest, DeterminantTellsScaleAndMirroring )
{
	struct Case { const char *what; Imath::M44f m; float expected; };
	// A scale gives the product of its factors, 2 * 3 * 4 = 24, and a mirrored axis turns the
	// sign. In the singular matrix the second row is twice the first. The general one has a last
	// column other than 0, 0, 0, 1, so treating it as affine and using its upper 3x3 part would
	// not do.
	const Case cases[] = {
		{ "identity", Imath::M44f(), 1 },
		{ "scale", Imath::M44f().setScale( Imath::V3f( 2, 3, 4 ) ), 24 },
		{ "mirror", Imath::M44f().setScale( Imath::V3f( -1, 1, 1 ) ), -1 },
		{ "rotation and translation", Imath::M44f().setEulerAngles( Imath::V3f( 0.3f, 1.1f, -0.7f ) ) * Imath::M44f().setTranslation( Imath::V3f( 5, 6, 7 ) ), 1 },
		{ "singular", Imath::M44f( 1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1 ), 0 },
		{ "general", Imath::M44f( 2, 0, 1, 3, 1, 1, 0, 2, 0, 3, 1, 1, 1, 0, 2, 1 ), -1 },
	};
	for( const auto &c : cases )
	{
		EXPECT_NEAR( determinant( c.m ), c.expected, 1e-5 ) << c.what;
	}
}
