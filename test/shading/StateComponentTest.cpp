/*
 * Checks the typed state components: what a default one holds, how the runtime type system knows
 * it, and what binding it does to GL. A table of expected names, ids and defaults drives the first
 * two tests, which reach each component by construction, through the registered creators and
 * through a complete state. The tests on the StateGLTest fixture read GL before and after bind(),
 * so a component that should act must show a change and one that should not must leave the
 * snapshot equal.
 */
#include "StateTestSupport.h"

#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "gtest/gtest.h"

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// These two overloads are not templates, so they win over the general one below for an exact
// match, and the structs are compared member by member without needing an operator==.
bool equal( const BlendFactors &a, const BlendFactors &b )
{
	return a.src == b.src && a.dst == b.dst;
}

bool equal( const AlphaFunc &a, const AlphaFunc &b )
{
	return a.mode == b.mode && a.value == b.value;
}

// Takes the remaining value types. The comparison is exact, so a literal in the table such as
// 0.36f has to be the very float that the component's default holds.
template<class T>
bool equal( const T &a, const T &b )
{
	return a == b;
}

// One typed component as the rest of the library knows it: its registered name, its id and the
// value a default component holds.
struct ComponentCase
{
	const char *name;
	int typeId;
	std::function<StateComponentPtr()> makeDefault;
	// Takes null too and answers false for it, so a state that lacks the component gives a failed
	// check rather than a crash.
	std::function<bool( const StateComponent * )> holdsDefault;
};

// Hides the component type T behind two lambdas, so that components of different value types fit
// in one table. The expected value is captured by copy, because the arguments in the table are
// mostly temporaries that are gone once the row is built. The static_cast checks nothing: the
// pointer passed in must really be a T, which holds as long as the id in the row belongs to T.
template<class T>
ComponentCase row( const char *name, int typeId, const typename T::ValueType &expected )
{
	return {
		name, typeId,
		[] { return StateComponentPtr( new T() ); },
		[expected]( const StateComponent *c ) { return c && equal( static_cast<const T *>( c )->value(), expected ); }
	};
}

// Inside out: the minimum lies above the maximum on each axis, which is how Imath represents an
// empty box. Extending it by a first point gives a box of just that point.
const Imath::Box3f g_emptyBox( Imath::V3f( FLT_MAX ), Imath::V3f( -FLT_MAX ) );

// The ids are written as numbers and not taken from staticTypeId(), so renumbering a component in
// the library fails these tests. A new component needs its own row to be covered, since nothing
// here compares the table with the registered creators.
const std::vector<ComponentCase> &componentCases()
{
	static const std::vector<ComponentCase> cases = {
		row<Color>( "Color", 105024, Imath::Color4f( 1, 1, 1, 1 ) ),
		row<BlendFuncStateComponent>( "BlendFuncStateComponent", 105030, BlendFactors( GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA ) ),
		row<BlendColorStateComponent>( "BlendColorStateComponent", 105031, Imath::Color4f( 1, 1, 1, 1 ) ),
		row<BlendEquationStateComponent>( "BlendEquationStateComponent", 105032, GL_FUNC_ADD ),
		row<TransparentShadingStateComponent>( "TransparentShadingStateComponent", 105033, false ),
		row<BoundColorStateComponent>( "BoundColorStateComponent", 105035, Imath::Color4f( 0.36f, 0.8f, 0.85f, 1 ) ),
		row<WireframeColorStateComponent>( "WireframeColorStateComponent", 105036, Imath::Color4f( 0.25f, 0.6f, 0.85f, 1 ) ),
		row<OutlineColorStateComponent>( "OutlineColorStateComponent", 105037, Imath::Color4f( 0.85f, 0.75f, 0.45f, 1 ) ),
		row<PointColorStateComponent>( "PointColorStateComponent", 105038, Imath::Color4f( 0.85f, 0.45f, 0, 1 ) ),
		row<DoubleSidedStateComponent>( "DoubleSidedStateComponent", 105047, true ),
		row<RightHandedOrientationStateComponent>( "RightHandedOrientationStateComponent", 105048, true ),
		row<PointSmoothingStateComponent>( "PointSmoothingStateComponent", 105056, false ),
		row<LineSmoothingStateComponent>( "LineSmoothingStateComponent", 105057, false ),
		row<PolygonSmoothingStateComponent>( "PolygonSmoothingStateComponent", 105058, false ),
		row<CullingSpaceStateComponent>( "CullingSpaceStateComponent", 105067, ObjectSpace ),
		row<CullingBoxStateComponent>( "CullingBoxStateComponent", 105068, g_emptyBox ),
		row<ProceduralThreadingStateComponent>( "ProceduralThreadingStateComponent", 105070, true ),
		row<DepthTestStateComponent>( "DepthTestStateComponent", 105071, true ),
		row<CameraVisibilityStateComponent>( "CameraVisibilityStateComponent", 105072, true ),
		row<DepthMaskStateComponent>( "DepthMaskStateComponent", 105073, true ),
		row<AlphaTestStateComponent>( "AlphaTestStateComponent", 105074, false ),
		row<AlphaFuncStateComponent>( "AlphaFuncStateComponent", 105075, AlphaFunc( GL_ALWAYS, 0.0f ) ),
		row<AutomaticInstancingStateComponent>( "AutomaticInstancingStateComponent", 105076, true ),
	};
	return cases;
}

} // namespace

