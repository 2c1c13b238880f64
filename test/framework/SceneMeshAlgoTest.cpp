/*
 * Tests triangulation, normals and promotion to FaceVarying on small meshes whose right answer can
 * be worked out by hand. Shapes are described in a 2-D plane and placed in space, so the triangles
 * that come back can be judged by area, winding and position in the plane. LAndQuad supplies a
 * mesh with data of each interpolation, whose values reveal the element they came from; it goes
 * through triangulation and then promotion, as in the final test. The operators work in place
 * here, so tests that need the earlier state take a copy or a hash first. Faulty meshes must be
 * refused by all the operations with the same text after their own prefix.
 */
#include "VorcelScene/FaceVaryingPromotionOp.h"
#include "VorcelScene/MeshAlgo.h"
#include "VorcelScene/MeshNormalsOp.h"
#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/Exception.h"

#include "Imath/ImathMatrix.h"

#include "gtest/gtest.h"

#include <cmath>
#include <functional>

using namespace Vorcel;
using namespace VorcelScene;
using namespace Imath;

namespace
{

IntVectorDataPtr ints( const std::vector<int> &values )
{
	return new IntVectorData( values );
}

/// Polygons given in their own 2-D plane, placed in 3-D by `placement`. The 2-D
/// coordinates are kept, so that the tests can judge triangles where the shape is
/// easy to reason about.
struct PlanarMesh
{
	std::vector<std::vector<V2f>> faces;
	M44f placement;

	// Gives each face its own points, numbered in order and never shared, so that point2D() can
	// turn an id back into a face and a corner by counting.
	MeshPrimitivePtr mesh() const
	{
		std::vector<int> verticesPerFace;
		std::vector<int> vertexIds;
		std::vector<V3f> points;
		for( const auto &face : faces )
		{
			verticesPerFace.push_back( int( face.size() ) );
			for( const V2f &p : face )
			{
				vertexIds.push_back( int( points.size() ) );
				points.push_back( V3f( p.x, p.y, 0 ) * placement );
			}
		}
		return new MeshPrimitive( ints( verticesPerFace ), ints( vertexIds ), "linear", new V3fVectorData( points, GeometricData::Point ) );
	}

