/*
 * Converts framework curves to GL curves and checks both the converter's rules and the picture the
 * result draws. The first tests need no GL context: they look at the registry, the demands on "P",
 * and the step that spreads one value per curve over that curve's vertices, which toVertex() calls
 * directly. The fixture tests draw converted curves into a 64 pixel target and read back the width
 * and colour. There the state's colour is red and the "Cs" values are green or blue, so red means
 * that the variable was not used.
 */
#include "DrawingTestSupport.h"
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "ThrownText.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/ToGLCurvesConverter.h"

#include "VorcelScene/CurvesPrimitive.h"

#include "Vorcel/DespatchTypedData.h"
#include "Vorcel/TypeTraits.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <limits>
#include <type_traits>

using namespace VorcelGL;
using namespace VorcelGLTest;
using VorcelScene::PrimitiveVariable;

namespace
{

// Horizontal curves one above the other, each of `count` vertices from x 8 to 56, the first at y 16,
// the next 32 higher.
VorcelScene::CurvesPrimitivePtr rows( const std::vector<int> &counts )
{
	Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData;
	for( size_t curve = 0; curve < counts.size(); ++curve )
	{
		for( int i = 0; i < counts[curve]; ++i )
		{
			// A curve of 3 vertices gets x 8, 32 and 56. The max() keeps a curve of one vertex
			// from dividing by zero; it gets x 8. The float factor keeps the division from being
			// an integer one.
			p->writable().push_back( Imath::V3f( 8 + 48.0f * i / std::max( counts[curve] - 1, 1 ), 16 + 32.0f * curve, 0 ) );
		}
	}
	return new VorcelScene::CurvesPrimitive( new Vorcel::IntVectorData( counts ), Vorcel::CubicBasisf::linear(), false, p );
}

// Exceptions and messages of the converter pass through, so callers wrap this in thrownText() or
// hold a CapturedMessages around it.
CurvesPrimitivePtr convert( const VorcelScene::CurvesPrimitive *curves )
{
	ToGLCurvesConverterPtr converter = new ToGLCurvesConverter( curves );
	return Vorcel::runTimeCast<CurvesPrimitive>( converter->convert() );
}

// Runs the expansion alone, without a curves primitive. The number of vertices is passed apart
// from the counts, so a test can make the two disagree.
Vorcel::DataPtr toVertex( Vorcel::ConstDataPtr data, const std::vector<int> &counts, size_t numVertices )
{
	ToGLCurvesConverter::ToVertexConverter converter( counts, numVertices, 1 );
	// The despatcher takes non-const data, hence the cast. The parameter keeps the input alive for
	// the whole call, even when the caller passes a temporary.
	return Vorcel::despatchTypedData<ToGLCurvesConverter::ToVertexConverter, Vorcel::TypeTraits::IsVectorTypedData>(
		const_cast<Vorcel::Data *>( data.get() ), converter
	);
}

TEST( ToGLCurvesConverterTest, IsFoundInTheRegistryForFrameworkCurves )
{
	VorcelScene::CurvesPrimitivePtr curves = rows( { 2 } );
	ToGLConverterPtr converter = ToGLConverter::create( curves, CurvesPrimitive::staticTypeId() );
	ASSERT_TRUE( converter );
	EXPECT_TRUE( converter->isInstanceOf( "VorcelGL::ToGLCurvesConverter" ) );
	EXPECT_TRUE( converter->isInstanceOf( ToGLConverter::staticTypeId() ) );
	CurvesPrimitivePtr result = Vorcel::runTimeCast<CurvesPrimitive>( converter->convert() );
	ASSERT_TRUE( result );
	// The single curve of two vertices runs from x 8 to 56 at y 16, so the box has no height or
	// depth.
	EXPECT_EQ( result->bound(), Imath::Box3f( Imath::V3f( 8, 16, 0 ), Imath::V3f( 56, 16, 0 ) ) );
}

TEST( ToGLCurvesConverterTest, WithoutVertexV3fPositionsTheConversionThrows )
{
	// A missing "P", one of another type and one of another interpolation all give this same
	// message.
	const std::string expected = "Must specify primitive variable \"P\", of type V3fVectorData and interpolation type Vertex.";

	VorcelScene::CurvesPrimitivePtr noP = new VorcelScene::CurvesPrimitive( new Vorcel::IntVectorData( { 2 } ) );
	EXPECT_EQ( thrownText( [&] { convert( noP.get() ); } ), expected );

	VorcelScene::CurvesPrimitivePtr doubles = rows( { 2 } );
	doubles->variables["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3dVectorData( { Imath::V3d( 0 ), Imath::V3d( 1 ) } ) );
	EXPECT_EQ( thrownText( [&] { convert( doubles.get() ); } ), expected );

	VorcelScene::CurvesPrimitivePtr constant = rows( { 2 } );
	// The data stays a valid V3f vector here; only the interpolation is wrong.
	constant->variables["P"].interpolation = PrimitiveVariable::Constant;
	EXPECT_EQ( thrownText( [&] { convert( constant.get() ); } ), expected );
}

TEST( ToGLCurvesConverterTest, AVariableWithoutDataIsSkippedWithAWarning )
{
	VorcelScene::CurvesPrimitivePtr curves = rows( { 2 } );
	curves->variables["Cs"] = PrimitiveVariable( PrimitiveVariable::Vertex, nullptr );
	CapturedMessages captured;
	// The conversion must still succeed: one empty variable does not cost the caller the curves.
	EXPECT_TRUE( convert( curves.get() ) );
	expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "ToGLCurvesConverter", "No data given for primvar \"Cs\"" } } );
}