// A default is reached in three ways that must agree: constructing the class, calling its
// registered creator, and looking it up in a state built with the defaults.
TEST( StateComponentTest, EveryDefaultComponentHoldsItsDefaultAndSoDoesACompleteState )
{
	const StatePtr complete = new State( true );
	for( const ComponentCase &c : componentCases() )
	{
		SCOPED_TRACE( c.name );
		const Vorcel::TypeId id = Vorcel::TypeId( c.typeId );
		EXPECT_TRUE( c.holdsDefault( c.makeDefault().get() ) );
		// Ends the test at the first type without a creator, since at() on the next line would
		// throw for a missing key.
		ASSERT_EQ( State::creators().count( id ), 1u );
		EXPECT_TRUE( c.holdsDefault( State::creators().at( id )().get() ) );
		EXPECT_TRUE( c.holdsDefault( complete->get( id ) ) );
	}
}

// Asks the same questions of the instance and of the registry: the instance answers from its
// class, while the static functions of RunTimeTyped answer from what was registered at load.
TEST( StateComponentTest, EveryComponentIsKnownByItsRegisteredNameAndIsAStateComponent )
{
	for( const ComponentCase &c : componentCases() )
	{
		SCOPED_TRACE( c.name );
		const Vorcel::TypeId id = Vorcel::TypeId( c.typeId );
		const StateComponentPtr component = c.makeDefault();
		EXPECT_EQ( component->typeId(), id );
		EXPECT_STREQ( component->typeName(), c.name );

		EXPECT_TRUE( component->isInstanceOf( id ) );
		EXPECT_TRUE( component->isInstanceOf( c.name ) );
		EXPECT_TRUE( component->isInstanceOf( Vorcel::TypeId( 105001 ) ) );
		EXPECT_TRUE( component->isInstanceOf( "VorcelGL::StateComponent" ) );
		EXPECT_TRUE( component->isInstanceOf( Vorcel::TypeId( 105007 ) ) );
		EXPECT_TRUE( component->isInstanceOf( "VorcelGL::Bindable" ) );
		EXPECT_TRUE( component->isInstanceOf( Vorcel::RunTimeTypedTypeId ) );
		EXPECT_FALSE( component->isInstanceOf( "VorcelGL::State" ) );
		EXPECT_FALSE( component->isInstanceOf( Vorcel::TypeId( 105000 ) ) );
		// True for the Color row alone: there both sides are true, and for the other 22 rows both
		// must be false.
		EXPECT_EQ( component->isInstanceOf( "Color" ), c.typeId == 105024 );
		EXPECT_EQ( component->isInstanceOf( Vorcel::TypeId( 105024 ) ), c.typeId == 105024 );
		EXPECT_FALSE( component->isInstanceOf( static_cast<const char *>( nullptr ) ) );

		// Entered at load with the abstract base as its base type.
		EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( id ), c.name );
		EXPECT_EQ( Vorcel::RunTimeTyped::typeIdFromTypeName( c.name ), id );
		EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( id ), Vorcel::TypeId( 105001 ) );
	}
}

