/*
 * Checks how VorcelScene points become drawable VorcelGL points, from the choice of type to the
 * bound. Most tests build a source, set entries in its `variables` and run it through `convert`.
 * The outcome is then read through `typeOf`, the bound, the captured messages or the text of the
 * exception. A capture has to exist before the conversion it watches. The last test goes through
 * the converter registry instead and pins type names and ids.
 */
#include "CapturedMessages.h"
#include "ThrownText.h"

#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/ToGLPointsConverter.h"

#include "VorcelScene/PointsPrimitive.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <string>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

typedef VorcelScene::PrimitiveVariable PrimVar;

// Two points, at the origin and at (1, 1, 1), so a per-point variable needs 2 values and each
// corner of the bound can come from a different point.
VorcelScene::PointsPrimitivePtr frameworkPoints()
{
	return new VorcelScene::PointsPrimitive( new Vorcel::V3fVectorData( { Imath::V3f( 0 ), Imath::V3f( 1 ) } ) );
}

PointsPrimitivePtr convert( const VorcelScene::PointsPrimitivePtr &points )
{
	// Runs the converter directly, without the registry. The cast gives null for a result of
	// another type, and exceptions pass through, which the refusal test needs.
	ToGLPointsConverterPtr converter = new ToGLPointsConverter( points );
	return Vorcel::runTimeCast<PointsPrimitive>( converter->convert() );
}

// The type shows in the bound (a point of width 1 either way) only through drawing, so the tests
// read the type through what `effectiveType` answers under a state that keeps every type.
PointsPrimitive::Type typeOf( const PointsPrimitive &points )
{
	StatePtr state = new State( false );
	state->add( new PointsPrimitive::UseGLPoints( ForGLPoints ) );
	return points.effectiveType( state.get() );
}

} // namespace

TEST( ToGLPointsConverterTest, TheTypeVariableChoosesThePointType )
{
	struct Case
	{
		const char *type;
		PrimVar::Interpolation interpolation;
		PointsPrimitive::Type expected;
		const char *warning;
	};
	// Names match with their case, and an unknown one warns and falls back to Disk. A Vertex
	// "patch" ends as Disk too, but silently, while a Uniform "sphere" counts. A null `type` means
	// the variable is left out altogether.
	const Case cases[] = {
		{ nullptr, PrimVar::Constant, PointsPrimitive::Disk, nullptr },
		{ "particle", PrimVar::Constant, PointsPrimitive::Disk, nullptr },
		{ "disk", PrimVar::Constant, PointsPrimitive::Disk, nullptr },
		{ "blobby", PrimVar::Constant, PointsPrimitive::Disk, nullptr },
		{ "sphere", PrimVar::Constant, PointsPrimitive::Sphere, nullptr },
		{ "patch", PrimVar::Constant, PointsPrimitive::Quad, nullptr },
		{ "gl:point", PrimVar::Constant, PointsPrimitive::Point, nullptr },
		{ "sphere", PrimVar::Uniform, PointsPrimitive::Sphere, nullptr },
		{ "patch", PrimVar::Vertex, PointsPrimitive::Disk, nullptr },
		{ "Sphere", PrimVar::Constant, PointsPrimitive::Disk, "Unknown type \"Sphere\" - reverting to particle type." },
		{ "", PrimVar::Constant, PointsPrimitive::Disk, "Unknown type \"\" - reverting to particle type." },
	};
	for( const Case &c : cases )
	{
		// The null check is needed because appending a null `char` pointer to a `std::string` is
		// undefined.
		SCOPED_TRACE( std::string( "type " ) + ( c.type ? c.type : "(none)" ) + ", interpolation " + std::to_string( c.interpolation ) );
		VorcelScene::PointsPrimitivePtr points = frameworkPoints();
		if( c.type )
		{
			points->variables["type"] = PrimVar( c.interpolation, new Vorcel::StringData( c.type ) );
		}
		// Made anew for each case, so a warning from one type is not counted against the next.
		CapturedMessages captured;
		PointsPrimitivePtr result = convert( points );
		ASSERT_TRUE( result );
		EXPECT_EQ( typeOf( *result ), c.expected );
		if( c.warning )
		{
			expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "ToGLPointsConverter::doConversion", c.warning } } );
		}
		else
		{
			expectMessages( captured.messages(), {} );
		}
	}
}

TEST( ToGLPointsConverterTest, AConstantTypeComesBeforeAUniformOneAndOtherDataCountsAsNone )
{
	VorcelScene::PointsPrimitivePtr points = frameworkPoints();
	points->variables["type"] = PrimVar( PrimVar::Constant, new Vorcel::StringData( "patch" ) );
	EXPECT_EQ( typeOf( *convert( points ) ), PointsPrimitive::Quad );

	// Assigning under the same key replaces the string. Int data names no type, so the result is
	// Disk, as when the variable is absent.
	points->variables["type"] = PrimVar( PrimVar::Constant, new Vorcel::IntData( 3 ) );
	EXPECT_EQ( typeOf( *convert( points ) ), PointsPrimitive::Disk );
}