TEST( ToGLCurvesConverterTest, UniformValuesAreRepeatedOverTheirCurvesVertices )
{
	// Two curves of 3 and 2 vertices; then an empty curve that consumes its value.
	const Imath::Color3f red( 1, 0, 0 ), green( 0, 1, 0 );
	Vorcel::DataPtr colors = toVertex( new Vorcel::Color3fVectorData( { red, green } ), { 3, 2 }, 5 );
	EXPECT_EQ( Vorcel::runTimeCast<Vorcel::Color3fVectorData>( colors )->readable(), std::vector<Imath::Color3f>( { red, red, red, green, green } ) );

	// The empty middle curve writes nothing but still uses up the 2. If it were passed over
	// without that, the last curve would get 2 instead of 3.
	Vorcel::DataPtr floats = toVertex( new Vorcel::FloatVectorData( { 1, 2, 3 } ), { 2, 0, 3 }, 5 );
	EXPECT_EQ( Vorcel::runTimeCast<Vorcel::FloatVectorData>( floats )->readable(), std::vector<float>( { 1, 1, 3, 3, 3 } ) );

	// Geometric data gets the default interpretation, whatever the input's.
	Vorcel::DataPtr normals = toVertex( new Vorcel::V3fVectorData( { Imath::V3f( 1 ) }, Vorcel::GeometricData::Normal ), { 2 }, 2 );
	Vorcel::V3fVectorDataPtr v = Vorcel::runTimeCast<Vorcel::V3fVectorData>( normals );
	ASSERT_TRUE( v );
	// Compared with a newly made V3fVectorData, so the test does not depend on which
	// interpretation is the default.
	EXPECT_EQ( v->getInterpretation(), Vorcel::V3fVectorData().getInterpretation() );
	EXPECT_EQ( v->readable(), std::vector<Imath::V3f>( 2, Imath::V3f( 1 ) ) );

	// Vertices past the last curve keep their initial value, zero.
	Vorcel::DataPtr padded = toVertex( new Vorcel::IntVectorData( { 7 } ), { 1 }, 3 );
	EXPECT_EQ( Vorcel::runTimeCast<Vorcel::IntVectorData>( padded )->readable(), std::vector<int>( { 7, 0, 0 } ) );
	// Checked apart from the int case because the default constructor of an Imath vector leaves
	// its members unset, so the zeros have to be filled in explicitly.
	Vorcel::DataPtr paddedPoints = toVertex( new Vorcel::V3fVectorData( { Imath::V3f( 7 ) } ), { 1 }, 3 );
	EXPECT_EQ(
		Vorcel::runTimeCast<Vorcel::V3fVectorData>( paddedPoints )->readable(),
		std::vector<Imath::V3f>( { Imath::V3f( 7 ), Imath::V3f( 0 ), Imath::V3f( 0 ) } )
	);
}

// A value that differs from the element type's value-initialised one.
template<typename E>
E distinctValue()
{
	// The branches are tried in order, and bool must come before the int test because it can be
	// made from an int too.
	if constexpr( std::is_same_v<E, bool> )
	{
		return true;
	}
	else if constexpr( std::is_same_v<E, std::string> )
	{
		return "b";
	}
	else if constexpr( std::is_same_v<E, Vorcel::InternedString> )
	{
		return Vorcel::InternedString( "b" );
	}
	else if constexpr( std::is_constructible_v<E, int> )
	{
		return E( 1 );
	}
	else if constexpr( std::is_same_v<E, Imath::Box3f> || std::is_same_v<E, Imath::Box3d> )
	{
		// A default Imath box is empty, so any box with a minimum of 1 and a maximum of 2 differs
		// from it. The decltype gives the corner type of either precision.
		return E( decltype( E().min )( 1 ), decltype( E().min )( 2 ) );
	}
	else
	{
		// Reached by element types that cannot be made from one int. An Imath quaternion starts as
		// 1, 0, 0, 0, so the first number is 2 rather than 1.
		return E( 2, 0, 0, 0 );
	}
}

