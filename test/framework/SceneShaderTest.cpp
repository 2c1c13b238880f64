/*
 * Checks shaders and the networks that hold them by handle. A shader is a name, a type and one
 * parameter map, which can be edited through the map or through the data object around it. A
 * network adds an output handle, which is looked up in its shaders when the output shader is asked
 * for. The tests pin down what is shared and what is copied, and that equality and hashes follow
 * content rather than addresses.
 */
#include "VorcelScene/ShaderNetwork.h"

#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

using namespace Vorcel;
using namespace VorcelScene;

namespace
{

// Makes new data objects on each call, so two shaders from here share nothing and can be equal by
// content alone.
ShaderPtr surface( float kd )
{
	return new Shader( "plastic", "surface", { { "Kd", new FloatData( kd ) }, { "gl:fragmentSource", new StringData( "void main() {}" ) } } );
}

TEST( SceneShaderTest, ParametersAreOneMapSeenAsDataOrAsMembers )
{
	ShaderPtr shader = surface( 0.5f );
	EXPECT_EQ( shader->getName(), "plastic" );
	EXPECT_EQ( shader->getType(), "surface" );
	// Comparing addresses proves that both accessors give the same map; equal contents would also
	// pass if one of them gave a copy.
	EXPECT_EQ( &shader->parametersData()->readable(), &shader->parameters() );
	EXPECT_EQ( shader->parametersData()->member<FloatData>( "Kd" )->readable(), 0.5f );

	shader->parameters()["Ks"] = new FloatData( 1.0f );
	EXPECT_TRUE( shader->parametersData()->member<FloatData>( "Ks" ) );

	ShaderPtr defaults = new Shader;
	EXPECT_EQ( defaults->getName(), "defaultsurface" );
	EXPECT_EQ( defaults->getType(), "surface" );
	EXPECT_TRUE( defaults->parameters().empty() );
}

TEST( SceneShaderTest, CopiesAreDeepAndHashesFollowContent )
{
	ShaderPtr shader = surface( 0.5f );
	// copy() returns a pointer to a base class; the static cast is valid because a copy has the
	// type of its source.
	ShaderPtr copy = boost::static_pointer_cast<Shader>( shader->copy() );
	EXPECT_TRUE( *copy == *shader );
	EXPECT_EQ( copy->hash(), shader->hash() );

	// Edits the value inside the copy's data object, not the map entry. With a shallow copy both
	// shaders would point to this one object and the original would read 0.25 too.
	copy->parametersData()->member<FloatData>( "Kd" )->writable() = 0.25f;
	EXPECT_EQ( shader->parametersData()->member<FloatData>( "Kd" )->readable(), 0.5f );
	EXPECT_FALSE( *copy == *shader );
	EXPECT_NE( copy->hash(), shader->hash() );

	// Name and type count as much as the parameters.
	const MurmurHash h = shader->hash();
	EXPECT_NE( ShaderPtr( new Shader( "matte", "surface", shader->parameters() ) )->hash(), h );
	EXPECT_NE( ShaderPtr( new Shader( "plastic", "displacement", shader->parameters() ) )->hash(), h );
	// The counterpart of the two checks above: rebuilt with the same name, type and parameters,
	// the shader gets the same hash again.
	EXPECT_EQ( ShaderPtr( new Shader( "plastic", "surface", shader->parameters() ) )->hash(), h );
}

TEST( SceneShaderTest, NetworkOutputShaderIsNullUntilTheOutputNamesAShader )
{
	ShaderNetworkPtr network = new ShaderNetwork;
	EXPECT_EQ( network->outputShader(), nullptr );

	ShaderPtr shader = surface( 0.5f );
	network->setShader( "surface1", shader );
	// A network with a single shader does not take it as its output; the handle has to be set.
	EXPECT_EQ( network->outputShader(), nullptr );

	// An output may name a handle that has no shader yet, so output and shaders can be set in
	// either order.
	network->setOutput( "surface2" );
	EXPECT_EQ( network->outputShader(), nullptr );

	network->setOutput( "surface1" );
	EXPECT_EQ( network->outputShader(), shader.get() );
	EXPECT_EQ( network->getShader( "surface1" ), shader.get() );

	network->removeShader( "surface1" );
	EXPECT_EQ( network->outputShader(), nullptr );
	// Removing a shader leaves the output handle as it was; setting a shader under that handle
	// again would bring the output back.
	EXPECT_EQ( network->getOutput(), InternedString( "surface1" ) );

	EXPECT_THROW( network->setShader( "surface1", nullptr ), InvalidArgumentException );
	// The constructor refuses null shaders just as setShader does, so a network never gets one by
	// either way.
	EXPECT_THROW( ShaderNetwork( { { "s", nullptr } }, "s" ), InvalidArgumentException );
}

TEST( SceneShaderTest, NetworkCopiesAreDeepAndHashesFollowShadersAndOutput )
{
	ShaderNetworkPtr network = new ShaderNetwork( { { "a", surface( 0.5f ) }, { "b", surface( 0.75f ) } }, "a" );
	ShaderNetworkPtr copy = boost::static_pointer_cast<ShaderNetwork>( network->copy() );
	EXPECT_TRUE( *copy == *network );
	EXPECT_EQ( copy->hash(), network->hash() );
	// Different objects with equal content: the copy reaches down to the shaders themselves.
	EXPECT_NE( copy->outputShader(), network->outputShader() );
	EXPECT_TRUE( *copy->outputShader() == *network->outputShader() );

	struct Case
	{
		const char *change;
		ShaderNetworkPtr network;
	};
	// Each case changes one thing against the network above, so a failure names the part that
	// equality or the hash leaves out.
	const Case cases[] = {
		{ "another output", new ShaderNetwork( { { "a", surface( 0.5f ) }, { "b", surface( 0.75f ) } }, "b" ) },
		{ "another handle", new ShaderNetwork( { { "a", surface( 0.5f ) }, { "c", surface( 0.75f ) } }, "a" ) },
		{ "another parameter value", new ShaderNetwork( { { "a", surface( 0.5f ) }, { "b", surface( 0.7f ) } }, "a" ) },
		{ "a shader fewer", new ShaderNetwork( { { "a", surface( 0.5f ) } }, "a" ) },
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.change );
		EXPECT_FALSE( *c.network == *network );
		EXPECT_NE( c.network->hash(), network->hash() );
	}
}

} // namespace
