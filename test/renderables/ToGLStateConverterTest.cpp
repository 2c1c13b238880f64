/*
 * Checks how a compound object of named attributes becomes a VorcelGL `State`. `attributes` builds
 * the source, `convert` runs the converter, and `value` reads single components back, while a walk
 * over `State::creators` shows that no further components were made. Surface shaders are compared
 * by hash: `convertedShaderHash` takes the hash from a converted state and `shaderHash` builds the
 * expected one by hand. The shader test that names no sources depends on the search path being set
 * before the default shader loader is first used.
 */
#include "CapturedMessages.h"
#include "ThrownText.h"

#include "VorcelGL/CurvesPrimitive.h"
#include "VorcelGL/PointsPrimitive.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TextureLoader.h"
#include "VorcelGL/ToGLStateConverter.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/Shader.h"
#include "VorcelScene/ShaderNetwork.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cstdlib>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// The default shader loader reads its search path when first made, so the path is set while the
// test program loads; a path the host already set is kept.
const bool g_shaderPathsSet = setenv( "VORCELGL_SHADER_PATHS", VORCELGL_SOURCE_DIR "/test/renderables/shaders", 0 ) == 0;

StatePtr convert( Vorcel::ConstCompoundObjectPtr attributes )
{
	// An exception from the converter reaches the caller, on which the wrong-kind test relies.
	ToGLStateConverterPtr converter = new ToGLStateConverter( attributes );
	return Vorcel::runTimeCast<State>( converter->convert() );
}

// Collects name and value pairs into one compound object. A null value is kept as a member, which
// is how the tests give a known name without data. Of two pairs with the same name the later wins.
Vorcel::CompoundObjectPtr attributes( const std::vector<std::pair<std::string, Vorcel::ObjectPtr>> &members )
{
	Vorcel::CompoundObjectPtr result = new Vorcel::CompoundObject;
	for( const auto &m : members )
	{
		result->members()[m.first] = m.second;
	}
	return result;
}

// Reads a component's value by its static type. `get` returns a base pointer, and the unchecked
// cast relies on the component filed under a type id being of that type.
template<typename T>
const typename T::ValueType &value( const State *state )
{
	const StateComponent *c = state->get( T::staticTypeId() );
	EXPECT_TRUE( c ) << T::staticTypeName();
	return static_cast<const T *>( c )->value();
}

TEST( ToGLStateConverterTest, IsFoundInTheRegistryForCompoundObjects )
{
	Vorcel::CompoundObjectPtr empty = new Vorcel::CompoundObject;
	ToGLConverterPtr converter = ToGLConverter::create( empty, State::staticTypeId() );
	ASSERT_TRUE( converter );
	EXPECT_TRUE( converter->isInstanceOf( "VorcelGL::ToGLStateConverter" ) );
	EXPECT_TRUE( converter->isInstanceOf( ToGLConverter::staticTypeId() ) );
	EXPECT_TRUE( Vorcel::runTimeCast<State>( converter->convert() ) );
}