// Expands a value over curves of 2 and 1 vertices, or checks that the data is refused; true for a vector kind.
template<typename T>
bool checkKind()
{
	SCOPED_TRACE( T::staticTypeName() );
	typename T::Ptr input = new T;
	if constexpr( Vorcel::TypeTraits::IsVectorTypedData<T>::value )
	{
		typedef typename T::ValueType::value_type Element;
		// One value for each of the two curves, as fewer values than curves would be refused.
		input->writable().push_back( distinctValue<Element>() );
		input->writable().push_back( distinctValue<Element>() );
		Vorcel::DataPtr result = toVertex( input.get(), { 2, 1 }, 3 );
		EXPECT_TRUE( result && result->typeId() == input->typeId() );
		if( const T *typed = Vorcel::runTimeCast<const T>( result.get() ) )
		{
			const auto &values = typed->readable();
			EXPECT_EQ( values.size(), 3u );
			// The size is tested again before indexing, because a failed EXPECT_EQ does not stop
			// the function.
			EXPECT_TRUE( values.size() == 3 && values[0] == distinctValue<Element>() && values[1] == distinctValue<Element>() && values[2] == distinctValue<Element>() );
		}
		return true;
	}
	else
	{
		// Data that is not a vector has no values to spread, so the despatcher has to refuse it
		// and name its type.
		EXPECT_EQ(
			thrownText<Vorcel::InvalidArgumentException>( [&] { toVertex( input.get(), { 1 }, 1 ); } ),
			std::string( "Unhandled data of type " ) + input->typeName() + " encountered by DespatchTypedData"
		);
		return false;
	}
}

TEST( ToGLCurvesConverterTest, EveryVectorKindIsExpandedAndEveryOtherDataThrows )
{
	// The macro below increments one of these two for each kind. This works because a conditional
	// expression with two int variables is itself assignable.
	int vectorKinds = 0;
	int otherKinds = 0;
#define VORCELGL_TEST_KIND( NAME, VALUETYPE, TEMPLATE ) \
	( checkKind<Vorcel::NAME>() ? vectorKinds : otherKinds )++;
	VORCEL_FOR_EACH_TYPEDDATA( VORCELGL_TEST_KIND )
#undef VORCELGL_TEST_KIND
	EXPECT_EQ( vectorKinds, 30 );
	// The totals are fixed, so adding a kind to the list fails here until someone has decided
	// which group it belongs to.
	EXPECT_EQ( otherKinds, 40 );
}

TEST( ToGLCurvesConverterTest, ExpansionRefusesInputsThatDoNotFitTheCurves )
{
	// Fewer values than curves would read past the input; counts beyond the vertices would write
	// past the result.
	EXPECT_EQ(
		thrownText( [] { toVertex( new Vorcel::FloatVectorData( { 1 } ), { 1, 1, 1 }, 3 ); } ),
		"ToVertexConverter : 1 values are too few for 3 curves."
	);
	// There is a value for each curve here, so it is the counts that fail: 2 + 3 is 5, one more
	// than the 4 vertices.
	EXPECT_EQ(
		thrownText( [] { toVertex( new Vorcel::FloatVectorData( { 1, 2 } ), { 2, 3 }, 4 ); } ),
		"ToVertexConverter : the vertex counts of the curves add up to more than 4 vertices."
	);
}

TEST( ToGLCurvesConverterTest, AUniformVariableThatIsNoVectorMakesTheConversionThrow )
{
	VorcelScene::CurvesPrimitivePtr curves = rows( { 2 } );
	// A single float rather than a vector. Unlike a variable without data, which is skipped with a
	// warning, this ends the whole conversion.
	curves->variables["a"] = PrimitiveVariable( PrimitiveVariable::Uniform, new Vorcel::FloatData( 1 ) );
	EXPECT_EQ(
		thrownText<Vorcel::InvalidArgumentException>( [&] { convert( curves.get() ); } ),
		"Unhandled data of type FloatData encountered by DespatchTypedData"
	);
}

class ToGLCurvesConverterGLTest : public GLTest
{
};