	/// The 2-D point of a vertex id of `mesh()`.
	V2f point2D( int id ) const
	{
		for( const auto &face : faces )
		{
			if( id < int( face.size() ) )
			{
				return face[id];
			}
			// Skips the points of this face: with faces of 3 and 10 points, id 4 becomes point 1
			// of the second face.
			id -= int( face.size() );
		}
		return V2f( 0 );
	}
};

// The shoelace sum, positive for counter-clockwise polygons. For (0, 0), (1, 0), (0, 1) the terms
// are 0, 1 and 0, so the area is 0.5.
float signedArea( const std::vector<V2f> &polygon )
{
	float area = 0;
	for( size_t i = 0; i < polygon.size(); ++i )
	{
		const V2f &a = polygon[i];
		const V2f &b = polygon[( i + 1 ) % polygon.size()];
		area += a.x * b.y - b.x * a.y;
	}
	return area / 2;
}

// Casts a ray from `p` towards +x and flips the answer at each edge it crosses, so the winding of
// the polygon does not matter. In the L shape, (0.5, 0.5) crosses only the edge at x = 2 and is
// inside, while (1.5, 1.5) crosses nothing and is outside.
bool inside( const std::vector<V2f> &polygon, const V2f &p )
{
	bool result = false;
	// `j` trails `i` by one and starts at the last point, so that the closing edge is included.
	for( size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++ )
	{
		const V2f &a = polygon[i];
		const V2f &b = polygon[j];
		// The strict comparison on both ends makes a ray through a shared vertex count it
		// consistently for its two edges. It also rules out horizontal edges before the division
		// by b.y - a.y.
		if( ( a.y > p.y ) != ( b.y > p.y ) && p.x < ( b.x - a.x ) * ( p.y - a.y ) / ( b.y - a.y ) + a.x )
		{
			result = !result;
		}
	}
	return result;
}

/// Each face's triangles, in face order, must wind as the face does, lie inside it
/// and add up to its area. `pointOf` gives a vertex id's point in the faces' plane.
void expectTrianglesCoverFaces( const std::vector<std::vector<V2f>> &faces, const std::function<V2f ( int )> &pointOf, const MeshPrimitive *triangles )
{
	const std::vector<int> &ids = triangles->vertexIds()->readable();
	// A failed ASSERT returns from this helper only; the calling test carries on with its
	// remaining checks.
	ASSERT_EQ( triangles->verticesPerFace()->readable(), std::vector<int>( ids.size() / 3, 3 ) );
	// Runs on across the faces without being reset, which is how the order of the triangles by
	// face gets tested.
	size_t t = 0;
	for( size_t f = 0; f < faces.size(); ++f )
	{
		const std::vector<V2f> &face = faces[f];
		const float faceArea = signedArea( face );
		float sum = 0;
		// A polygon of n corners splits into n - 2 triangles. Faces need at least three points
		// here, since the unsigned subtraction would wrap around below two.
		for( size_t i = 0; i < face.size() - 2; ++i, ++t )
		{
			ASSERT_LT( 3 * t + 2, ids.size() );
			const std::vector<V2f> triangle = {
				pointOf( ids[3 * t] ), pointOf( ids[3 * t + 1] ), pointOf( ids[3 * t + 2] )
			};
			const float area = signedArea( triangle );
			// The product is positive only if both areas have the same sign, so clockwise faces
			// are handled as well, and zero for a flat triangle.
			EXPECT_GT( area * faceArea, 0.0f ) << "face " << f << " triangle " << i << " is flipped or flat";
			EXPECT_TRUE( inside( face, ( triangle[0] + triangle[1] + triangle[2] ) / 3.0f ) ) << "face " << f << " triangle " << i << " lies outside";
			sum += area;
		}
		// Completes the two checks above: triangles that overlap or leave a gap can each look
		// right, but their areas then do not add up. The tolerance is relative to the size of the
		// face.
		EXPECT_NEAR( sum, faceArea, 1e-4f * std::fabs( faceArea ) ) << "face " << f;
	}
	// Catches triangles left over after the last face.
	EXPECT_EQ( 3 * t, ids.size() );
}

// Covers 3 square units. The second triangle of a fan, (2, 0), (1, 1), (1, 2), has the signed area
// -0.5, so the helper above would report it as flipped.
std::vector<V2f> lShape()
{
	// Starting next to the reflex corner, so that a fan from the first vertex crosses outside.
	return { V2f( 2, 0 ), V2f( 2, 1 ), V2f( 1, 1 ), V2f( 1, 2 ), V2f( 0, 2 ), V2f( 0, 0 ) };
}

std::vector<V2f> star( bool clockwise )
{
	// Ten points, starting on an inner (reflex) one.
	std::vector<V2f> result;
	for( int i = 0; i < 10; ++i )
	{
		const float angle = float( M_PI ) * i / 5.0f;
		// Odd points are the tips at radius 2, even ones the inner corners at 0.7, one every 36
		// degrees.
		const float radius = i % 2 ? 2.0f : 0.7f;
		result.push_back( V2f( std::cos( angle ), std::sin( angle ) ) * radius );
	}
	if( clockwise )
	{
		// Turns the winding round, and also makes the polygon start on a tip rather than on an
		// inner corner.
		std::reverse( result.begin(), result.end() );
	}
	return result;
}

// The corner at (4, 0) is no ear either, as (2, 1) lies below the diagonal from (0, 0) to (4, 4).
// Clipping has to begin at one of the two upper tips.
std::vector<V2f> chevron()
{
	// The first corner is convex but no ear: its triangle holds the reflex corner.
	return { V2f( 0, 0 ), V2f( 4, 0 ), V2f( 4, 4 ), V2f( 2, 1 ), V2f( 0, 4 ) };
}

// Twelve corners, so ten triangles, covering 3 x 3 for the teeth and 2 x 1 for the spine between
// them.
std::vector<V2f> comb()
{
	// Three teeth: four reflex corners, each inside the triangles of several convex ones.
	return {
		V2f( 0, 0 ), V2f( 3, 0 ), V2f( 3, 1 ), V2f( 1, 1 ), V2f( 1, 2 ), V2f( 3, 2 ),
		V2f( 3, 3 ), V2f( 1, 3 ), V2f( 1, 4 ), V2f( 3, 4 ), V2f( 3, 5 ), V2f( 0, 5 )
	};
}

M44f tilted()
{
	// Off every axis and far from the origin, so the face's own plane has to be found.
	M44f m;
	m.rotate( V3f( 0.7f, -0.4f, 1.1f ) );
	m.translate( V3f( 40, -25, 13 ) );
	return m;
}

// Returns a reference into the mesh's own data, to be used only while the mesh still holds it. An
// unknown name throws from at() and a wrong type throws below, so a test fails with an exception
// and not through a null pointer.
template<class T>
const typename T::ValueType &values( const MeshPrimitive *mesh, const std::string &name )
{
	const T *data = runTimeCast<const T>( mesh->variables.at( name ).data.get() );
	if( !data )
	{
		throw Exception( "no data of the expected type for " + name );
	}
	return data->readable();
}

// Sets copying off, so the operator writes "N" into the mesh passed in and callers read the result
// there. The parameters have to be in place before operate().
void runNormals( MeshPrimitive *mesh, int interpolation )
{
	MeshNormalsOpPtr op = new MeshNormalsOp;
	op->inputParameter()->setValue( mesh );
	op->copyParameter()->setTypedValue( false );
	op->interpolationParameter()->setTypedValue( interpolation );
	op->operate();
}

// Changes the mesh in place as well; a test that compares with the earlier state must copy the
// mesh beforehand.
void runPromotion( MeshPrimitive *mesh )
{
	FaceVaryingPromotionOpPtr op = new FaceVaryingPromotionOp;
	op->inputParameter()->setValue( mesh );
	op->copyParameter()->setTypedValue( false );
	op->operate();
}

/// The L with a quad against its right edge, and a variable of every interpolation,
/// some indexed, some without data.
struct LAndQuad
{
	MeshPrimitivePtr mesh;

