/*
 * Tests how primitives size, validate, expand, copy and hash their variables, and how meshes and
 * spheres refuse bad input. The helper triangleAndQuad makes the mesh behind many of the expected
 * numbers: 2 faces, 5 vertices and 7 face-vertices. Several tests are tables of cases run through
 * one loop, and they compare whole error messages, so a change of wording in the library shows up
 * here. The last test gives the same mesh once as an object and once as a bare description, and
 * requires equal hashes and equal errors from both.
 */
#include "VorcelScene/CurvesPrimitive.h"
#include "VorcelScene/MeshPrimitive.h"
#include "VorcelScene/PointsPrimitive.h"
#include "VorcelScene/SpherePrimitive.h"

#include "Vorcel/Exception.h"

#include "gtest/gtest.h"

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

/// A triangle and a quad sharing an edge: 5 vertices, 7 face-vertices.
MeshPrimitivePtr triangleAndQuad()
{
	// The faces are 0 1 2 and 1 3 4 2. They run along the shared edge in opposite directions, 1 to
	// 2 and then 2 to 1, so both wind the same way. The largest id, 4, gives the 5 vertices.
	MeshPrimitivePtr mesh = new MeshPrimitive( ints( { 3, 4 } ), ints( { 0, 1, 2, 1, 3, 4, 2 } ) );
	mesh->variables["P"] = PrimitiveVariable(
		PrimitiveVariable::Vertex,
		new V3fVectorData( { V3f( 0, 0, 0 ), V3f( 1, 0, 0 ), V3f( 0, 1, 0 ), V3f( 2, 0, 0 ), V3f( 2, 1, 0 ) } )
	);
	return mesh;
}

// Checks that each expanded value i equals data[indices[i]]. T is deduced from the smart pointer,
// so callers must pass a typed Ptr; a raw pointer straight from new would not match the parameter.
template<class T>
void expectExpandsThroughIndices( boost::intrusive_ptr<T> data, const std::vector<int> &indices )
{
	SCOPED_TRACE( data->typeName() );
	const PrimitiveVariable variable( PrimitiveVariable::FaceVarying, data, ints( indices ) );
	const DataPtr expanded = variable.expandedData();
	ASSERT_TRUE( expanded );
	// The static_cast below checks nothing itself, so the type ids must be known to match first.
	ASSERT_EQ( expanded->typeId(), data->typeId() );
	const auto &values = static_cast<const T *>( expanded.get() )->readable();
	// The result has one value per index, not per data element. A wrong size ends the helper here,
	// before the loop could read past the end.
	ASSERT_EQ( values.size(), indices.size() );
	for( size_t i = 0; i < indices.size(); ++i )
	{
		EXPECT_TRUE( values[i] == data->readable()[indices[i]] ) << "at " << i;
	}
}

} // namespace

TEST( PrimitiveVariableTest, ExpandedDataAppliesIndicesForEveryKindOfArray )
{
	// The indices reorder and repeat the three values, so neither a plain copy nor a resize can
	// pass. For the floats below the result is 3.5, 1.5, 1.5, 2.5, 3.5.
	const std::vector<int> indices = { 2, 0, 0, 1, 2 };
	expectExpandsThroughIndices( FloatVectorDataPtr( new FloatVectorData( { 1.5f, 2.5f, 3.5f } ) ), indices );
	expectExpandsThroughIndices( IntVectorDataPtr( new IntVectorData( { -1, 7, 9 } ) ), indices );
	expectExpandsThroughIndices( BoolVectorDataPtr( new BoolVectorData( { true, false, true } ) ), indices );
	// Index 2 appears twice, so the long string has to be properly copied two times; copying raw
	// bytes would leave two strings owning one buffer.
	expectExpandsThroughIndices( StringVectorDataPtr( new StringVectorData( { "a", "bb", "a string too long for the small buffer" } ) ), indices );
	expectExpandsThroughIndices( InternedStringVectorDataPtr( new InternedStringVectorData( { InternedString( "x" ), InternedString( "y" ), InternedString( "z" ) } ) ), indices );
	expectExpandsThroughIndices( Color4fVectorDataPtr( new Color4fVectorData( { Color4f( 1, 0, 0, 1 ), Color4f( 0, 1, 0, 1 ), Color4f( 0, 0, 1, 0 ) } ) ), indices );
	expectExpandsThroughIndices( M44dVectorDataPtr( new M44dVectorData( { M44d(), M44d().setTranslation( V3d( 1, 2, 3 ) ), M44d( 2 ) } ) ), indices );
	expectExpandsThroughIndices( HalfVectorDataPtr( new HalfVectorData( { half( 0.5f ), half( 1.0f ), half( -2.0f ) } ) ), indices );
}