// The lit rows of column 32, bottom to top.
std::vector<int> litRows( const Picture &picture, int x )
{
	std::vector<int> result;
	// Going up in y gives the rows in ascending order.
	for( int y = 0; y < picture.height(); ++y )
	{
		if( picture.lit( x, y ) )
		{
			result.push_back( y );
		}
	}
	return result;
}

TEST_F( ToGLCurvesConverterGLTest, TheWidthIsAConstantWidthElseAConstantConstantwidthElseOne )
{
	struct Case
	{
		const char *name;
		std::vector<std::pair<std::string, PrimitiveVariable>> variables;
		int expectedRows;
	};
	// The two widths differ, so the number of lit rows tells which variable was used. Where
	// neither counts, the width is 1.
	const Case cases[] = {
		{ "neither", {}, 1 },
		{ "width beats constantwidth", {
			{ "width", PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::FloatData( 6 ) ) },
			{ "constantwidth", PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::FloatData( 12 ) ) } }, 6 },
		{ "constantwidth alone", { { "constantwidth", PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::FloatData( 12 ) ) } }, 12 },
		{ "a Vertex width sets no width", { { "width", PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::FloatVectorData( { 9, 9 } ) ) } }, 1 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		VorcelScene::CurvesPrimitivePtr curves = rows( { 2 } );
		for( const auto &v : c.variables )
		{
			curves->variables[v.first] = v.second;
		}
		CurvesPrimitivePtr gl = convert( curves.get() );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ) );
		// The curve runs along y 16, so a ribbon of width w covers w rows centred there; an odd width
		// is moved up half a row so that its edges fall between pixel centres.
		target.draw( [&] {
			// Width 6 spans y 13 to 19, which is rows 13 to 18, and needs no shift. Width 1 would
			// span 15.5 to 16.5, with both edges on pixel centres; shifted, it spans 16 to 17 and
			// lights row 16 alone.
			glTranslatef( 0, 0.5f * ( c.expectedRows % 2 ), 0 );
			gl->render( state.get() );
		} );
		// Column 32 is midway along the curve, well away from its ends at x 8 and 56.
		EXPECT_EQ( int( litRows( target.picture(), 32 ).size() ), c.expectedRows ) << target.picture();
	}
}

TEST_F( ToGLCurvesConverterGLTest, PerCurveColoursReachTheVerticesAndPerSegmentOnesAreDropped )
{
	// Drawn as lines with the constant shader, each curve shows the colour its vertices were given.
	VorcelScene::CurvesPrimitivePtr curves = rows( { 3, 2 } );
	curves->variables["Cs"] = PrimitiveVariable(
		PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( { Imath::Color3f( 0, 1, 0 ), Imath::Color3f( 0, 0, 1 ) } )
	);
	CurvesPrimitivePtr gl = convert( curves.get() );

	StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { new CurvesPrimitive::UseGLLines( true ) } );
	RenderTarget target( 64, RenderTarget::pixels( 64 ) );
	// The shift puts the lines at y 16.5 and 48.5, on the centres of the rows 16 and 48 that are
	// read back.
	target.draw( [&] { glTranslatef( 0, 0.5f, 0 ); gl->render( state.get() ); } );
	EXPECT_EQ( target.picture().pixel( 32, 16 ), Imath::Color4f( 0, 1, 0, 1 ) );
	EXPECT_EQ( target.picture().pixel( 32, 48 ), Imath::Color4f( 0, 0, 1, 1 ) );

	// An indexed Uniform variable is expanded after its indices are applied.
	curves->variables["Cs"] = PrimitiveVariable(
		PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( { Imath::Color3f( 0, 1, 0 ), Imath::Color3f( 0, 0, 1 ) } ),
		new Vorcel::IntVectorData( { 1, 1 } )
	);
	// Both indices are 1, so both curves turn blue. Were the indices ignored, the curve on row 16
	// would still be green.
	gl = convert( curves.get() );
	target.draw( [&] { glTranslatef( 0, 0.5f, 0 ); gl->render( state.get() ); } );
	EXPECT_EQ( target.picture().pixel( 32, 16 ), Imath::Color4f( 0, 0, 1, 1 ) );
	EXPECT_EQ( target.picture().pixel( 32, 48 ), Imath::Color4f( 0, 0, 1, 1 ) );

	// A Vertex colour short of the five vertices would be read past: the GL curves refuse it, and
	// take the state's colour.
	curves->variables["Cs"] = PrimitiveVariable(
		PrimitiveVariable::Vertex, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 3, Imath::Color3f( 0, 1, 0 ) ) )
	);
	{
		CapturedMessages captured;
		// Each conversion makes a new GL primitive from the curves as they are now, so a change to
		// the variables shows only after converting again.
		gl = convert( curves.get() );
		expectMessages( captured.messages(), { {
			Vorcel::Msg::Warning, "CurvesPrimitive::addPrimitiveVariable", "Primitive variable \"Cs\" has 3 of the 5 values it needs; it is ignored."
		} } );
	}
	target.draw( [&] { glTranslatef( 0, 0.5f, 0 ); gl->render( state.get() ); } );
	EXPECT_EQ( target.picture().pixel( 32, 16 ), Imath::Color4f( 1, 0, 0, 1 ) );
	EXPECT_EQ( target.picture().pixel( 32, 48 ), Imath::Color4f( 1, 0, 0, 1 ) );

	// Varying and FaceVarying colours never reach the GL curves, which then take the state's colour.
	for( PrimitiveVariable::Interpolation interpolation : { PrimitiveVariable::Varying, PrimitiveVariable::FaceVarying } )
	{
		curves->variables["Cs"] = PrimitiveVariable(
			interpolation, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 3, Imath::Color3f( 0, 1, 0 ) ) )
		);
		CapturedMessages captured;
		gl = convert( curves.get() );
		// Three values are again too few for five vertices, yet no warning comes, because the
		// converter drops these interpolations before the GL curves could count their values.
		EXPECT_TRUE( captured.messages().empty() );
		target.draw( [&] { glTranslatef( 0, 0.5f, 0 ); gl->render( state.get() ); } );
		EXPECT_EQ( target.picture().pixel( 32, 16 ), Imath::Color4f( 1, 0, 0, 1 ) );
		EXPECT_EQ( target.picture().pixel( 32, 48 ), Imath::Color4f( 1, 0, 0, 1 ) );
	}
}

