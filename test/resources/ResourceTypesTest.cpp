/*
 * Pins down the run-time type information of the library's resource and converter classes: ids,
 * names and bases. A table of literals is compared with each class's static functions and with the
 * central registry; live instances are then asked about themselves and their bases. Converters are
 * tested without the GL fixture, while buffers, textures and frame buffers are created under it
 * because they need a context.
 */
#include "VorcelGL/AlphaTexture.h"
#include "VorcelGL/Bindable.h"
#include "VorcelGL/Buffer.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/SplineToGLTextureConverter.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/ToGLBufferConverter.h"
#include "VorcelGL/ToGLConverter.h"
#include "VorcelGL/ToGLTextureConverter.h"
#include "VorcelGL/UIntTexture.h"

#include "Vorcel/TypedData.h"

#include "Vorcel/RunTimeTyped.h"

#include "GLTestFixture.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace VorcelGL;

namespace
{

// The first three fields hold what the class reports about itself, the last three the literals it
// must match, so a renumbered or renamed class fails.
struct TypeCase
{
	Vorcel::TypeId staticTypeId;
	const char *staticTypeName;
	Vorcel::TypeId staticBaseTypeId;
	int id;
	const char *name;
	int baseId;
};

// Takes all three reported values from one TYPE, so a row can't mix the answers of two classes.
#define VORCELGL_TYPE_CASE( TYPE, ID, NAME, BASEID ) \
	{ TYPE::staticTypeId(), TYPE::staticTypeName(), TYPE::baseTypeId(), ID, NAME, BASEID }

// The base ids link the rows into chains: ColorTexture's 105008 is Texture, whose 105007 is
// Bindable. The 201 under ToGLConverter is the framework's FromCoreConverter, as the converter
// test below spells out.
const TypeCase g_cases[] = {
	VORCELGL_TYPE_CASE( Bindable, 105007, "VorcelGL::Bindable", Vorcel::RunTimeTypedTypeId ),
	VORCELGL_TYPE_CASE( Buffer, 105077, "Buffer", Vorcel::RunTimeTypedTypeId ),
	VORCELGL_TYPE_CASE( Texture, 105008, "VorcelGL::Texture", 105007 ),
	VORCELGL_TYPE_CASE( ColorTexture, 105028, "VorcelGL::ColorTexture", 105008 ),
	VORCELGL_TYPE_CASE( AlphaTexture, 105060, "VorcelGL::AlphaTexture", 105008 ),
	VORCELGL_TYPE_CASE( LuminanceTexture, 105059, "VorcelGL::LuminanceTexture", 105008 ),
	VORCELGL_TYPE_CASE( DepthTexture, 105027, "VorcelGL::DepthTexture", 105008 ),
	VORCELGL_TYPE_CASE( UIntTexture, 105079, "VorcelGL::UIntTexture", 105008 ),
	VORCELGL_TYPE_CASE( FrameBuffer, 105026, "VorcelGL::FrameBuffer", Vorcel::RunTimeTypedTypeId ),
	VORCELGL_TYPE_CASE( ToGLConverter, 105045, "VorcelGL::ToGLConverter", 201 ),
	VORCELGL_TYPE_CASE( ToGLBufferConverter, 105078, "VorcelGL::ToGLBufferConverter", 105045 ),
	VORCELGL_TYPE_CASE( ToGLTextureConverter, 105065, "VorcelGL::ToGLTextureConverter", 105045 ),
	VORCELGL_TYPE_CASE( SplineToGLTextureConverter, 105066, "VorcelGL::SplineToGLTextureConverter", 105045 ),
};

#undef VORCELGL_TYPE_CASE

} // namespace

TEST( ResourceTypesTest, EveryClassHasItsIdNameAndBaseAndIsRegisteredAtLoad )
{
	for( const TypeCase &c : g_cases )
	{
		SCOPED_TRACE( c.name );
		EXPECT_EQ( int( c.staticTypeId ), c.id );
		EXPECT_EQ( std::string( c.staticTypeName ), c.name );
		EXPECT_EQ( int( c.staticBaseTypeId ), c.baseId );

		// The registry is asked with the literals alone, in both directions. This test creates no
		// instance first, so a class that describes itself correctly but wasn't registered at load
		// fails here.
		EXPECT_EQ( std::string( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( c.id ) ) ), c.name );
		EXPECT_EQ( int( Vorcel::RunTimeTyped::typeIdFromTypeName( c.name ) ), c.id );
		EXPECT_EQ( int( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( c.id ) ) ), c.baseId );
		// Needs every link of the chain to be registered: for ColorTexture, 105028 to 105008 to
		// 105007 to RunTimeTyped.
		EXPECT_TRUE( Vorcel::RunTimeTyped::inheritsFrom( Vorcel::TypeId( c.id ), Vorcel::RunTimeTypedTypeId ) );
	}
}