TEST( PrimitiveVariableTest, ExpandedGeometricDataKeepsItsInterpretation )
{
	// The interpretation is kept beside the values, so expansion has to carry it over as well;
	// otherwise UVs would come back as plain vectors with the right numbers.
	V2fVectorDataPtr uvs = new V2fVectorData( { V2f( 0, 0 ), V2f( 1, 0 ) }, GeometricData::UV );
	const DataPtr expanded = PrimitiveVariable( PrimitiveVariable::FaceVarying, uvs, ints( { 1, 1, 0 } ) ).expandedData();
	const V2fVectorData *typed = runTimeCast<const V2fVectorData>( expanded.get() );
	ASSERT_TRUE( typed );
	EXPECT_EQ( typed->getInterpretation(), GeometricData::UV );
	EXPECT_EQ( typed->readable(), std::vector<V2f>( { V2f( 1, 0 ), V2f( 1, 0 ), V2f( 0, 0 ) } ) );
}

TEST( PrimitiveVariableTest, ExpandedDataIsACopyEvenWithoutIndices )
{
	FloatVectorDataPtr data = new FloatVectorData( { 1, 2 } );
	const PrimitiveVariable variable( PrimitiveVariable::Vertex, data );
	const DataPtr expanded = variable.expandedData();
	ASSERT_TRUE( expanded );
	// Equal content at a different address: a caller may change the expanded data without touching
	// the variable.
	EXPECT_NE( expanded.get(), data.get() );
	EXPECT_TRUE( expanded->isEqualTo( data.get() ) );
	// A variable without data expands to null and does not throw.
	EXPECT_FALSE( PrimitiveVariable( PrimitiveVariable::Vertex, nullptr ).expandedData() );
}

TEST( PrimitiveVariableTest, ExpandedDataRefusesWhatItCannotIndex )
{
	struct Case
	{
		DataPtr data;
		std::vector<int> indices;
		std::string message;
	};
	// With 2 values the valid indices are 0 and 1, so 2 and -1 lie just outside either end. The
	// message names the place in the index list as well as the index. A single value is refused
	// even for index 0, because it is not an array.
	const Case cases[] = {
		{ new FloatVectorData( { 1, 2 } ), { 0, 2 }, "PrimitiveVariable::expandedData : Index 2 at position 1 is outside the 2 values of the data." },
		{ new FloatVectorData( { 1, 2 } ), { -1 }, "PrimitiveVariable::expandedData : Index -1 at position 0 is outside the 2 values of the data." },
		{ new FloatData( 1 ), { 0 }, "PrimitiveVariable::expandedData : Indexed data must be an array, not FloatData." },
	};
	for( const auto &c : cases )
	{
		// This stands outside the try, so building a variable with bad indices has to succeed; the
		// error is expected from expandedData.
		const PrimitiveVariable variable( PrimitiveVariable::Uniform, c.data, ints( c.indices ) );
		try
		{
			variable.expandedData();
			ADD_FAILURE() << "no exception for " << c.message;
		}
		catch( const Exception &e )
		{
			EXPECT_EQ( std::string( e.what() ), c.message );
		}
	}
}