// The registry has no entry for 105001, so it cannot tell that CullingBoxStateComponent descends
// from Bindable, although the class does. The static functions of the component class itself do
// not depend on that entry and answer for the whole chain.
TEST( StateComponentTest, TheAbstractBaseIsNotRegisteredSoTheStaticQueriesAnswerForIt )
{
	EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( 105001 ) ), "" );
	EXPECT_FALSE( Vorcel::RunTimeTyped::inheritsFrom( Vorcel::TypeId( 105068 ), Vorcel::TypeId( 105007 ) ) );

	EXPECT_EQ( CullingBoxStateComponent::staticTypeId(), Vorcel::TypeId( 105068 ) );
	EXPECT_STREQ( CullingBoxStateComponent::staticTypeName(), "CullingBoxStateComponent" );
	EXPECT_EQ( CullingBoxStateComponent::baseTypeId(), Vorcel::TypeId( 105001 ) );
	EXPECT_STREQ( CullingBoxStateComponent::baseTypeName(), "VorcelGL::StateComponent" );

	struct Case
	{
		Vorcel::TypeId id;
		const char *name;
		bool inherits;
	};
	// A class does not count as inheriting from itself, so its own id and name expect false, as do
	// those of Color and State.
	const Case cases[] = {
		{ Vorcel::TypeId( 105001 ), "VorcelGL::StateComponent", true },
		{ Vorcel::TypeId( 105007 ), "VorcelGL::Bindable", true },
		{ Vorcel::RunTimeTypedTypeId, "RunTimeTyped", true },
		{ Vorcel::TypeId( 105000 ), "VorcelGL::State", false },
		{ Vorcel::TypeId( 105068 ), "CullingBoxStateComponent", false },
		{ Vorcel::TypeId( 105024 ), "Color", false },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( CullingBoxStateComponent::inheritsFrom( c.id ), c.inherits );
		EXPECT_EQ( CullingBoxStateComponent::inheritsFrom( c.name ), c.inherits );
	}
	EXPECT_FALSE( CullingBoxStateComponent::inheritsFrom( static_cast<const char *>( nullptr ) ) );
}

TEST( StateComponentTest, AValueGivenAtConstructionIsHeld )
{
	const Imath::Box3f box( Imath::V3f( -1, -2, -3 ), Imath::V3f( 1, 2, 3 ) );
	const CullingBoxStateComponentPtr c = new CullingBoxStateComponent( box );
	EXPECT_EQ( c->value(), box );
	EXPECT_EQ( BlendFuncStateComponent( BlendFactors( GL_ONE, GL_ZERO ) ).value().dst, GLenum( GL_ZERO ) );
	EXPECT_EQ( CullingSpaceStateComponent( WorldSpace ).value(), WorldSpace );
}

//////////////////////////////////////////////////////////////////////////
// Binding
//////////////////////////////////////////////////////////////////////////

namespace
{

struct Expectation
{
	GLQuery query;
	std::vector<float> values;
};

struct BindCase
{
	const char *name;
	StateComponentPtr component;
	std::vector<Expectation> expected;
};

GLQuery capability( const char *name, GLenum pname )
{
	return { name, pname, true, 1 };
}

// The count is the number of floats GL gives back for pname, such as 4 for a colour, and has to
// match the length of the expected list.
GLQuery values( const char *name, GLenum pname, int count = 1 )
{
	return { name, pname, false, count };
}

} // namespace