	LAndQuad()
	{
		// The quad shares the L's right edge: ids 0, 6, 7, 1.
		mesh = new MeshPrimitive(
			ints( { 6, 4 } ), ints( { 0, 1, 2, 3, 4, 5, 0, 6, 7, 1 } ), "linear",
			new V3fVectorData( {
				V3f( 2, 0, 0 ), V3f( 2, 1, 0 ), V3f( 1, 1, 0 ), V3f( 1, 2, 0 ), V3f( 0, 2, 0 ), V3f( 0, 0, 0 ),
				V3f( 3, 0, 0 ), V3f( 3, 1, 0 )
			} )
		);
		// Ten times the vertex id, so a value names its vertex: 30 can only come from vertex 3.
		std::vector<float> vertexValues;
		for( int i = 0; i < 8; ++i )
		{
			vertexValues.push_back( 10.0f * i );
		}
		mesh->variables["vertex"] = PrimitiveVariable( PrimitiveVariable::Vertex, new FloatVectorData( vertexValues ) );
		// Each float becomes a V2f with that value in both components.
		mesh->variables["varying"] = PrimitiveVariable( PrimitiveVariable::Varying, new V2fVectorData( std::vector<V2f>( vertexValues.begin(), vertexValues.end() ) ) );
		mesh->variables["vertexIndexed"] = PrimitiveVariable( PrimitiveVariable::Vertex, new StringVectorData( { "even", "odd" } ), ints( { 0, 1, 0, 1, 0, 1, 0, 1 } ) );
		mesh->variables["uniform"] = PrimitiveVariable( PrimitiveVariable::Uniform, new IntVectorData( { 100, 200 } ) );
		// The L takes "c" and the quad "a". Nothing uses "b", so a result that rebuilt the array
		// from the values in use would not equal the source.
		mesh->variables["uniformIndexed"] = PrimitiveVariable( PrimitiveVariable::Uniform, new StringVectorData( { "a", "b", "c" } ), ints( { 2, 0 } ) );
		std::vector<float> cornerValues;
		for( int i = 0; i < 10; ++i )
		{
			// One value for each of the 6 + 4 face corners. The half sets them apart from the
			// vertex values, and corner 7 carries 7.5.
			cornerValues.push_back( 0.5f + i );
		}
		mesh->variables["faceVarying"] = PrimitiveVariable( PrimitiveVariable::FaceVarying, new FloatVectorData( cornerValues ) );
		mesh->variables["faceVaryingIndexed"] = PrimitiveVariable(
			PrimitiveVariable::FaceVarying, new V2fVectorData( { V2f( 0, 0 ), V2f( 1, 0 ), V2f( 1, 1 ), V2f( 0, 1 ) }, GeometricData::UV ),
			ints( { 0, 1, 2, 3, 0, 1, 2, 3, 0, 1 } )
		);
		mesh->variables["constant"] = PrimitiveVariable( PrimitiveVariable::Constant, new StringData( "whole mesh" ) );
		mesh->variables["noData"] = PrimitiveVariable( PrimitiveVariable::Vertex, nullptr );
		mesh->variables["invalid"] = PrimitiveVariable( PrimitiveVariable::Invalid, new IntVectorData( { 1, 2, 3 } ) );
	}

	/// Face of every triangle of the triangulated mesh: four from the L, two from the quad.
	static int faceOfTriangle( size_t t )
	{
		// The six corners of the L make 6 - 2 = 4 triangles and the quad makes 2, numbered in face
		// order.
		return t < 4 ? 0 : 1;
	}

	/// The original corner of face `face` that visits vertex `id` (every face visits an id once).
	int cornerOf( int face, int id ) const
	{
		const std::vector<int> &ids = mesh->vertexIds()->readable();
		// The search has to stay within one face because the two share vertices: id 0 is corner 0
		// of the L but corner 6 of the quad.
		const int start = face == 0 ? 0 : 6;
		const int end = face == 0 ? 6 : 10;
		for( int c = start; c < end; ++c )
		{
			if( ids[c] == id )
			{
				return c;
			}
		}
		return -1;
	}
};

M44f upright()
{
	// Standing on edge: seen along z the face is a line, so z is the axis to keep.
	M44f m;
	m.rotate( V3f( float( M_PI ) / 2, 0, 0.3f ) );
	return m;
}

} // namespace