TEST( PrimitiveTest, VariableSizeFollowsEachKindOfPrimitive )
{
	const PrimitivePtr mesh = triangleAndQuad();
	const PrimitivePtr points = new PointsPrimitive( 7 );
	// Linear curves of 3 and 1 vertices: 2 and 0 segments, so 3 + 0 varying values.
	const PrimitivePtr linearCurves = new CurvesPrimitive( ints( { 3, 1 } ) );
	// B-spline curves of 6 and 3 vertices: 3 segments and none.
	const PrimitivePtr bSplineCurves = new CurvesPrimitive( ints( { 6, 3 } ), CubicBasisf::bSpline() );
	// A periodic curve wraps round, so each vertex starts a segment: 6 + 3 = 9 segments, and as
	// many varying values, since there is no separate end point.
	const PrimitivePtr periodicBSplines = new CurvesPrimitive( ints( { 6, 3 } ), CubicBasisf::bSpline(), true );
	const PrimitivePtr sphere = new SpherePrimitive;

	struct Case
	{
		const char *name;
		PrimitivePtr primitive;
		// Indexed by the value of the enum, which the loop below casts from 0 to 5, so the order
		// here must stay that of PrimitiveVariable::Interpolation.
		size_t sizes[6]; // Invalid, Constant, Uniform, Vertex, Varying, FaceVarying
	};
	// An open curve has one varying value more than it has segments, or none if it has no
	// segments. The B-splines thus give 3 + 1 = 4 for the curve of 6 vertices and 0 for the curve
	// of 3. Uniform counts the faces of a mesh and the curves of a curves primitive, but is 1 for
	// points and spheres.
	const Case cases[] = {
		{ "mesh", mesh, { 0, 1, 2, 5, 5, 7 } },
		{ "points", points, { 0, 1, 1, 7, 7, 7 } },
		{ "linear curves", linearCurves, { 0, 1, 2, 4, 3, 3 } },
		{ "bSpline curves", bSplineCurves, { 0, 1, 2, 9, 4, 4 } },
		{ "periodic bSpline curves", periodicBSplines, { 0, 1, 2, 9, 9, 9 } },
		{ "sphere", sphere, { 0, 1, 1, 4, 4, 4 } },
	};
	for( const auto &c : cases )
	{
		for( int i = 0; i < 6; ++i )
		{
			EXPECT_EQ( c.primitive->variableSize( PrimitiveVariable::Interpolation( i ) ), c.sizes[i] ) << c.name << ", interpolation " << i;
		}
	}
}

TEST( PrimitiveTest, VariablesAreValidOnlyWithTheSizeTheirInterpolationNeeds )
{
	const MeshPrimitivePtr mesh = triangleAndQuad();
	struct Case
	{
		const char *name;
		PrimitiveVariable variable;
		bool valid;
	};
	// The mesh needs 2 uniform, 5 vertex and 7 face-varying values. For an indexed variable the
	// number of indices has to match, not the number of values, and each index has to lie within
	// the data: with 2 values, a single index of 2 at the end is enough to fail. Constant accepts
	// a single value as well as an array, while a single value for Vertex is refused.
	const Case cases[] = {
		{ "uniform per face", PrimitiveVariable( PrimitiveVariable::Uniform, new FloatVectorData( { 1, 2 } ) ), true },
		{ "uniform one short", PrimitiveVariable( PrimitiveVariable::Uniform, new FloatVectorData( { 1 } ) ), false },
		{ "face-varying indexed", PrimitiveVariable( PrimitiveVariable::FaceVarying, new FloatVectorData( { 1, 2 } ), ints( { 0, 1, 1, 0, 0, 1, 1 } ) ), true },
		{ "face-varying index outside", PrimitiveVariable( PrimitiveVariable::FaceVarying, new FloatVectorData( { 1, 2 } ), ints( { 0, 1, 1, 0, 0, 1, 2 } ) ), false },
		{ "face-varying too few indices", PrimitiveVariable( PrimitiveVariable::FaceVarying, new FloatVectorData( { 1, 2 } ), ints( { 0, 1 } ) ), false },
		{ "vertex single value", PrimitiveVariable( PrimitiveVariable::Vertex, new FloatData( 1 ) ), false },
		{ "constant single value", PrimitiveVariable( PrimitiveVariable::Constant, new FloatData( 1 ) ), true },
		{ "constant array", PrimitiveVariable( PrimitiveVariable::Constant, new FloatVectorData( { 1, 2, 3 } ) ), true },
		{ "no data", PrimitiveVariable( PrimitiveVariable::Vertex, nullptr ), false },
		{ "invalid interpolation", PrimitiveVariable( PrimitiveVariable::Invalid, new FloatVectorData( { 1 } ) ), false },
	};
	for( const auto &c : cases )
	{
		EXPECT_EQ( mesh->isPrimitiveVariableValid( c.variable ), c.valid ) << c.name;
	}
	// The mesh is shown to be valid first, so the failure after the next step can only come from
	// the variable added there, which has one value for two faces.
	EXPECT_TRUE( mesh->arePrimitiveVariablesValid() );
	mesh->variables["bad"] = cases[1].variable;
	EXPECT_FALSE( mesh->arePrimitiveVariablesValid() );
}