TEST( ToGLStateConverterTest, EveryNameInTheTableMakesItsComponentAndNoOther )
{
	const Imath::Color4f c( 0.25f, 0.5f, 0.75f, 1 );
	// The widths run from 2 to 6, a different one for each width component, so two names mapped to
	// each other's component would show.
	StatePtr state = convert( attributes( {
		{ "gl:primitive:wireframe", new Vorcel::BoolData( true ) },
		{ "gl:primitive:wireframeWidth", new Vorcel::FloatData( 2 ) },
		{ "gl:primitive:bound", new Vorcel::BoolData( true ) },
		{ "gl:primitive:solid", new Vorcel::BoolData( false ) },
		{ "gl:primitive:outline", new Vorcel::BoolData( true ) },
		{ "gl:primitive:outlineWidth", new Vorcel::FloatData( 3 ) },
		{ "gl:primitive:points", new Vorcel::BoolData( true ) },
		{ "gl:primitive:pointWidth", new Vorcel::FloatData( 4 ) },
		{ "gl:primitive:wireframeColor", new Vorcel::Color4fData( c ) },
		{ "gl:primitive:boundColor", new Vorcel::Color4fData( c ) },
		{ "gl:primitive:outlineColor", new Vorcel::Color4fData( c ) },
		{ "gl:primitive:pointColor", new Vorcel::Color4fData( c ) },
		{ "gl:pointsPrimitive:useGLPoints", new Vorcel::StringData( "forParticlesAndDisks" ) },
		{ "gl:pointsPrimitive:glPointWidth", new Vorcel::FloatData( 5 ) },
		{ "doubleSided", new Vorcel::BoolData( false ) },
		{ "gl:curvesPrimitive:useGLLines", new Vorcel::BoolData( true ) },
		{ "gl:curvesPrimitive:glLineWidth", new Vorcel::FloatData( 6 ) },
		{ "gl:curvesPrimitive:ignoreBasis", new Vorcel::BoolData( true ) },
		{ "gl:smoothing:points", new Vorcel::BoolData( true ) },
		{ "gl:smoothing:lines", new Vorcel::BoolData( true ) },
		{ "gl:smoothing:polygons", new Vorcel::BoolData( true ) },
		{ "gl:surface", new VorcelScene::Shader( "s", "surface", { { "gl:fragmentSource", new Vorcel::StringData( "void main(){}" ) } } ) },
		{ "gl:depthTest", new Vorcel::BoolData( false ) },
		// Names outside the table.
		{ "gl:primitive:selectable", new Vorcel::BoolData( false ) },
		{ "gl:primitive:sortForTransparency", new Vorcel::BoolData( false ) },
		{ "name", new Vorcel::StringData( "n" ) },
		{ "user:thing", new Vorcel::IntData( 1 ) },
	} ) );

	EXPECT_EQ( value<Primitive::DrawWireframe>( state.get() ), true );
	EXPECT_EQ( value<Primitive::WireframeWidth>( state.get() ), 2 );
	EXPECT_EQ( value<Primitive::DrawBound>( state.get() ), true );
	EXPECT_EQ( value<Primitive::DrawSolid>( state.get() ), false );
	EXPECT_EQ( value<Primitive::DrawOutline>( state.get() ), true );
	EXPECT_EQ( value<Primitive::OutlineWidth>( state.get() ), 3 );
	EXPECT_EQ( value<Primitive::DrawPoints>( state.get() ), true );
	EXPECT_EQ( value<Primitive::PointWidth>( state.get() ), 4 );
	EXPECT_EQ( value<WireframeColorStateComponent>( state.get() ), c );
	EXPECT_EQ( value<BoundColorStateComponent>( state.get() ), c );
	EXPECT_EQ( value<OutlineColorStateComponent>( state.get() ), c );
	EXPECT_EQ( value<PointColorStateComponent>( state.get() ), c );
	EXPECT_EQ( value<PointsPrimitive::UseGLPoints>( state.get() ), ForParticlesAndDisks );
	EXPECT_EQ( value<PointsPrimitive::GLPointWidth>( state.get() ), 5 );
	EXPECT_EQ( value<DoubleSidedStateComponent>( state.get() ), false );
	EXPECT_EQ( value<CurvesPrimitive::UseGLLines>( state.get() ), true );
	EXPECT_EQ( value<CurvesPrimitive::GLLineWidth>( state.get() ), 6 );
	EXPECT_EQ( value<CurvesPrimitive::IgnoreBasis>( state.get() ), true );
	EXPECT_EQ( value<PointSmoothingStateComponent>( state.get() ), true );
	EXPECT_EQ( value<LineSmoothingStateComponent>( state.get() ), true );
	EXPECT_EQ( value<PolygonSmoothingStateComponent>( state.get() ), true );
	// Only presence is checked here; the sources and parameters are compared by hash in the
	// surface shader test.
	EXPECT_TRUE( state->get( ShaderStateComponent::staticTypeId() ) );
	EXPECT_EQ( value<DepthTestStateComponent>( state.get() ), false );

	// Exactly the 23 components of the table: none for the names outside it.
	size_t count = 0;
	// The map is keyed by component type id, so this asks the state about each type listed there,
	// and each component found adds 1.
	for( const auto &creator : State::creators() )
	{
		count += state->get( creator.first ) != nullptr;
	}
	EXPECT_EQ( count, 23u );
	// Both exist as component types and the source named both, yet the converter leaves them
	// unset.
	EXPECT_FALSE( state->get( Primitive::Selectable::staticTypeId() ) );
	EXPECT_FALSE( state->get( Primitive::TransparencySort::staticTypeId() ) );
	EXPECT_FALSE( state->isComplete() );
}