TEST( MeshAlgoTest, ConcaveFacesAreEarClippedInTheirOwnPlane )
{
	struct Case
	{
		const char *name;
		std::vector<std::vector<V2f>> faces;
		M44f placement;
	};
	// In both darts the usual split between corners 0 and 2 runs outside the shape, so the cut
	// must join corners 1 and 3, whether the reflex corner is the second or the last. In the final
	// row the ids of the star start at 3, which shows up any confusion of corner numbers with
	// vertex ids.
	const Case cases[] = {
		{ "L shape", { lShape() }, M44f() },
		{ "tilted L shape", { lShape() }, tilted() },
		{ "star", { star( false ) }, M44f() },
		{ "tilted star", { star( false ) }, tilted() },
		{ "clockwise tilted star", { star( true ) }, tilted() },
		{ "chevron", { chevron() }, tilted() },
		{ "comb", { comb() }, tilted() },
		{ "upright comb", { comb() }, upright() },
		{ "dart quad", { { V2f( 0, 0 ), V2f( 1, 0.3f ), V2f( 2, 0 ), V2f( 1, 2 ) } }, tilted() },
		{ "dart quad reflex at the end", { { V2f( 0, 0 ), V2f( 2, 2 ), V2f( 0, 4 ), V2f( 0.7f, 2 ) } }, M44f() },
		{ "star after a triangle", { { V2f( 5, 5 ), V2f( 6, 5 ), V2f( 5, 6 ) }, star( false ) }, M44f() },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		const PlanarMesh planar = { c.faces, c.placement };
		const MeshPrimitivePtr mesh = planar.mesh();
		// Triangulation returns a new mesh; comparing hashes before and after shows that its input
		// is left as it was.
		const MurmurHash before = mesh->hash();
		const MeshPrimitivePtr triangles = MeshAlgo::triangulate( mesh.get() );
		expectTrianglesCoverFaces( planar.faces, [&]( int id ) { return planar.point2D( id ); }, triangles.get() );
		EXPECT_EQ( mesh->hash(), before ) << "the source changed";
	}
}

TEST( MeshAlgoTest, ConvexFacesBecomeFansFromTheirFirstVertex )
{
	// Tilted as well, so that recognising a convex face does not depend on it lying in the xy
	// plane.
	const PlanarMesh planar = { { { V2f( 0, 0 ), V2f( 2, 0 ), V2f( 3, 1 ), V2f( 1, 3 ), V2f( -1, 1 ) } }, tilted() };
	const MeshPrimitivePtr triangles = MeshAlgo::triangulate( planar.mesh().get() );
	EXPECT_EQ( triangles->vertexIds()->readable(), std::vector<int>( { 0, 1, 2, 0, 2, 3, 0, 3, 4 } ) );

	// Without positions nothing tells concave from convex: every face is a fan.
	MeshPrimitivePtr withoutP = new MeshPrimitive( ints( { 4 } ), ints( { 3, 2, 1, 0 } ) );
	// The fan starts at the first corner of the face, here id 3, and not at the lowest id.
	EXPECT_EQ( MeshAlgo::triangulate( withoutP.get() )->vertexIds()->readable(), std::vector<int>( { 3, 2, 1, 3, 1, 0 } ) );
}