TEST( PrimitiveTest, VariableDataMatchesNameInterpolationAndTypeAndRefusesIndexedVariables )
{
	MeshPrimitivePtr mesh = triangleAndQuad();
	// Seven indices for the 7 face-vertices, all pointing at the one value, so the variable is
	// valid although its data is much shorter than the mesh needs.
	mesh->variables["uv"] = PrimitiveVariable( PrimitiveVariable::FaceVarying, new V2fVectorData( { V2f( 0 ) } ), ints( { 0, 0, 0, 0, 0, 0, 0 } ) );

	// A wrong interpolation, type or name gives null and no exception. Leaving out the
	// interpolation finds P although it is a Vertex variable.
	EXPECT_TRUE( mesh->variableData<V3fVectorData>( "P" ) );
	EXPECT_TRUE( mesh->variableData<V3fVectorData>( "P", PrimitiveVariable::Vertex ) );
	EXPECT_FALSE( mesh->variableData<V3fVectorData>( "P", PrimitiveVariable::Uniform ) );
	EXPECT_FALSE( mesh->variableData<V3dVectorData>( "P" ) );
	EXPECT_FALSE( mesh->variableData<V3fVectorData>( "Q" ) );

	try
	{
		// The bare data would be one value where a face-varying reader expects seven. Null would
		// look like a missing variable, so this case throws.
		mesh->variableData<V2fVectorData>( "uv" );
		ADD_FAILURE() << "no exception";
	}
	catch( const Exception &e )
	{
		EXPECT_EQ(
			std::string( e.what() ),
			"Primitive::variableData() can only be used for non-indexed variables. Use Primitive::expandedVariableData() "
			"or access Primitive::variables directly. Primitive variable name: 'uv'"
		);
	}
	const V2fVectorDataPtr expanded = mesh->expandedVariableData<V2fVectorData>( "uv" );
	ASSERT_TRUE( expanded );
	EXPECT_EQ( expanded->readable().size(), 7u );
}