TEST( ToGLPointsConverterTest, HandsOverEveryVariableButTheTypeAndSkipsThoseWithoutData )
{
	VorcelScene::PointsPrimitivePtr points = frameworkPoints();
	points->variables["type"] = PrimVar( PrimVar::Constant, new Vorcel::StringData( "gl:point" ) );
	// The unequal widths tie each corner of the bound to one point: the lower -1 comes from the
	// first (the second reaches only 1 - 1.5 = -0.5), the upper 2.5 from the second (the first
	// reaches only 0 + 1 = 1).
	points->variables["width"] = PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 4, 6 } ) );
	points->variables["constantwidth"] = PrimVar( PrimVar::Constant, new Vorcel::FloatData( 0.5f ) );
	points->variables["Cs"] = PrimVar( PrimVar::Vertex, nullptr );

	CapturedMessages captured;
	PointsPrimitivePtr result = convert( points );
	expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "ToGLPointsConverter", "No data given for primvar \"Cs\"" } } );
	// Half of 0.5 x 4 about the first point, of 0.5 x 6 about the second.
	EXPECT_EQ( result->bound(), Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 2.5f ) ) );

	// The source is handed over as it is, and left so.
	EXPECT_EQ( points->variables.size(), 5u );
	// Still 6 and not 3, so the scaling by `constantwidth` was not written into the source. The
	// unchecked cast holds because the test itself stored a `FloatVectorData` here.
	EXPECT_EQ( static_cast<const Vorcel::FloatVectorData *>( points->variables["width"].data.get() )->readable()[1], 6 );
}

TEST( ToGLPointsConverterTest, VariablesWithFewerValuesThanPointsAreRefusedByTheGLPoints )
{
	// Handed over in name order, "Cs" before "P" and "width" after it: each short one is refused once
	// the points are known, and the bound is the bound without them.
	VorcelScene::PointsPrimitivePtr points = frameworkPoints();
	points->variables["Cs"] = PrimVar( PrimVar::Vertex, new Vorcel::Color3fVectorData( { Imath::Color3f( 0, 1, 0 ) } ) );
	points->variables["width"] = PrimVar( PrimVar::Vertex, new Vorcel::FloatVectorData( { 4 } ) );
	points->variables["patchrotation"] = PrimVar( PrimVar::Uniform, new Vorcel::FloatVectorData( { 45 } ) );
	points->variables["constantwidth"] = PrimVar( PrimVar::Constant, new Vorcel::FloatData( 2 ) );

	CapturedMessages captured;
	PointsPrimitivePtr result = convert( points );
	const char *context = "PointsPrimitive::addPrimitiveVariable";
	expectMessages( captured.messages(), {
		{ Vorcel::Msg::Warning, context, "Primitive variable \"Cs\" has 1 of the 2 values it needs; it is ignored." },
		{ Vorcel::Msg::Warning, context, "Primitive variable \"patchrotation\" has 1 of the 2 values it needs; it is ignored." },
		{ Vorcel::Msg::Warning, context, "Primitive variable \"width\" has 1 of the 2 values it needs; it is ignored." },
	} );
	// With only `constantwidth` left, half of 2 is 1, giving 0 - 1 = -1 and 1 + 1 = 2. Had the
	// short width of 4 been used, the first point would reach down to -4.
	EXPECT_EQ( result->bound(), Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 2 ) ) );
}

TEST( ToGLPointsConverterTest, RefusesPointsWithoutVertexV3fPositions )
{
	const std::string text = "Must specify primitive variable \"P\", of type V3fVectorData and interpolation type Vertex.";
	struct Case
	{
		const char *description;
		bool hasP;
		PrimVar p;
	};
	const Case cases[] = {
		{ "no P", false, PrimVar() },
		{ "double P", true, PrimVar( PrimVar::Vertex, new Vorcel::V3dVectorData( { Imath::V3d( 0 ) } ) ) },
		{ "Varying P", true, PrimVar( PrimVar::Varying, new Vorcel::V3fVectorData( { Imath::V3f( 0 ) } ) ) },
		{ "P without data", true, PrimVar( PrimVar::Vertex, nullptr ) },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.description );
		// The position vectors in the cases hold one value to match this count, which leaves the
		// type, the interpolation or the missing data as the reason for refusal.
		VorcelScene::PointsPrimitivePtr points = new VorcelScene::PointsPrimitive( 1 );
		if( c.hasP )
		{
			points->variables["P"] = c.p;
		}
		EXPECT_EQ( thrownText( [&] { convert( points ); } ), text );
	}
}

TEST( ToGLPointsConverterTest, IsFoundInTheRegistryWithItsDescription )
{
	// The lookup goes by source object and wanted result type, so it fails if the converter is not
	// registered for that pair.
	ToGLConverterPtr converter = ToGLConverter::create( frameworkPoints(), PointsPrimitive::staticTypeId() );
	ASSERT_TRUE( converter );
	EXPECT_TRUE( converter->isInstanceOf( "VorcelGL::ToGLPointsConverter" ) );
	EXPECT_TRUE( converter->isInstanceOf( ToGLConverter::staticTypeId() ) );
	EXPECT_EQ( converter->description(), "Converts VorcelScene::PointsPrimitive objects to VorcelGL::PointsPrimitive objects." );
	EXPECT_TRUE( Vorcel::runTimeCast<PointsPrimitive>( converter->convert() ) );
	EXPECT_EQ( ToGLPointsConverter::staticTypeId(), Vorcel::TypeId( 105069 ) );

	PointsPrimitivePtr points = new PointsPrimitive( PointsPrimitive::Quad );
	EXPECT_TRUE( points->isInstanceOf( "VorcelGL::PointsPrimitive" ) );
	EXPECT_TRUE( points->isInstanceOf( "VorcelGL::Primitive" ) );
	EXPECT_TRUE( points->isInstanceOf( "VorcelGL::Renderable" ) );
	EXPECT_EQ( points->typeId(), Vorcel::TypeId( 105012 ) );
}