TEST( MeshAlgoTest, TriangulationCarriesEveryInterpolationAndIndexedData )
{
	const LAndQuad source;
	const MeshPrimitivePtr triangles = MeshAlgo::triangulate( source.mesh.get() );
	// A failure must stop the test here, since the loops below index six triangles.
	ASSERT_EQ( triangles->numFaces(), 6u );
	const auto &p = values<V3fVectorData>( source.mesh.get(), "P" );
	expectTrianglesCoverFaces(
		{ lShape(), { V2f( 2, 0 ), V2f( 3, 0 ), V2f( 3, 1 ), V2f( 2, 1 ) } },
		[&]( int id ) { return V2f( p[id].x, p[id].y ); }, triangles.get()
	);
	// Variables without data, or with an invalid interpolation, have to be carried along too.
	EXPECT_EQ( triangles->variables.size(), source.mesh->variables.size() );

	// Vertex, Varying and Constant values are the source's, copied.
	for( const char *name : { "P", "vertex", "varying", "vertexIndexed", "constant", "invalid" } )
	{
		const PrimitiveVariable &before = source.mesh->variables.at( name );
		const PrimitiveVariable &after = triangles->variables.at( name );
		EXPECT_TRUE( after == before ) << name;
		EXPECT_NE( after.data.get(), before.data.get() ) << name << " is shared with the source";
	}
	// Checked apart from the loop above, because two null pointers would fail its test that data
	// is not shared.
	EXPECT_EQ( triangles->variables.at( "noData" ).interpolation, PrimitiveVariable::Vertex );
	EXPECT_FALSE( triangles->variables.at( "noData" ).data );

	// Uniform values repeat per triangle of their face; FaceVarying values follow their corner.
	const std::vector<int> &ids = triangles->vertexIds()->readable();
	const auto &uniform = values<IntVectorData>( triangles.get(), "uniform" );
	const auto &faceVarying = values<FloatVectorData>( triangles.get(), "faceVarying" );
	const auto &sourceFaceVarying = values<FloatVectorData>( source.mesh.get(), "faceVarying" );
	const PrimitiveVariable &uniformIndexed = triangles->variables.at( "uniformIndexed" );
	const PrimitiveVariable &faceVaryingIndexed = triangles->variables.at( "faceVaryingIndexed" );
	// Indexed variables must stay indexed. Only their indices grow, from 2 to 6 for the uniform
	// one and from 10 to 18 for the FaceVarying one, while the values remain as they were.
	ASSERT_TRUE( uniformIndexed.indices && faceVaryingIndexed.indices );
	EXPECT_TRUE( uniformIndexed.data->isEqualTo( source.mesh->variables.at( "uniformIndexed" ).data.get() ) );
	const std::vector<int> &sourceFaceVaryingIndices = source.mesh->variables.at( "faceVaryingIndexed" ).indices->readable();
	// The sizes are asserted first because the loop reads these arrays without further checks.
	ASSERT_EQ( uniform.size(), 6u );
	ASSERT_EQ( faceVarying.size(), 18u );
	ASSERT_EQ( uniformIndexed.indices->readable().size(), 6u );
	ASSERT_EQ( faceVaryingIndexed.indices->readable().size(), 18u );
	for( size_t t = 0; t < 6; ++t )
	{
		const int face = LAndQuad::faceOfTriangle( t );
		EXPECT_EQ( uniform[t], face == 0 ? 100 : 200 );
		EXPECT_EQ( uniformIndexed.indices->readable()[t], face == 0 ? 2 : 0 );
		for( size_t k = 0; k < 3; ++k )
		{
			const size_t corner = 3 * t + k;
			// Traces a triangle corner back through its vertex id and face. Id 0 in a quad
			// triangle is source corner 6, with value 6.5 and index 2; in an L triangle it is
			// corner 0, with 0.5 and index 0.
			const int sourceCorner = source.cornerOf( face, ids[corner] );
			ASSERT_GE( sourceCorner, 0 ) << "triangle " << t << " uses a vertex not on its face";
			EXPECT_EQ( faceVarying[corner], sourceFaceVarying[sourceCorner] );
			EXPECT_EQ( faceVaryingIndexed.indices->readable()[corner], sourceFaceVaryingIndices[sourceCorner] );
		}
	}
}