TEST( PrimitiveTest, CopiesAreDeepEqualAndHashAlikeUntilChanged )
{
	CurvesPrimitivePtr curves = new CurvesPrimitive( ints( { 4 } ), CubicBasisf::catmullRom(), false, new V3fVectorData( std::vector<V3f>( 4, V3f( 1 ) ) ) );
	PointsPrimitivePtr points = new PointsPrimitive( new V3fVectorData( { V3f( 1 ), V3f( 2 ) } ) );
	// The indices make the copy, the comparison and the hash deal with an indexed variable too,
	// not just with plain data.
	points->variables["id"] = PrimitiveVariable( PrimitiveVariable::Vertex, new IntVectorData( { 3, 4 } ), ints( { 1, 0 } ) );
	SpherePrimitivePtr sphere = new SpherePrimitive( 2, -0.5f, 1, 180 );
	sphere->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Constant, new Color3fData( Color3f( 1, 0, 0 ) ) );

	const std::vector<PrimitivePtr> primitives = { triangleAndQuad(), curves, points, sphere };
	for( const auto &original : primitives )
	{
		SCOPED_TRACE( original->typeName() );
		// The static cast is not checked at run time; the comparison of type ids that follows
		// confirms that the copy is of the original's own class.
		const PrimitivePtr copy = boost::static_pointer_cast<Primitive>( original->copy() );
		ASSERT_EQ( copy->typeId(), original->typeId() );
		EXPECT_TRUE( copy->isEqualTo( original.get() ) );
		EXPECT_EQ( copy->hash(), original->hash() );
		// Strictly more than the bare object, so the count has to include something the primitive
		// holds.
		EXPECT_GT( copy->memoryUsage(), sizeof( Primitive ) );

		// Nothing is shared: changing the copy's data leaves the original alone.
		for( const auto &v : original->variables )
		{
			EXPECT_NE( copy->variables.at( v.first ).data.get(), v.second.data.get() );
		}
		// Taken before the copy is changed. If the two shared their map of variables, the new
		// entry would reach the original and its hash would move.
		const MurmurHash before = original->hash();
		copy->variables["extra"] = PrimitiveVariable( PrimitiveVariable::Constant, new IntData( 1 ) );
		EXPECT_FALSE( copy->isEqualTo( original.get() ) );
		EXPECT_NE( copy->hash(), before );
		EXPECT_EQ( original->hash(), before );
	}

	// Equal variables on different topology are different objects.
	const MeshPrimitivePtr mesh = triangleAndQuad();
	MeshPrimitivePtr other = triangleAndQuad();
	// The same two faces in the opposite order. P and the vertex count still match, so only the
	// topology can tell the meshes apart.
	other->setTopology( ints( { 4, 3 } ), ints( { 1, 3, 4, 2, 0, 1, 2 } ) );
	EXPECT_FALSE( other->isEqualTo( mesh.get() ) );
	EXPECT_NE( other->hash(), mesh->hash() );
}

TEST( PrimitiveTest, SetTopologyRefusesBadTopologyAndKeepsTheOldOne )
{
	struct Case
	{
		std::vector<int> verticesPerFace;
		std::vector<int> vertexIds;
		const char *message;
	};
	// Each case breaks one rule. In the first the counts do add up, 3 + 2 = 5, so only the face of
	// 2 is at fault. The second needs 3 + 3 = 6 ids and has 5. The third has the right number of
	// ids, one of them negative.
	const Case cases[] = {
		{ { 3, 2 }, { 0, 1, 2, 0, 1 }, "MeshPrimitive::setTopology : Face 1 has 2 vertices, but a face needs at least 3." },
		{ { 3, 3 }, { 0, 1, 2, 2, 1 }, "MeshPrimitive::setTopology : The vertices per face add up to 6, but there are 5 vertex ids." },
		{ { 3 }, { 0, -1, 2 }, "MeshPrimitive::setTopology : Vertex id -1 at position 1 is negative." },
	};
	MeshPrimitivePtr mesh = triangleAndQuad();
	// One mesh goes through all the cases and must keep this hash after each, so setTopology may
	// not store anything before all its checks have passed.
	const MurmurHash before = mesh->hash();
	for( const auto &c : cases )
	{
		try
		{
			mesh->setTopology( ints( c.verticesPerFace ), ints( c.vertexIds ) );
			ADD_FAILURE() << "no exception for " << c.message;
		}
		catch( const Exception &e )
		{
			EXPECT_EQ( std::string( e.what() ), c.message );
		}
		EXPECT_EQ( mesh->hash(), before );
	}

	// The vertex count comes from the largest id.
	mesh->setTopology( ints( { 3 } ), ints( { 0, 9, 4 } ) );
	// The largest id is 9, so there are 9 + 1 = 10 vertices, although the face uses three of them.
	// P still holds 5 values here, which setTopology does not refuse; matching the variables to
	// the new topology is left to the caller.
	EXPECT_EQ( mesh->variableSize( PrimitiveVariable::Vertex ), 10u );
}