TEST( ToGLStateConverterTest, SetsWithoutKnownNamesGiveEmptyStates )
{
	// An empty set and a set with only unlisted names must both give a state rather than null,
	// with no component in it.
	for( Vorcel::CompoundObjectPtr a : { attributes( {} ), attributes( { { "gl:primitive:selectable", new Vorcel::BoolData( true ) }, { "name", new Vorcel::StringData( "n" ) } } ) } )
	{
		StatePtr state = convert( a.get() );
		ASSERT_TRUE( state );
		for( const auto &creator : State::creators() )
		{
			EXPECT_FALSE( state->get( creator.first ) ) << creator.first;
		}
	}
}

TEST( ToGLStateConverterTest, ValuesOfTheWrongKindThrowNamingWhatWasExpected )
{
	struct Case
	{
		const char *name;
		Vorcel::ObjectPtr value;
		const char *expected;
	};
	// A null value under a known name is an error with the same text as a wrong type, not a
	// skipped entry. An empty `ShaderNetwork` is refused like plain data; the surface shader test
	// shows one with an output being accepted.
	const Case cases[] = {
		{ "gl:primitive:wireframe", new Vorcel::FloatData( 1 ), "Expected data of type \"BoolData\"" },
		{ "gl:primitive:wireframeWidth", new Vorcel::BoolData( true ), "Expected data of type \"FloatData\"" },
		{ "gl:primitive:pointColor", new Vorcel::Color3fData( Imath::Color3f( 1 ) ), "Expected data of type \"Color4fData\"" },
		{ "gl:depthTest", nullptr, "Expected data of type \"BoolData\"" },
		{ "gl:pointsPrimitive:useGLPoints", new Vorcel::IntData( 1 ), "Expected data of type StringData" },
		{ "gl:pointsPrimitive:useGLPoints", new Vorcel::StringData( "ForAll" ), "Unsupported value \"ForAll\"." },
		{ "gl:surface", new Vorcel::StringData( "s" ), "Expected a Shader" },
		{ "gl:surface", nullptr, "Expected a Shader" },
		{ "gl:surface", new VorcelScene::ShaderNetwork, "Expected a Shader" },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		// A valid `doubleSided` sits beside each bad value, to show that a good member does not
		// keep the bad one from throwing.
		Vorcel::CompoundObjectPtr a = attributes( { { "doubleSided", new Vorcel::BoolData( false ) }, { c.name, c.value } } );
		EXPECT_EQ( thrownText( [&] { convert( a.get() ); } ), c.expected );
	}

	// A missing source is refused by the source parameter before any conversion.
	EXPECT_EQ(
		thrownText( [] { ToGLStateConverterPtr converter = new ToGLStateConverter( nullptr ); converter->convert(); } ),
		"Invalid value for parameter \"src\". Value is null."
	);
}

TEST( ToGLStateConverterTest, TheUseOfGLPointsIsReadFromItsThreeNames )
{
	// `make_pair` turns the literals into `const char *`, so the three pairs share one type
	// despite their different lengths, as the braced list needs.
	for( const auto &c : { std::make_pair( "forGLPoints", ForGLPoints ), std::make_pair( "forParticlesAndDisks", ForParticlesAndDisks ), std::make_pair( "forAll", ForAll ) } )
	{
		StatePtr state = convert( attributes( { { "gl:pointsPrimitive:useGLPoints", new Vorcel::StringData( c.first ) } } ) );
		EXPECT_EQ( value<PointsPrimitive::UseGLPoints>( state.get() ), c.second ) << c.first;
	}
}

