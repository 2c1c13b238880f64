#include "VorcelGL/AlphaTexture.h"
#include "VorcelGL/Bindable.h"
#include "VorcelGL/Buffer.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/LuminanceTexture.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/UIntTexture.h"

#include "Vorcel/RunTimeTyped.h"

#include "gtest/gtest.h"

#include <string>

using namespace VorcelGL;

namespace
{

struct TypeCase
{
	Vorcel::TypeId staticTypeId;
	const char *staticTypeName;
	Vorcel::TypeId staticBaseTypeId;
	int id;
	const char *name;
	int baseId;
};

#define VORCELGL_TYPE_CASE( TYPE, ID, NAME, BASEID ) \
	{ TYPE::staticTypeId(), TYPE::staticTypeName(), TYPE::baseTypeId(), ID, NAME, BASEID }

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

		EXPECT_EQ( std::string( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( c.id ) ) ), c.name );
		EXPECT_EQ( int( Vorcel::RunTimeTyped::typeIdFromTypeName( c.name ) ), c.id );
		EXPECT_EQ( int( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( c.id ) ) ), c.baseId );
		EXPECT_TRUE( Vorcel::RunTimeTyped::inheritsFrom( Vorcel::TypeId( c.id ), Vorcel::RunTimeTypedTypeId ) );
	}
}