TEST( ResourceTypesTest, ConvertersAnswerTypeTestsForThemselvesAndEachBaseInTurn )
{
	struct Base
	{
		int id;
		const char *name;
	};
	// Every converter is a converter of the framework's, and a parameterised object, under the
	// framework's own unqualified names.
	const Base bases[] = {
		{ 105045, "VorcelGL::ToGLConverter" },
		{ 201, "FromCoreConverter" },
		{ 196, "Converter" },
		{ 111, "Parameterised" },
		{ Vorcel::RunTimeTypedTypeId, "RunTimeTyped" },
	};

	// Empty data will do, even for the spline converter, because the converters are constructed
	// and never run.
	Vorcel::FloatVectorDataPtr data = new Vorcel::FloatVectorData;
	// The order matters: the checks after the loop pick the buffer converter by index 0 and the
	// texture converter by index 1.
	const ToGLConverterPtr converters[] = {
		new ToGLBufferConverter( data ),
		new ToGLTextureConverter( data ),
		new SplineToGLTextureConverter( data ),
	};

	for( const ToGLConverterPtr &converter : converters )
	{
		SCOPED_TRACE( converter->typeName() );
		EXPECT_TRUE( converter->isInstanceOf( converter->typeId() ) );
		EXPECT_TRUE( converter->isInstanceOf( converter->typeName() ) );
		for( const Base &b : bases )
		{
			EXPECT_TRUE( converter->isInstanceOf( Vorcel::TypeId( b.id ) ) ) << b.id;
			EXPECT_TRUE( converter->isInstanceOf( b.name ) ) << b.name;
			// Puts the same question to the registry, which works from ids and needs no instance,
			// so the two sources must agree.
			EXPECT_TRUE( Vorcel::RunTimeTyped::inheritsFrom( converter->typeId(), Vorcel::TypeId( b.id ) ) ) << b.id;
		}
		// Names must match in full, so the library's own base is refused without its prefix.
		// Buffer is what one converter produces, not a type that it is.
		EXPECT_FALSE( converter->isInstanceOf( "ToGLConverter" ) );
		EXPECT_FALSE( converter->isInstanceOf( Vorcel::TypeId( BufferTypeId ) ) );
		EXPECT_FALSE( converter->isInstanceOf( "Buffer" ) );
	}
	// Siblings share ToGLConverter as a base, yet neither is an instance of the other.
	EXPECT_FALSE( converters[0]->isInstanceOf( ToGLTextureConverter::staticTypeId() ) );
	EXPECT_FALSE( converters[1]->isInstanceOf( "VorcelGL::SplineToGLTextureConverter" ) );
}

class ResourceInstanceTypesTest : public VorcelGLTest::GLTest
{
};

TEST_F( ResourceInstanceTypesTest, GLObjectsAnswerTypeTestsForThemselvesAndEachBaseInTurn )
{
	struct Case
	{
		// A factory instead of an object, so each object is made within its own turn of the loop
		// and released at the end of it.
		std::function<Vorcel::RunTimeTypedPtr ()> make;
		/// Its own type first, then each base in turn, by id and by name.
		std::vector<std::pair<int, std::string>> chain;
	};

	const std::pair<int, std::string> runTimeTyped( Vorcel::RunTimeTypedTypeId, "RunTimeTyped" );
	const std::pair<int, std::string> bindable( 105007, "VorcelGL::Bindable" );
	const std::pair<int, std::string> texture( 105008, "VorcelGL::Texture" );
	// A single value, enough for the 1 x 1 textures that are built from data.
	Vorcel::FloatVectorDataPtr one = new Vorcel::FloatVectorData( std::vector<float>( 1, 0.5f ) );

	const Case cases[] = {
		{ [] { const char byte = 0; return new Buffer( &byte, 1, GL_ARRAY_BUFFER, GL_STATIC_DRAW ); }, { { 105077, "Buffer" }, runTimeTyped } },
		{ [] { return new FrameBuffer; }, { { 105026, "VorcelGL::FrameBuffer" }, runTimeTyped } },
		{ [] { return new ColorTexture( 1u, 1u ); }, { { 105028, "VorcelGL::ColorTexture" }, texture, bindable, runTimeTyped } },
		{ [&] { return new AlphaTexture( 1, 1, one.get(), false ); }, { { 105060, "VorcelGL::AlphaTexture" }, texture, bindable, runTimeTyped } },
		{ [&] { return new LuminanceTexture( 1, 1, one.get(), nullptr, false ); }, { { 105059, "VorcelGL::LuminanceTexture" }, texture, bindable, runTimeTyped } },
		{ [] { return new DepthTexture( 1, 1, nullptr ); }, { { 105027, "VorcelGL::DepthTexture" }, texture, bindable, runTimeTyped } },
		{ [] { return new UIntTexture( 1, 1 ); }, { { 105079, "VorcelGL::UIntTexture" }, texture, bindable, runTimeTyped } },
	};

	// Every id and name of the table that is not in an object's chain must be refused.
	std::vector<std::pair<int, std::string>> all;
	// Collects the seven objects' own types; with the two shared bases added below that makes
	// nine. RunTimeTyped is left out because every object has it, and is checked by itself in the
	// loop.
	for( const Case &c : cases )
	{
		all.push_back( c.chain.front() );
	}
	all.push_back( bindable );
	all.push_back( texture );

	for( const Case &c : cases )
	{
		Vorcel::RunTimeTypedPtr object = c.make();
		SCOPED_TRACE( object->typeName() );
		EXPECT_EQ( int( object->typeId() ), c.chain.front().first );
		EXPECT_EQ( std::string( object->typeName() ), c.chain.front().second );
		for( const auto &t : all )
		{
			// For ColorTexture three of the nine entries are in the chain and six must be refused;
			// for Buffer only its own entry is. Testing id and name separately catches a class
			// that answers properly to just one of them.
			const bool inChain = std::find( c.chain.begin(), c.chain.end(), t ) != c.chain.end();
			EXPECT_EQ( object->isInstanceOf( Vorcel::TypeId( t.first ) ), inChain ) << t.first;
			EXPECT_EQ( object->isInstanceOf( t.second.c_str() ), inChain ) << t.second;
		}
		EXPECT_TRUE( object->isInstanceOf( runTimeTyped.second.c_str() ) );
		// The library's names are qualified, Buffer's alone is not.
		EXPECT_FALSE( object->isInstanceOf( "Texture" ) );
		EXPECT_FALSE( object->isInstanceOf( "VorcelGL::Buffer" ) );
	}
}