// Two components need care when reading the rows: DoubleSided false turns GL_CULL_FACE on and true
// turns it off, and RightHanded false makes clockwise polygons front-facing. The order of the rows
// matters, because GL state carries over from one to the next: "AlphaTest off" starts from the 1
// that "AlphaTest on" left behind.
TEST_F( StateGLTest, EachComponentWithAGLEffectSetsItsGLState )
{
	// Rows of one component come in pairs that flip the value, and every row's values differ from
	// what GL held before it, so each row shows a change.
	const BindCase cases[] = {
		{ "Color", new Color( Imath::Color4f( 0.25f, 0.5f, 0.75f, 0.125f ) ),
			{ { values( "current colour", GL_CURRENT_COLOR, 4 ), { 0.25f, 0.5f, 0.75f, 0.125f } } } },
		{ "BlendColor", new BlendColorStateComponent( Imath::Color4f( 0.5f, 0.25f, 0.125f, 0.75f ) ),
			{ { values( "blend colour", GL_BLEND_COLOR, 4 ), { 0.5f, 0.25f, 0.125f, 0.75f } } } },
		{ "BlendFunc", new BlendFuncStateComponent( BlendFactors( GL_DST_COLOR, GL_SRC_COLOR ) ), {
			{ values( "blend source", GL_BLEND_SRC_RGB ), { float( GL_DST_COLOR ) } },
			{ values( "blend source alpha", GL_BLEND_SRC_ALPHA ), { float( GL_DST_COLOR ) } },
			{ values( "blend destination", GL_BLEND_DST_RGB ), { float( GL_SRC_COLOR ) } },
			{ values( "blend destination alpha", GL_BLEND_DST_ALPHA ), { float( GL_SRC_COLOR ) } } } },
		{ "BlendEquation", new BlendEquationStateComponent( GL_FUNC_REVERSE_SUBTRACT ),
			{ { values( "blend equation", GL_BLEND_EQUATION_RGB ), { float( GL_FUNC_REVERSE_SUBTRACT ) } } } },
		{ "AlphaTest on", new AlphaTestStateComponent( true ), { { capability( "alpha test", GL_ALPHA_TEST ), { 1 } } } },
		{ "AlphaTest off", new AlphaTestStateComponent( false ), { { capability( "alpha test", GL_ALPHA_TEST ), { 0 } } } },
		{ "AlphaFunc", new AlphaFuncStateComponent( AlphaFunc( GL_GREATER, 0.25f ) ), {
			{ values( "alpha function", GL_ALPHA_TEST_FUNC ), { float( GL_GREATER ) } },
			{ values( "alpha reference", GL_ALPHA_TEST_REF ), { 0.25f } } } },
		{ "DoubleSided false", new DoubleSidedStateComponent( false ), { { capability( "cull face", GL_CULL_FACE ), { 1 } } } },
		{ "DoubleSided true", new DoubleSidedStateComponent( true ), { { capability( "cull face", GL_CULL_FACE ), { 0 } } } },
		{ "RightHanded false", new RightHandedOrientationStateComponent( false ),
			{ { values( "front face", GL_FRONT_FACE ), { float( GL_CW ) } } } },
		{ "RightHanded true", new RightHandedOrientationStateComponent( true ),
			{ { values( "front face", GL_FRONT_FACE ), { float( GL_CCW ) } } } },
		{ "PointSmoothing on", new PointSmoothingStateComponent( true ), { { capability( "point smooth", GL_POINT_SMOOTH ), { 1 } } } },
		{ "PointSmoothing off", new PointSmoothingStateComponent( false ), { { capability( "point smooth", GL_POINT_SMOOTH ), { 0 } } } },
		{ "LineSmoothing on", new LineSmoothingStateComponent( true ), { { capability( "line smooth", GL_LINE_SMOOTH ), { 1 } } } },
		{ "LineSmoothing off", new LineSmoothingStateComponent( false ), { { capability( "line smooth", GL_LINE_SMOOTH ), { 0 } } } },
		{ "PolygonSmoothing on", new PolygonSmoothingStateComponent( true ), { { capability( "polygon smooth", GL_POLYGON_SMOOTH ), { 1 } } } },
		{ "PolygonSmoothing off", new PolygonSmoothingStateComponent( false ), { { capability( "polygon smooth", GL_POLYGON_SMOOTH ), { 0 } } } },
		{ "DepthTest on", new DepthTestStateComponent( true ), { { capability( "depth test", GL_DEPTH_TEST ), { 1 } } } },
		{ "DepthTest off", new DepthTestStateComponent( false ), { { capability( "depth test", GL_DEPTH_TEST ), { 0 } } } },
		{ "DepthMask false", new DepthMaskStateComponent( false ), { { values( "depth write mask", GL_DEPTH_WRITEMASK ), { 0 } } } },
		{ "DepthMask true", new DepthMaskStateComponent( true ), { { values( "depth write mask", GL_DEPTH_WRITEMASK ), { 1 } } } },
	};

	for( const BindCase &c : cases )
	{
		SCOPED_TRACE( c.name );
		// Read first, so that a bind() that did nothing cannot pass because GL happened to hold
		// the value.
		for( const Expectation &e : c.expected )
		{
			EXPECT_NE( readGL( e.query ), e.values ) << e.query.name << " already held the value";
		}
		c.component->bind();
		for( const Expectation &e : c.expected )
		{
			EXPECT_EQ( readGL( e.query ), e.values ) << e.query.name;
		}
	}
}

// The values differ from the defaults in the table above, so none of these components is tried
// merely with what it would hold anyway.
TEST_F( StateGLTest, ComponentsWithoutAGLEffectBindNothing )
{
	const StateComponentPtr components[] = {
		new TransparentShadingStateComponent( true ),
		new BoundColorStateComponent( Imath::Color4f( 0.1f, 0.2f, 0.3f, 0.4f ) ),
		new WireframeColorStateComponent( Imath::Color4f( 0.1f, 0.2f, 0.3f, 0.4f ) ),
		new OutlineColorStateComponent( Imath::Color4f( 0.1f, 0.2f, 0.3f, 0.4f ) ),
		new PointColorStateComponent( Imath::Color4f( 0.1f, 0.2f, 0.3f, 0.4f ) ),
		new CullingSpaceStateComponent( WorldSpace ),
		new CullingBoxStateComponent( Imath::Box3f( Imath::V3f( 0 ), Imath::V3f( 1 ) ) ),
		new ProceduralThreadingStateComponent( false ),
		new CameraVisibilityStateComponent( false ),
		new AutomaticInstancingStateComponent( false ),
	};

	// Taken once and not renewed, so a lasting change made by one component also shows at those
	// after it; the first trace that fails names the culprit.
	const GLValues before = componentGLState();
	for( const StateComponentPtr &c : components )
	{
		SCOPED_TRACE( c->typeName() );
		c->bind();
		EXPECT_EQ( componentGLState(), before );
	}
}
