/*
 * Checks the renderer's attributes: defaults, reading back, refusal of bad values, and the limits
 * set by blocks and by the world. `attributeCases` is the shared table behind the tests that go
 * through the listed attributes, and `sameData` does the comparing. `RendererAttributeTest` opens
 * a world in `SetUp` and runs its tests in both drawing modes. `RendererAttributeWorldTest` leaves
 * the world to each test, since two of them act before it opens and after it closes. Messages
 * count as behaviour too, so a capture is usually opened just before the calls it judges.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"

#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextPrimitive.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"

#include "gtest/gtest.h"

#include <set>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;
const Vorcel::Msg::Level Error = Vorcel::Msg::Error;

// This and the next four builders return the base `DataPtr`, so values of different types fit into
// one table column. Each call makes a new object.
Vorcel::DataPtr boolData( bool b )
{
	return new Vorcel::BoolData( b );
}

Vorcel::DataPtr floatData( float f )
{
	return new Vorcel::FloatData( f );
}

Vorcel::DataPtr color4( float r, float g, float b, float a )
{
	return new Vorcel::Color4fData( Imath::Color4f( r, g, b, a ) );
}

Vorcel::DataPtr color3( float r, float g, float b )
{
	return new Vorcel::Color3fData( Imath::Color3f( r, g, b ) );
}

Vorcel::DataPtr stringData( const std::string &s )
{
	return new Vorcel::StringData( s );
}

// Null gets a word of its own, since a failed read gives null and the failure text still has to be
// printed.
std::string describe( const Vorcel::Data *data )
{
	return data ? data->typeName() : "null";
}

::testing::AssertionResult sameData( const Vorcel::ConstDataPtr &actual, const Vorcel::ConstDataPtr &expected )
{
	// Null on either side is a failure, even when both are null, so an attribute expected to be
	// missing has to be tested with `EXPECT_FALSE` on the read itself.
	if( !actual || !expected || !actual->isEqualTo( expected.get() ) )
	{
		return ::testing::AssertionFailure() << "got " << describe( actual.get() ) << ", expected " << describe( expected.get() );
	}
	return ::testing::AssertionSuccess();
}

/// One attribute, what a fresh world reads, and another value it can take.
struct AttributeCase
{
	const char *name;
	// Its type also tells the wrong-type test which data type the warning must name.
	Vorcel::DataPtr defaultValue;
	// Has to differ from the default, or reading it back would not show that setting it had any
	// effect.
	Vorcel::DataPtr otherValue;
};

// Builds the rows afresh at each call, so tests share no data objects. Some names overlap: `color`
// and `opacity` address parts of `gl:color`, and the two `automaticInstancing` names reach one
// component. A loop that sets one row after another must therefore undo each before the next, or
// later rows no longer start from their defaults.
std::vector<AttributeCase> attributeCases()
{
	return {
		{ "gl:primitive:wireframe", boolData( false ), boolData( true ) },
		{ "gl:primitive:wireframeWidth", floatData( 1 ), floatData( 3.5f ) },
		{ "gl:primitive:bound", boolData( false ), boolData( true ) },
		{ "gl:primitive:solid", boolData( true ), boolData( false ) },
		{ "gl:primitive:outline", boolData( false ), boolData( true ) },
		{ "gl:primitive:outlineWidth", floatData( 1 ), floatData( 2 ) },
		{ "gl:primitive:points", boolData( false ), boolData( true ) },
		{ "gl:primitive:pointWidth", floatData( 1 ), floatData( 4 ) },
		{ "gl:primitive:sortForTransparency", boolData( true ), boolData( false ) },
		{ "gl:primitive:wireframeColor", color4( 0.25f, 0.6f, 0.85f, 1 ), color4( 1, 0, 0, 1 ) },
		{ "gl:primitive:boundColor", color4( 0.36f, 0.8f, 0.85f, 1 ), color4( 0, 1, 0, 1 ) },
		{ "gl:primitive:outlineColor", color4( 0.85f, 0.75f, 0.45f, 1 ), color4( 0, 0, 1, 1 ) },
		{ "gl:primitive:pointColor", color4( 0.85f, 0.45f, 0, 1 ), color4( 0.5f, 0.5f, 0.5f, 0.5f ) },
		{ "gl:primitive:selectable", boolData( true ), boolData( false ) },
		{ "gl:color", color4( 1, 1, 1, 1 ), color4( 0.1f, 0.2f, 0.3f, 0.4f ) },
		{ "color", color3( 1, 1, 1 ), color3( 0.1f, 0.2f, 0.3f ) },
		{ "opacity", color3( 1, 1, 1 ), color3( 0.5f, 0.5f, 0.5f ) },
		{ "gl:blend:color", color4( 1, 1, 1, 1 ), color4( 0.2f, 0.2f, 0.2f, 0.2f ) },
		{ "gl:blend:srcFactor", stringData( "srcAlpha" ), stringData( "one" ) },
		{ "gl:blend:dstFactor", stringData( "oneMinusSrcAlpha" ), stringData( "zero" ) },
		{ "gl:blend:equation", stringData( "add" ), stringData( "max" ) },
		{ "gl:shade:transparent", boolData( false ), boolData( true ) },
		{ "gl:pointsPrimitive:useGLPoints", stringData( "forGLPoints" ), stringData( "forAll" ) },
		{ "gl:pointsPrimitive:glPointWidth", floatData( 1 ), floatData( 6 ) },
		{ "name", stringData( "unnamed" ), stringData( "attributeTestName" ) },
		{ "doubleSided", boolData( true ), boolData( false ) },
		{ "rightHandedOrientation", boolData( true ), boolData( false ) },
		{ "gl:curvesPrimitive:useGLLines", boolData( false ), boolData( true ) },
		{ "gl:curvesPrimitive:glLineWidth", floatData( 1 ), floatData( 2 ) },
		{ "gl:curvesPrimitive:ignoreBasis", boolData( false ), boolData( true ) },
		{ "gl:smoothing:points", boolData( false ), boolData( true ) },
		{ "gl:smoothing:lines", boolData( false ), boolData( true ) },
		{ "gl:smoothing:polygons", boolData( false ), boolData( true ) },
		{ "gl:textPrimitive:type", stringData( "mesh" ), stringData( "sprite" ) },
		{ "gl:cullingSpace", stringData( "object" ), stringData( "world" ) },
		{ "gl:cullingBox", new Vorcel::Box3fData( Imath::Box3f() ), new Vorcel::Box3fData( Imath::Box3f( Imath::V3f( -1 ), Imath::V3f( 1 ) ) ) },
		{ "gl:procedural:reentrant", boolData( true ), boolData( false ) },
		{ "gl:visibility:camera", boolData( true ), boolData( false ) },
		{ "gl:depthTest", boolData( true ), boolData( false ) },
		{ "gl:depthMask", boolData( true ), boolData( false ) },
		{ "gl:alphaTest", boolData( false ), boolData( true ) },
		{ "gl:alphaTest:mode", stringData( "always" ), stringData( "greater" ) },
		{ "gl:alphaTest:value", floatData( 0 ), floatData( 0.5f ) },
		{ "automaticInstancing", boolData( true ), boolData( false ) },
		{ "gl:automaticInstancing", boolData( true ), boolData( false ) },
	};
}

/// The two drawing modes keep attribute blocks differently; every attribute must behave alike in both.
class RendererAttributeTest : public GLTest, public ::testing::WithParamInterface<const char *>
{

	protected :

		// The base fixture is set up first, and the mode is chosen from the test parameter before
		// the world opens. Each test thus starts inside an open world with no attribute set.
		void SetUp() override
		{
			GLTest::SetUp();
			m_renderer = new Renderer;
			m_renderer->setOption( "gl:mode", new Vorcel::StringData( GetParam() ) );
			m_renderer->worldBegin();
		}

		// Undoes `SetUp` in reverse: the world is closed, the renderer is released, and the base
		// fixture is taken down last.
		void TearDown() override
		{
			m_renderer->worldEnd();
			m_renderer = nullptr;
			GLTest::TearDown();
		}

		Renderer &renderer()
		{
			return *m_renderer;
		}

	private :

		// GoogleTest makes a new fixture object for each test, so attributes left set at the end
		// of one test do not reach another.
		RendererPtr m_renderer;

};

TEST_P( RendererAttributeTest, EveryAttributeReadsItsDefaultInAFreshWorld )
{
	// Spans the whole loop: reading a listed attribute that was never set must raise no message
	// either.
	CapturedMessages captured;
	for( const auto &c : attributeCases() )
	{
		EXPECT_TRUE( sameData( renderer().getAttribute( c.name ), c.defaultValue ) ) << c.name;
	}
	expectMessages( captured.messages(), {} );
}

TEST_P( RendererAttributeTest, EveryAttributeReadsBackWhatWasSetUntilItsBlockEnds )
{
	CapturedMessages captured;
	for( const auto &c : attributeCases() )
	{
		// Confines the change to one row. Without the block, the colour set by the `gl:color` row
		// would still show in the `color` and `opacity` rows that follow.
		renderer().attributeBegin();
		renderer().setAttribute( c.name, c.otherValue );
		EXPECT_TRUE( sameData( renderer().getAttribute( c.name ), c.otherValue ) ) << c.name;
		renderer().attributeEnd();
		EXPECT_TRUE( sameData( renderer().getAttribute( c.name ), c.defaultValue ) ) << c.name << " after its block";
	}
	expectMessages( captured.messages(), {} );
}

TEST_P( RendererAttributeTest, EveryTextOfEveryValueTableReadsBack )
{
	struct Table
	{
		const char *attribute;
		std::vector<const char *> texts;
	};
	const std::vector<Table> tables = {
		{ "gl:blend:srcFactor", { "zero", "one", "srcColor", "oneMinusSrcColor", "srcAlpha", "oneMinusSrcAlpha", "dstAlpha", "oneMinusDstAlpha", "dstColor", "oneMinusDstColor", "constantColor", "oneMinusConstantColor", "constantAlpha", "oneMinusConstantAlpha" } },
		{ "gl:blend:dstFactor", { "zero", "one", "srcColor", "oneMinusSrcColor", "srcAlpha", "oneMinusSrcAlpha", "dstAlpha", "oneMinusDstAlpha", "dstColor", "oneMinusDstColor", "constantColor", "oneMinusConstantColor", "constantAlpha", "oneMinusConstantAlpha" } },
		{ "gl:blend:equation", { "add", "subtract", "reverseSubtract", "min", "max" } },
		{ "gl:alphaTest:mode", { "never", "less", "equal", "lequal", "greater", "notequal", "gequal", "always" } },
		{ "gl:pointsPrimitive:useGLPoints", { "forGLPoints", "forParticlesAndDisks", "forAll" } },
		{ "gl:textPrimitive:type", { "mesh", "sprite" } },
		{ "gl:cullingSpace", { "object", "world" } },
	};

	CapturedMessages captured;
	for( const auto &table : tables )
	{
		for( const char *text : table.texts )
		{
			// No block is needed, since each text replaces the one before. For
			// `gl:alphaTest:mode`, "always" comes after "gequal", so even the default text is read
			// back as a real change.
			renderer().setAttribute( table.attribute, stringData( text ) );
			EXPECT_TRUE( sameData( renderer().getAttribute( table.attribute ), stringData( text ) ) ) << table.attribute << " " << text;
		}
	}
	expectMessages( captured.messages(), {} );
}

TEST_P( RendererAttributeTest, TextsOutsideAValueTableAreErrorsAndChangeNothing )
{
	// Compared exactly and with case: "Add" is not "add".
	const std::vector<std::pair<const char *, const char *>> cases = {
		{ "gl:blend:srcFactor", "SrcAlpha" },
		{ "gl:blend:dstFactor", "" },
		{ "gl:blend:equation", "Add" },
		{ "gl:alphaTest:mode", "ALWAYS" },
		{ "gl:pointsPrimitive:useGLPoints", "forglpoints" },
		{ "gl:textPrimitive:type", "invalid" },
		{ "gl:cullingSpace", "camera" },
	};
	for( const auto &c : cases )
	{
		// Read just before the refused call, so the later check compares with what the renderer
		// really held and not with an assumed default.
		Vorcel::ConstDataPtr before = renderer().getAttribute( c.first );
		CapturedMessages captured;
		renderer().setAttribute( c.first, stringData( c.second ) );
		// An unknown text is an Error and quotes the value, whereas data of the wrong type, tested
		// next, is a Warning and names the type needed.
		expectMessages( captured.messages(), {
			{ Error, "Renderer::setAttribute", std::string( "Unsupported value \"" ) + c.second + "\" for attribute \"" + c.first + "\"." },
		} );
		EXPECT_TRUE( sameData( renderer().getAttribute( c.first ), before ) ) << c.first;
	}
}

TEST_P( RendererAttributeTest, ValuesOfTheWrongTypeWarnAndChangeNothing )
{
	// The entries that map a text, the colour shortcuts and the name name the attribute first; the
	// typed components name the data type they need first.
	const std::set<std::string> special = {
		"color", "opacity", "name", "gl:blend:srcFactor", "gl:blend:dstFactor", "gl:blend:equation",
		"gl:pointsPrimitive:useGLPoints", "gl:textPrimitive:type", "gl:cullingSpace", "gl:alphaTest:mode", "gl:alphaTest:value",
	};
	for( const auto &c : attributeCases() )
	{
		// The default's type stands for the required one. For `color` the text becomes: Expected
		// "color" to be of type "Color3fData". For `gl:color` it becomes: Expected data of type
		// "Color4fData" for attribute "gl:color".
		const std::string typeName = c.defaultValue->typeName();
		const std::string text = special.count( c.name )
			? "Expected \"" + std::string( c.name ) + "\" to be of type \"" + typeName + "\"."
			: "Expected data of type \"" + typeName + "\" for attribute \"" + c.name + "\".";
		// No attribute takes int data, and none takes a null value.
		for( const Vorcel::DataPtr &wrong : { Vorcel::DataPtr( new Vorcel::IntData( 7 ) ), Vorcel::DataPtr() } )
		{
			// Int data and null must give the same text. As neither may change anything, the
			// default can be checked without a block.
			CapturedMessages captured;
			renderer().setAttribute( c.name, wrong );
			expectMessages( captured.messages(), { { Warning, "Renderer::setAttribute", text } } );
			EXPECT_TRUE( sameData( renderer().getAttribute( c.name ), c.defaultValue ) ) << c.name;
		}
	}
}

TEST_P( RendererAttributeTest, NearlyRightTypesAreRefusedToo )
{
	// Colours of the other width are not converted.
	CapturedMessages captured;
	renderer().setAttribute( "gl:color", color3( 1, 0, 0 ) );
	renderer().setAttribute( "color", color4( 1, 0, 0, 1 ) );
	// A double is not narrowed to float, even though 2 would fit exactly.
	renderer().setAttribute( "gl:primitive:wireframeWidth", new Vorcel::DoubleData( 2 ) );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::setAttribute", "Expected data of type \"Color4fData\" for attribute \"gl:color\"." },
		{ Warning, "Renderer::setAttribute", "Expected \"color\" to be of type \"Color3fData\"." },
		{ Warning, "Renderer::setAttribute", "Expected data of type \"FloatData\" for attribute \"gl:primitive:wireframeWidth\"." },
	} );
	// One read covers both refused colours, because an accepted `color` would have shown in the
	// first three channels here.
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:color" ), color4( 1, 1, 1, 1 ) ) );
}

TEST_P( RendererAttributeTest, ColorAndOpacityEachReplaceTheirPartOfTheColour )
{
	renderer().setAttribute( "gl:color", color4( 0.1f, 0.2f, 0.3f, 0.9f ) );
	// Only red, green and blue change; the alpha of 0.9 set just before has to survive.
	renderer().setAttribute( "color", color3( 0.5f, 0.6f, 0.7f ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:color" ), color4( 0.5f, 0.6f, 0.7f, 0.9f ) ) );

	// The alpha is the mean of the three given values.
	renderer().setAttribute( "opacity", color3( 0.2f, 0.4f, 0.6f ) );
	Vorcel::ConstDataPtr color = renderer().getAttribute( "gl:color" );
	const Vorcel::Color4fData *c = Vorcel::runTimeCast<const Vorcel::Color4fData>( color.get() );
	ASSERT_TRUE( c );
	// (0.2 + 0.4 + 0.6) / 3 = 0.4, compared with a tolerance because the mean is rounded. The
	// other channels are compared exactly, as `opacity` must leave them untouched.
	EXPECT_FLOAT_EQ( c->readable().a, 0.4f );
	EXPECT_EQ( Imath::Color3f( c->readable().r, c->readable().g, c->readable().b ), Imath::Color3f( 0.5f, 0.6f, 0.7f ) );
	Vorcel::ConstDataPtr opacity = renderer().getAttribute( "opacity" );
	const Vorcel::Color3fData *o = Vorcel::runTimeCast<const Vorcel::Color3fData>( opacity.get() );
	ASSERT_TRUE( o );
	// The single alpha comes back in all three channels, so the separate values 0.2, 0.4 and 0.6
	// cannot be recovered.
	EXPECT_NEAR( o->readable()[0], 0.4f, 1e-6f );
	EXPECT_NEAR( o->readable()[1], 0.4f, 1e-6f );
	EXPECT_NEAR( o->readable()[2], 0.4f, 1e-6f );
	EXPECT_TRUE( sameData( renderer().getAttribute( "color" ), color3( 0.5f, 0.6f, 0.7f ) ) );
}

TEST_P( RendererAttributeTest, EachHalfOfTheBlendFunctionAndTheAlphaTestKeepsTheOther )
{
	// Both factors live in one component, so setting one has to carry the other over. This is
	// checked both ways: first the source factor is still at its default, then the destination
	// factor keeps its "one".
	renderer().setAttribute( "gl:blend:dstFactor", stringData( "one" ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:blend:srcFactor" ), stringData( "srcAlpha" ) ) );
	renderer().setAttribute( "gl:blend:srcFactor", stringData( "dstColor" ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:blend:dstFactor" ), stringData( "one" ) ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:blend:srcFactor" ), stringData( "dstColor" ) ) );

	// The alpha test's function and value share a component in the same way; a mode set after the
	// value must not put it back to 0.
	renderer().setAttribute( "gl:alphaTest:value", floatData( 0.25f ) );
	renderer().setAttribute( "gl:alphaTest:mode", stringData( "less" ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:alphaTest:value" ), floatData( 0.25f ) ) );

	// A refused value leaves both halves as they were.
	CapturedMessages captured;
	renderer().setAttribute( "gl:alphaTest:value", new Vorcel::IntData( 3 ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:alphaTest:value" ), floatData( 0.25f ) ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:alphaTest:mode" ), stringData( "less" ) ) );
}

TEST_P( RendererAttributeTest, TheTwoInstancingNamesAddressOneComponent )
{
	// Each name is set once and read through the other. False goes first because the default is
	// true, so a write that missed the shared component would show.
	renderer().setAttribute( "automaticInstancing", boolData( false ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "gl:automaticInstancing" ), boolData( false ) ) );
	renderer().setAttribute( "gl:automaticInstancing", boolData( true ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "automaticInstancing" ), boolData( true ) ) );
}

TEST_P( RendererAttributeTest, UnlistedNamesWarnOnlyWithoutAColon )
{
	CapturedMessages captured;
	// Of these six calls only the two on the plain name leave a message. The prefixed names are
	// ignored in silence, and all three names read as null.
	renderer().setAttribute( "shinyness", floatData( 1 ) );
	EXPECT_FALSE( renderer().getAttribute( "shinyness" ) );
	renderer().setAttribute( "gl:shinyness", floatData( 1 ) );
	EXPECT_FALSE( renderer().getAttribute( "gl:shinyness" ) );
	renderer().setAttribute( "ri:shinyness", floatData( 1 ) );
	EXPECT_FALSE( renderer().getAttribute( "ri:shinyness" ) );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::setAttribute", "Unsupported attribute \"shinyness\"." },
		{ Warning, "Renderer::getAttribute", "Unsupported attribute \"shinyness\"." },
	} );
}

TEST_P( RendererAttributeTest, UserAttributesStoreACopyAndReadBackTheStoredObject )
{
	Vorcel::StringDataPtr value = new Vorcel::StringData( "first" );
	renderer().setAttribute( "user:label", value );
	// Changes the caller's object after the call; the stored value must still be "first", which a
	// renderer keeping the caller's pointer would not give.
	value->writable() = "changed";

	Vorcel::ConstDataPtr stored = renderer().getAttribute( "user:label" );
	EXPECT_TRUE( sameData( stored, stringData( "first" ) ) );
	EXPECT_NE( stored.get(), value.get() );
	// The second read gives the same pointer, so the copy is made when setting and not at each
	// read.
	EXPECT_EQ( renderer().getAttribute( "user:label" ).get(), stored.get() );

	// An inner block sees the outer value and may replace it for its length.
	renderer().attributeBegin();
	EXPECT_TRUE( sameData( renderer().getAttribute( "user:label" ), stringData( "first" ) ) );
	renderer().setAttribute( "user:label", stringData( "inner" ) );
	EXPECT_TRUE( sameData( renderer().getAttribute( "user:label" ), stringData( "inner" ) ) );
	renderer().attributeEnd();
	EXPECT_TRUE( sameData( renderer().getAttribute( "user:label" ), stringData( "first" ) ) );

	CapturedMessages captured;
	// Unlike a plain unlisted name, a `user:` name that was never set reads as null without a
	// warning.
	EXPECT_FALSE( renderer().getAttribute( "user:neverSet" ) );
	expectMessages( captured.messages(), {} );
}

TEST_P( RendererAttributeTest, ANullUserAttributeWarnsAndStoresNothing )
{
	renderer().setAttribute( "user:label", stringData( "kept" ) );
	// The null is given in an inner block so that the read shows two things: nothing was stored
	// there, and the outer "kept" is not hidden.
	renderer().attributeBegin();
	CapturedMessages captured;
	renderer().setAttribute( "user:label", nullptr );
	expectMessages( captured.messages(), { { Warning, "Renderer::setAttribute", "No value given for attribute \"user:label\"." } } );
	EXPECT_TRUE( sameData( renderer().getAttribute( "user:label" ), stringData( "kept" ) ) );
	renderer().attributeEnd();
}

// Runs each `TEST_P` of the fixture once per text, which `SetUp` passes on as `gl:mode`.
INSTANTIATE_TEST_SUITE_P( Modes, RendererAttributeTest, ::testing::Values( "immediate", "deferred" ) );

// Has no renderer of its own and takes no parameter: each test makes a deferred renderer and
// decides itself when the world opens and closes.
class RendererAttributeWorldTest : public GLTest
{
};

TEST_F( RendererAttributeWorldTest, StoredValuesOutsideTheTablesReadAsInvalid )
{
	// A deferred world reads components its blocks never set from the shared default state, which
	// a host may change; a value no text stands for must not pass for one.
	struct Case
	{
		const char *attribute;
		StateComponentPtr component;
	};
	// The wrong GL constants are real ones of another kind: `GL_ONE` is a blend factor, not an
	// equation or a comparison, and `GL_FUNC_ADD` is an equation, not a factor. In the two blend
	// function rows only the half being read is wrong.
	const std::vector<Case> cases = {
		{ "gl:blend:equation", new BlendEquationStateComponent( GL_ONE ) },
		{ "gl:blend:srcFactor", new BlendFuncStateComponent( BlendFactors( GL_FUNC_ADD, GL_ONE ) ) },
		{ "gl:blend:dstFactor", new BlendFuncStateComponent( BlendFactors( GL_ONE, GL_FUNC_ADD ) ) },
		{ "gl:alphaTest:mode", new AlphaFuncStateComponent( AlphaFunc( GL_ONE, 0.0f ) ) },
		// Enumerations take only values their names span (3 is the one unnamed value of the points
		// usage, 0 that of the text type); the culling space's two names leave none.
		{ "gl:pointsPrimitive:useGLPoints", new PointsPrimitive::UseGLPoints( GLPointsUsage( 3 ) ) },
		{ "gl:textPrimitive:type", new TextPrimitive::Type( TextPrimitive::RenderType( 0 ) ) },
	};

	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	renderer->worldBegin();
	StatePtr defaults = State::defaultState();
	for( const auto &c : cases )
	{
		// Kept here because the next line replaces it in the shared state, and it is needed again
		// for putting things back.
		StateComponentPtr original = defaults->get( c.component->typeId() );
		defaults->add( c.component );
		CapturedMessages captured;
		Vorcel::ConstDataPtr value = renderer->getAttribute( c.attribute );
		// Put back right after the read, before the checks: the default state is shared, so a
		// value left in it would reach later cases and tests.
		defaults->add( original );
		EXPECT_TRUE( sameData( value, stringData( "invalid" ) ) ) << c.attribute;
		expectMessages( captured.messages(), { { Warning, "Renderer::getAttribute", std::string( "Invalid state for \"" ) + c.attribute + "\"." } } );
	}
	renderer->worldEnd();
}

TEST_F( RendererAttributeWorldTest, AttributesBeforeAndAfterTheWorldWarnAndChangeNothing )
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	// The first pass runs before any world has opened, the second after one has opened and closed;
	// both have to refuse alike.
	for( int pass = 0; pass < 2; ++pass )
	{
		CapturedMessages captured;
		renderer->setAttribute( "gl:color", color4( 1, 0, 0, 1 ) );
		EXPECT_FALSE( renderer->getAttribute( "gl:color" ) );
		// User attributes are refused outside a world too, with the same text as listed ones,
		// hence three warnings for three calls.
		renderer->setAttribute( "user:x", floatData( 1 ) );
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::setAttribute", "Unsupported setAttribute outside world begin/end blocks." },
			{ Warning, "Renderer::getAttribute", "Unsupported getAttribute outside world begin/end blocks." },
			{ Warning, "Renderer::setAttribute", "Unsupported setAttribute outside world begin/end blocks." },
		} );
		renderer->worldBegin();
		renderer->worldEnd();
	}
	// Nothing set outside leaked into the next world.
	renderer->worldBegin();
	EXPECT_TRUE( sameData( renderer->getAttribute( "gl:color" ), color4( 1, 1, 1, 1 ) ) );
	EXPECT_FALSE( renderer->getAttribute( "user:x" ) );
	renderer->worldEnd();
}

TEST_F( RendererAttributeWorldTest, AttributeBlocksBeforeAndAfterTheWorldWarnAndOpenNothing )
{
	RendererPtr renderer = new Renderer;
	renderer->setOption( "gl:mode", new Vorcel::StringData( "deferred" ) );
	for( int pass = 0; pass < 2; ++pass )
	{
		CapturedMessages captured;
		// Outside a world the end is refused for being outside, not for lacking a begin, so each
		// call gives its own warning.
		renderer->attributeBegin();
		renderer->attributeEnd();
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::attributeBegin", "Unsupported attributeBegin outside world begin/end blocks." },
			{ Warning, "Renderer::attributeEnd", "Unsupported attributeEnd outside world begin/end blocks." },
		} );
		renderer->worldBegin();
		renderer->worldEnd();
	}
	// The block begun outside is not open in the next world.
	renderer->worldBegin();
	CapturedMessages captured;
	// Had an earlier `attributeBegin` opened a block, this call would have something to close. The
	// nesting warning shows there is none, and it names the deferred implementation because a
	// world is now open.
	renderer->attributeEnd();
	expectMessages( captured.messages(), { { Warning, "DeferredRendererImplementation::attributeEnd", "Bad nesting." } } );
	renderer->worldEnd();
}

} // namespace