TEST( MeshAlgoTest, BadTopologyAndBadVariablesAreRefusedWithWhatIsWrong )
{
	struct Case
	{
		std::vector<int> verticesPerFace;
		std::vector<int> vertexIds;
		size_t numVertices;
		// Left empty in rows that test the topology alone; no variable is then added.
		std::string variableName;
		PrimitiveVariable variable;
		const char *problem;
	};
	// Each row breaks a single rule, so the message does not depend on which check runs first.
	// Face sizes of 3 and 2, for instance, come with exactly 5 ids. The rows for "Cs", "uv" and
	// "width" have no "P", so MeshNormalsOp must report the bad variable before it complains about
	// positions.
	const Case cases[] = {
		{ { 3, 2 }, { 0, 1, 2, 0, 1 }, 3, "", {}, "Face 1 has 2 vertices, but a face needs at least 3." },
		{ { 3, 3 }, { 0, 1, 2, 2, 1 }, 3, "", {}, "The vertices per face add up to 6, but there are 5 vertex ids." },
		{ { 3 }, { 0, 1, 2, 3 }, 4, "", {}, "The vertices per face add up to 3, but there are 4 vertex ids." },
		{ { 3 }, { 0, 1, 3 }, 3, "", {}, "Vertex id 3 at position 2 is outside the 3 vertices of the mesh." },
		{ { 3 }, { 0, -1, 2 }, 3, "", {}, "Vertex id -1 at position 1 is outside the 3 vertices of the mesh." },
		{
			{ 3 }, { 0, 1, 2 }, 3, "P", PrimitiveVariable( PrimitiveVariable::Vertex, new V3fVectorData( { V3f( 0 ), V3f( 1 ) } ) ),
			"Primitive variable \"P\" has 2 values, but Vertex needs 3."
		},
		{
			{ 3, 3 }, { 0, 1, 2, 2, 1, 0 }, 3, "Cs", PrimitiveVariable( PrimitiveVariable::Uniform, new Color3fVectorData( { Color3f( 1 ) } ) ),
			"Primitive variable \"Cs\" has 1 values, but Uniform needs 2."
		},
		{
			{ 3 }, { 0, 1, 2 }, 3, "uv", PrimitiveVariable( PrimitiveVariable::FaceVarying, new V2fVectorData( { V2f( 0 ) } ), ints( { 0, 0 } ) ),
			"Primitive variable \"uv\" has 2 indices, but FaceVarying needs 3."
		},
		{
			{ 3 }, { 0, 1, 2 }, 3, "uv", PrimitiveVariable( PrimitiveVariable::FaceVarying, new V2fVectorData( { V2f( 0 ) } ), ints( { 0, 0, 1 } ) ),
			"Primitive variable \"uv\" has index 1 at position 2, outside its 1 values."
		},
		{
			{ 3 }, { 0, 1, 2 }, 3, "width", PrimitiveVariable( PrimitiveVariable::Vertex, new FloatData( 1 ) ),
			"Primitive variable \"width\" holds FloatData, which is not an array, but Vertex needs 3 values."
		},
	};

	for( const auto &c : cases )
	{
		MeshPrimitivePtr mesh = new MeshPrimitive;
		// Installs the topology without checking it, so that the faulty arrays get as far as the
		// operations under test.
		mesh->setTopologyUnchecked( ints( c.verticesPerFace ), ints( c.vertexIds ), c.numVertices );
		if( !c.variableName.empty() )
		{
			mesh->variables[c.variableName] = c.variable;
		}
		// All four run on the same mesh, two of them in place. An operation that changed the mesh
		// before refusing it could therefore spoil the message expected from the next.
		const std::function<void ()> operations[] = {
			[&] { MeshAlgo::triangulate( mesh.get() ); },
			[&] { runNormals( mesh.get(), PrimitiveVariable::Uniform ); },
			[&] { runPromotion( mesh.get() ); },
			[&] { mesh->validate(); },
		};
		// Matches `operations` entry by entry; the loop below pairs them by index, so both lists
		// and its limit of 4 must change together.
		const char *contexts[] = { "MeshAlgo::triangulate", "MeshNormalsOp", "FaceVaryingPromotionOp", "MeshPrimitive" };
		for( size_t i = 0; i < 4; ++i )
		{
			const std::string expected = std::string( contexts[i] ) + " : " + c.problem;
			try
			{
				operations[i]();
				ADD_FAILURE() << "no exception for " << expected;
			}
			catch( const Exception &e )
			{
				EXPECT_EQ( std::string( e.what() ), expected );
			}
		}
	}
}

TEST( MeshNormalsOpTest, CubeNormalsPointOutOfEachFaceAndEachCorner )
{
	// A unit cube about the origin, every face wound counter-clockwise seen from outside.
	std::vector<V3f> points;
	for( int i = 0; i < 8; ++i )
	{
		// The bits of i choose the signs of x, y and z, lowest bit first: point 5 is (1, -1, 1).
		points.push_back( V3f( i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1 ) );
	}
	const MeshPrimitivePtr cube = new MeshPrimitive(
		ints( { 4, 4, 4, 4, 4, 4 } ),
		ints( { 0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5 } ),
		"linear", new V3fVectorData( points )
	);
	// In the order of the faces above. The first, 0, 2, 3, 1, goes up in y and then along x, and
	// the cross product of those two edges points to -z.
	const std::vector<V3f> faceNormals = { V3f( 0, 0, -1 ), V3f( 0, 0, 1 ), V3f( 0, -1, 0 ), V3f( 0, 1, 0 ), V3f( -1, 0, 0 ), V3f( 1, 0, 0 ) };

	runNormals( cube.get(), PrimitiveVariable::Uniform );
	ASSERT_EQ( cube->variables.at( "N" ).interpolation, PrimitiveVariable::Uniform );
	EXPECT_EQ( runTimeCast<V3fVectorData>( cube->variables.at( "N" ).data )->getInterpretation(), GeometricData::Normal );
	const auto &uniform = values<V3fVectorData>( cube.get(), "N" );
	ASSERT_EQ( uniform.size(), 6u );
	for( size_t f = 0; f < 6; ++f )
	{
		EXPECT_TRUE( uniform[f].equalWithAbsError( faceNormals[f], 1e-6f ) ) << "face " << f;
	}

	// Replaces the "N" of the first run, so interpolation and values are fetched again below.
	runNormals( cube.get(), PrimitiveVariable::Vertex );
	ASSERT_EQ( cube->variables.at( "N" ).interpolation, PrimitiveVariable::Vertex );
	const auto &vertex = values<V3fVectorData>( cube.get(), "N" );
	ASSERT_EQ( vertex.size(), 8u );
	for( size_t i = 0; i < 8; ++i )
	{
		// Three faces meet at each corner with equal right angles, so their normals add up to the
		// direction of the corner itself.
		EXPECT_TRUE( vertex[i].equalWithAbsError( points[i].normalized(), 1e-6f ) ) << "vertex " << i;
	}
}