TEST( PrimitiveTest, SpheresRefuseHeightsOutsideTheirRadius )
{
	const SpherePrimitivePtr sphere = new SpherePrimitive( 2, -0.5f, 1, 90 );
	// The heights are fractions of the radius: -0.5 * 2 = -1 and 1 * 2 = 2. In x and y the bound
	// spans the full radius, although a thetaMax of 90 sweeps only a quarter turn.
	EXPECT_EQ( sphere->bound(), Box3f( V3f( -2, -2, -1 ), V3f( 2, 2, 2 ) ) );
	EXPECT_EQ( sphere->thetaMax(), 90.0f );

	// In turn: zMin below -1, zMin above zMax, and zMax above 1. The last pair has zMin at exactly
	// -1, which is allowed, so only zMax is at fault.
	const std::pair<float, float> bad[] = { { -1.5f, 1 }, { 0.5f, 0.25f }, { -1, 1.01f } };
	for( const auto &b : bad )
	{
		EXPECT_THROW( SpherePrimitive( 1, b.first, b.second, 360 ), InvalidArgumentException ) << b.first << " " << b.second;
	}
	try
	{
		// The loop above already requires these values to throw; they are used again to compare
		// the text, which must quote both heights.
		SpherePrimitive( 1, 0.5f, 0.25f, 360 );
	}
	catch( const Exception &e )
	{
		EXPECT_EQ( std::string( e.what() ), "SpherePrimitive : zMin and zMax must lie within -1 to 1, with zMin not above zMax (got 0.5 and 0.25)." );
	}
}