TEST_F( ToGLCurvesConverterGLTest, PerCurveValuesAreLeftOutWhereTheCountsClaimMoreVerticesThanThePointsHold )
{
	// Expanded over what the counts claim, a colour per curve would take gigabytes for ten points.
	// It is left out with a warning instead, and the curves still draw as far as the points go, in
	// the state's colour.
	const int huge = std::numeric_limits<int>::max();
	struct Case
	{
		const char *name;
		std::vector<int> counts;
		// Wide enough for the second case, whose sum of 6442450943 would wrap round in 32 bits and
		// give the wrong number in the warning.
		size_t claimed;
	};
	const Case cases[] = {
		{ "one count of 2^31 - 1", { huge }, size_t( huge ) },
		{ "counts adding up past 2^32", { huge, huge, huge, 2 }, 3 * size_t( huge ) + 2 },
		{ "one vertex short", { 4, 7 }, 11 },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		// Ten points along y 16, from x 8 to 56.
		std::vector<Imath::V3f> points;
		for( int i = 0; i < 10; ++i )
		{
			// The tenth point, i = 9, lands exactly on x 56.
			points.push_back( Imath::V3f( 8 + 48.0f * i / 9, 16, 0 ) );
		}
		VorcelScene::CurvesPrimitivePtr curves = new VorcelScene::CurvesPrimitive(
			new Vorcel::IntVectorData( c.counts ), Vorcel::CubicBasisf::linear(), false, new Vorcel::V3fVectorData( points )
		);
		// There is one colour for each curve, so the variable itself fits and only the vertex
		// counts are at fault.
		curves->variables["Cs"] = PrimitiveVariable(
			PrimitiveVariable::Uniform, new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( c.counts.size(), Imath::Color3f( 0, 1, 0 ) ) )
		);

		CapturedMessages captured;
		CurvesPrimitivePtr gl = convert( curves.get() );
		expectMessages( captured.messages(), { {
			Vorcel::Msg::Warning, "ToGLCurvesConverter",
			"Primitive variable \"Cs\" is ignored: the vertex counts claim " + std::to_string( c.claimed ) + " vertices, but \"P\" has 10."
		} } );

		StatePtr state = flatState( Imath::Color4f( 1, 0, 0, 1 ), { new CurvesPrimitive::UseGLLines( true ) } );
		RenderTarget target( 64, RenderTarget::pixels( 64 ) );
		target.draw( [&] { glTranslatef( 0, 0.5f, 0 ); gl->render( state.get() ); } );
		// With counts of 4 and 7 the second curve starts at the fifth point, x 29.3, so column 32
		// lies on the very curve whose count runs past the points. It must still be drawn, in red.
		EXPECT_EQ( target.picture().pixel( 32, 16 ), Imath::Color4f( 1, 0, 0, 1 ) ) << target.picture();
	}
}

} // namespace