TEST( ToGLStateConverterTest, TwoKnownNamesGiveExactlyTheirTwoComponentsWithoutOverride )
{
	StatePtr state = convert( attributes( { { "gl:depthTest", new Vorcel::BoolData( false ) }, { "doubleSided", new Vorcel::BoolData( false ) } } ) );
	size_t count = 0;
	for( const auto &creator : State::creators() )
	{
		count += state->get( creator.first ) != nullptr;
	}
	EXPECT_EQ( count, 2u );
	EXPECT_EQ( value<DoubleSidedStateComponent>( state.get() ), false );
	EXPECT_EQ( value<DepthTestStateComponent>( state.get() ), false );

	// Without override, a current state that overrides the type keeps its own component.
	State current( true );
	// True here against false in the converted state, so the value read at the end tells which of
	// the two won.
	current.add( new DepthTestStateComponent( true ), true );
	// The binding is named so that it lasts past the check below; an unnamed temporary would end
	// at its semicolon, before the value is read.
	State::ScopedBinding binding( *state, current, false );
	EXPECT_EQ( value<DepthTestStateComponent>( &current ), true );
}

// The hash of a component of these sources and parameters, to compare with what a conversion made.
Vorcel::MurmurHash shaderHash( const std::string &vertex, const std::string &geometry, const std::string &fragment, Vorcel::CompoundObjectPtr parameters )
{
	// The sources run vertex, geometry, fragment. All three are plain strings, so the compiler
	// would not notice a swap.
	ShaderStateComponentPtr c = new ShaderStateComponent(
		ShaderLoader::defaultShaderLoader(), TextureLoader::defaultTextureLoader(), vertex, geometry, fragment, parameters
	);
	return c->hash();
}

Vorcel::MurmurHash convertedShaderHash( Vorcel::ObjectPtr surface )
{
	StatePtr state = convert( attributes( { { "gl:surface", surface } } ) );
	const ShaderStateComponent *c = static_cast<const ShaderStateComponent *>( state->get( ShaderStateComponent::staticTypeId() ) );
	// A missing component is reported here and yields a default hash, so the test goes on without
	// reading through null.
	EXPECT_TRUE( c );
	return c ? c->hash() : Vorcel::MurmurHash();
}

TEST( ToGLStateConverterTest, ASurfaceShaderGivesItsSourcesAndTheRestOfItsParameters )
{
	// What should remain once the source entries are taken out: `Kd` stays, `gl:fragmentSource`
	// does not.
	Vorcel::CompoundObjectPtr rest = new Vorcel::CompoundObject;
	rest->members()["Kd"] = new Vorcel::FloatData( 0.5f );

	// A fragment source only: no loader is asked, and the source names are not passed on.
	VorcelScene::ShaderPtr shader = new VorcelScene::Shader( "stateConverterSurface", "surface", {
		{ "gl:fragmentSource", new Vorcel::StringData( "void main(){}" ) },
		{ "Kd", new Vorcel::FloatData( 0.5f ) },
	} );
	CapturedMessages captured;
	EXPECT_EQ( convertedShaderHash( shader ), shaderHash( "", "", "void main(){}", rest ) );

	// The same shader as a network's output.
	VorcelScene::ShaderNetworkPtr network = new VorcelScene::ShaderNetwork;
	// The shader is added under a handle, and that handle is then named as the output, which is
	// the shader the conversion has to pick.
	network->setShader( "out", shader );
	network->setOutput( "out" );
	EXPECT_EQ( convertedShaderHash( network ), shaderHash( "", "", "void main(){}", rest ) );

	// No source parameters: the default shader loader supplies them under the shader's name.
	VorcelScene::ShaderPtr named = new VorcelScene::Shader( "stateConverterSurface", "surface", { { "Kd", new Vorcel::FloatData( 0.5f ) } } );
	// The loader fills these three strings, which then serve as the expected sources for a shader
	// that carries none itself.
	std::string vertex, geometry, fragment;
	ShaderLoader::defaultShaderLoader()->loadSource( "stateConverterSurface", vertex, geometry, fragment );
	// Both sides of the comparison below use the default loader, so they could agree on having
	// found nothing; this demands a fragment source first. It can fail when a search path set by
	// the host was kept and lacks the test shaders.
	ASSERT_NE( fragment, "" ) << "VORCELGL_SHADER_PATHS must reach test/renderables/shaders";
	EXPECT_EQ( convertedShaderHash( named ), shaderHash( vertex, geometry, fragment, rest ) );
	// The capture has been open since before the first conversion, so this covers all three.
	EXPECT_TRUE( captured.messages().empty() );
}

} // namespace