TEST( PrimitiveTest, AMeshDescriptionHashesAndValidatesAsTheMeshItMakes )
{
	// Every part of a description that the mesh keeps must reach the hash, and every fault the mesh
	// would be refused for must be refused in the same words, whether the mesh is made or not.
	const V3fVectorDataPtr fourPoints = new V3fVectorData( { V3f( 0 ), V3f( 1, 0, 0 ), V3f( 1, 1, 0 ), V3f( 0, 1, 0 ) } );
	// One coordinate differs from fourPoints, so only the contents of P can separate the two
	// hashes.
	const V3fVectorDataPtr otherPoints = new V3fVectorData( { V3f( 0 ), V3f( 2, 0, 0 ), V3f( 1, 1, 0 ), V3f( 0, 1, 0 ) } );
	struct Case
	{
		const char *name;
		IntVectorDataPtr verticesPerFace;
		IntVectorDataPtr vertexIds;
		// Stated on its own and not derived from the ids, so a case can claim more vertices than
		// the faces use, as with 100, or fewer, as with 3.
		size_t numVertices;
		std::string interpolation;
		PrimitiveVariableMap variables;
	};
	const PrimitiveVariable p( PrimitiveVariable::Vertex, fourPoints );
	// The order matters: the valid cases take places 0 to 8 and the invalid ones follow from 9,
	// which is the value of firstInvalid. A new valid case goes before "too few vertices" and
	// raises that number by one.
	const std::vector<Case> cases = {
		{ "quad", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", { { "P", p } } },
		{ "other points", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", { { "P", PrimitiveVariable( PrimitiveVariable::Vertex, otherPoints ) } } },
		{ "other interpolation", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "catmullClark", { { "P", p } } },
		{ "two triangles", ints( { 3, 3 } ), ints( { 0, 1, 2, 0, 2, 3 } ), 4, "linear", { { "P", p } } },
		{ "no topology", nullptr, nullptr, 0, "linear", {} },
		{ "no points", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", {} },
		{ "indexed and empty variables", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", {
			{ "P", p },
			{ "Cs", PrimitiveVariable( PrimitiveVariable::Uniform, new Color3fVectorData( { Color3f( 1 ) } ), ints( { 0 } ) ) },
			{ "s", PrimitiveVariable( PrimitiveVariable::FaceVarying, nullptr ) },
			{ "uv", PrimitiveVariable( PrimitiveVariable::Constant, new FloatData( 2 ) ) },
		} },
		// Too many for the one pass a small mesh is hashed in.
		{ "many points", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 100, "linear", { { "P", PrimitiveVariable( PrimitiveVariable::Vertex, new V3fVectorData( std::vector<V3f>( 100, V3f( 1 ) ) ) ) } } },
		// Data that is not made of numbers hashes itself between gathered passes.
		{ "a variable of strings", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", {
			{ "P", p }, { "names", PrimitiveVariable( PrimitiveVariable::Constant, new StringVectorData( { "a", "bc" } ) ) },
		} },
		{ "too few vertices", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 3, "linear", { { "P", p } } },
		{ "counts that do not add up", ints( { 4 } ), ints( { 0, 1, 2 } ), 4, "linear", { { "P", p } } },
		{ "a face of two", ints( { 2, 2 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", { { "P", p } } },
		{ "a variable of the wrong size", ints( { 4 } ), ints( { 0, 1, 2, 3 } ), 4, "linear", {
			{ "P", p }, { "N", PrimitiveVariable( PrimitiveVariable::FaceVarying, new V3fVectorData( std::vector<V3f>( 3 ) ) ) },
		} },
	};

	// The cases before this one are valid, the rest are not.
	const size_t firstInvalid = 9;
	std::vector<MurmurHash> hashes;
	for( size_t i = 0; i < cases.size(); ++i )
	{
		const Case &c = cases[i];
		SCOPED_TRACE( c.name );
		MeshPrimitivePtr mesh = new MeshPrimitive;
		// The unchecked setter accepts faulty topology, which leaves it to validate() to report
		// the fault. setTopology would throw at this point for some cases, and there would be no
		// mesh to compare with.
		mesh->setTopologyUnchecked( c.verticesPerFace, c.vertexIds, c.numVertices, c.interpolation );
		mesh->variables = c.variables;

		const MurmurHash described = MeshPrimitive::describedHash( c.verticesPerFace.get(), c.vertexIds.get(), c.numVertices, c.interpolation, c.variables );
		// This is required of the invalid cases as well, so hashing a description may not depend
		// on its being valid.
		EXPECT_EQ( described, mesh->hash() );
		hashes.push_back( described );

		// Both stay empty when nothing is thrown, so a valid case compares as two equal empty
		// strings.
		std::string meshProblem;
		std::string descriptionProblem;
		try
		{
			mesh->validate();
		}
		catch( const Exception &e )
		{
			meshProblem = e.what();
		}
		try
		{
			MeshPrimitive::validateDescription( c.verticesPerFace.get(), c.vertexIds.get(), c.numVertices, c.variables );
		}
		catch( const Exception &e )
		{
			descriptionProblem = e.what();
		}
		EXPECT_EQ( descriptionProblem, meshProblem );
		// Equal messages alone would also pass if both checks missed a fault. This line settles
		// which cases have to fail.
		EXPECT_EQ( descriptionProblem.empty(), i < firstInvalid ) << descriptionProblem;
	}
	// The valid cases differ, and so must their hashes.
	for( size_t i = 0; i < firstInvalid; ++i )
	{
		// Starting j below i takes each pair once and never a case with itself: 9 * 8 / 2 = 36
		// comparisons.
		for( size_t j = 0; j < i; ++j )
		{
			EXPECT_NE( hashes[i], hashes[j] ) << cases[i].name << " and " << cases[j].name;
		}
	}
}