TEST( MeshNormalsOpTest, VertexNormalsOfACurvedPatchFollowTheSurface )
{
	// A patch of the unit sphere: the true normal at every point is the point itself.
	const int n = 16;
	std::vector<V3f> points;
	for( int j = 0; j <= n; ++j )
	{
		for( int i = 0; i <= n; ++i )
		{
			const float theta = 0.3f + 1.2f * i / n;
			const float phi = 0.4f + 1.0f * j / n;
			points.push_back( V3f( std::sin( phi ) * std::cos( theta ), std::sin( phi ) * std::sin( theta ), std::cos( phi ) ) );
		}
	}
	std::vector<int> verticesPerFace;
	std::vector<int> vertexIds;
	for( int j = 0; j < n; ++j )
	{
		for( int i = 0; i < n; ++i )
		{
			// Each row holds n + 1 = 17 points, so the quad at 0 uses 0, 17, 18 and 1: first along
			// phi, then along theta.
			const int a = j * ( n + 1 ) + i;
			// Wound so that the normal points away from the centre.
			verticesPerFace.push_back( 4 );
			vertexIds.insert( vertexIds.end(), { a, a + n + 1, a + n + 2, a + 1 } );
		}
	}
	const MeshPrimitivePtr patch = new MeshPrimitive( ints( verticesPerFace ), ints( vertexIds ), "catmullClark", new V3fVectorData( points ) );
	runNormals( patch.get(), PrimitiveVariable::Vertex );
	const auto &normals = values<V3fVectorData>( patch.get(), "N" );
	ASSERT_EQ( normals.size(), points.size() );
	for( size_t i = 0; i < points.size(); ++i )
	{
		EXPECT_NEAR( normals[i].length(), 1.0f, 1e-5f );
		// Inside the patch the faces surround the vertex evenly; at the rim they lean one way.
		EXPECT_GT( normals[i].dot( points[i] ), std::cos( 0.06f ) ) << "vertex " << i;
	}
	// Row 8 and column 8, which is point 144. Its neighbours lie evenly around it, so a much
	// tighter limit applies than at the rim.
	const int centre = ( n / 2 ) * ( n + 1 ) + n / 2;
	EXPECT_GT( normals[centre].dot( points[centre] ), std::cos( 0.002f ) );
}

TEST( MeshNormalsOpTest, VertexNormalsWeighFacesByTheirAngleAtTheVertex )
{
	// Vertex 0 is the corner of a quad (90 degrees, normal +z) and of two large
	// triangles (45 degrees each, normal +y). By angle both planes count alike;
	// by face count or by area the triangles would win.
	const MeshPrimitivePtr mesh = new MeshPrimitive(
		ints( { 4, 3, 3 } ), ints( { 0, 1, 2, 3, 0, 4, 5, 0, 5, 6 } ), "linear",
		new V3fVectorData( {
			V3f( 0, 0, 0 ), V3f( 1, 0, 0 ), V3f( 1, 1, 0 ), V3f( 0, 1, 0 ),
			V3f( 0, 0, 3 ), V3f( 3, 0, 3 ), V3f( 3, 0, 0 )
		} )
	);
	// Weighted by angle, the sum at vertex 0 is 90 z + ( 45 + 45 ) y, halfway between the axes.
	// Counting faces would give (0, 2, 1), and the areas of 1 and 2 x 4.5 would give (0, 9, 1),
	// both before normalising.
	runNormals( mesh.get(), PrimitiveVariable::Vertex );
	EXPECT_TRUE( values<V3fVectorData>( mesh.get(), "N" )[0].equalWithAbsError( V3f( 0, 1, 1 ).normalized(), 1e-6f ) );
}

TEST( MeshNormalsOpTest, NeedsVertexPositionsAndAKnownInterpolation )
{
	// The topology is valid, so the lack of "P" is the only thing to object to.
	MeshPrimitivePtr mesh = new MeshPrimitive( ints( { 3 } ), ints( { 0, 1, 2 } ) );
	try
	{
		runNormals( mesh.get(), PrimitiveVariable::Vertex );
		ADD_FAILURE() << "no exception";
	}
	catch( const Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), "MeshNormalsOp : The mesh needs \"P\" of type V3fVectorData and interpolation Vertex." );
	}

	// With positions present, the interpolation is all that is left to refuse, and the check after
	// it shows that a refused run adds no "N".
	mesh->variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new V3fVectorData( { V3f( 0 ), V3f( 1, 0, 0 ), V3f( 0, 1, 0 ) } ) );
	EXPECT_THROW( runNormals( mesh.get(), PrimitiveVariable::FaceVarying ), Exception );
	EXPECT_EQ( mesh->variables.count( "N" ), 0u );
}

TEST( FaceVaryingPromotionOpTest, TrianglesGetThreeValuesEachInCornerOrder )
{
	const LAndQuad source;
	const MeshPrimitivePtr triangles = MeshAlgo::triangulate( source.mesh.get() );
	// Promotion overwrites the variables, so what they held is kept here for building the expected
	// values.
	const MeshPrimitivePtr before = boost::static_pointer_cast<MeshPrimitive>( triangles->copy() );
	runPromotion( triangles.get() );

	const std::vector<int> &ids = triangles->vertexIds()->readable();
	for( const auto &v : triangles->variables )
	{
		SCOPED_TRACE( v.first );
		const PrimitiveVariable &old = before->variables.at( v.first );
		// Constant and Invalid variables, and those without data, have nothing to spread over
		// corners and must come through unchanged.
		if( !old.data || old.interpolation == PrimitiveVariable::Constant || old.interpolation == PrimitiveVariable::Invalid )
		{
			EXPECT_TRUE( v.second == old );
			continue;
		}
		ASSERT_EQ( v.second.interpolation, PrimitiveVariable::FaceVarying );
		EXPECT_TRUE( triangles->isPrimitiveVariableValid( v.second ) );
		// Promoting an indexed variable keeps it indexed, and a plain one gains no indices.
		EXPECT_EQ( bool( v.second.indices ), bool( old.indices ) );

		// Compare the expanded values corner by corner with what the corner should carry.
		const DataPtr promoted = v.second.expandedData();
		const DataPtr original = old.expandedData();
		// Will say, for each triangle corner, which element of the original values belongs there.
		// Corner 7 takes element 7 / 3 = 2 of Uniform data, element 7 of FaceVarying data, and
		// element ids[7] of Vertex or Varying data.
		const std::vector<int> *map = nullptr;
		std::vector<int> cornerFaces;
		std::vector<int> identity;
		if( old.interpolation == PrimitiveVariable::Uniform )
		{
			for( size_t c = 0; c < ids.size(); ++c )
			{
				cornerFaces.push_back( int( c / 3 ) );
			}
			map = &cornerFaces;
		}
		else if( old.interpolation == PrimitiveVariable::FaceVarying )
		{
			for( size_t c = 0; c < ids.size(); ++c )
			{
				identity.push_back( int( c ) );
			}
			map = &identity;
		}
		else
		{
			map = &ids;
		}
		// Rebuild the expectation through a one-element-at-a-time indexed expansion.
		const DataPtr expected = PrimitiveVariable( PrimitiveVariable::FaceVarying, original, ints( *map ) ).expandedData();
		EXPECT_TRUE( promoted->isEqualTo( expected.get() ) );
	}
}

TEST( FaceVaryingPromotionOpTest, TheMeshConversionLeavesOnlyConstantAndFaceVaryingData )
{
	// Normals, triangulation and promotion in the order a converter to GL runs them.
	const LAndQuad source;
	// The source is const and the operators write in place, so the conversion runs on a copy.
	MeshPrimitivePtr mesh = boost::static_pointer_cast<MeshPrimitive>( source.mesh->copy() );
	// Promotion leaves these two as they are, so they would fail the check that only Constant and
	// FaceVarying variables remain.
	mesh->variables.erase( "noData" );
	mesh->variables.erase( "invalid" );
	// Computed on the polygons, one normal for each of the two faces. Triangulation repeats them
	// to 6 and promotion to 18, so all triangles of the L keep the same normal.
	runNormals( mesh.get(), PrimitiveVariable::Uniform );
	MeshPrimitivePtr triangles = MeshAlgo::triangulate( mesh.get() );
	runPromotion( triangles.get() );

	EXPECT_EQ( triangles->numFaces(), 6u );
	for( const auto &v : triangles->variables )
	{
		// Valid as FaceVarying means three values (or indices) per triangle.
		EXPECT_TRUE( v.second.interpolation == PrimitiveVariable::Constant || v.second.interpolation == PrimitiveVariable::FaceVarying ) << v.first;
		EXPECT_TRUE( triangles->isPrimitiveVariableValid( v.second ) ) << v.first;
	}
	// The three corners of each triangle carry the normal of the face it came from: +z.
	for( const V3f &n : runTimeCast<const V3fVectorData>( triangles->variables.at( "N" ).data.get() )->readable() )
	{
		// The mesh is flat and both faces run counter-clockwise in the xy plane.
		EXPECT_TRUE( n.equalWithAbsError( V3f( 0, 0, 1 ), 1e-6f ) );
	}
}
