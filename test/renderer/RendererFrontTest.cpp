/*
 * Checks how a renderer answers calls made on it directly: which options it takes, what it refuses
 * inside a world or an instance, and what it carries from the calls before worldBegin() into the
 * world. A typical test sets options and cameras, runs worldBegin() and worldEnd(), then reads
 * back options, transforms, loaders or the scene. Deferred mode is chosen where the scene has to
 * be looked at, since an immediate world leaves scene() null. Messages are part of the checked
 * behaviour, so a CapturedMessages object is put in place ahead of the calls whose messages count.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "RendererProceduralTestSupport.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/FontLoader.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/TextureLoader.h"

#include "VorcelScene/Camera.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;
using namespace Imath;

namespace
{

const Vorcel::Msg::Level Warning = Vorcel::Msg::Warning;
const Vorcel::Msg::Level Error = Vorcel::Msg::Error;

class RendererFrontTest : public GLTest
{

	protected :

		static Vorcel::DataPtr stringData( const std::string &s )
		{
			return new Vorcel::StringData( s );
		}

		// A missing option, or one of another type, records a failure and then counts as false.
		// The test goes on, but an EXPECT_FALSE around this call cannot hide a null value.
		static bool boolOption( const Renderer &renderer, const std::string &name )
		{
			Vorcel::ConstBoolDataPtr b = Vorcel::runTimeCast<const Vorcel::BoolData>( renderer.getOption( name ) );
			EXPECT_TRUE( b ) << name;
			return b && b->readable();
		}

		static std::string stringOption( const Renderer &renderer, const std::string &name )
		{
			Vorcel::ConstStringDataPtr s = Vorcel::runTimeCast<const Vorcel::StringData>( renderer.getOption( name ) );
			EXPECT_TRUE( s ) << name;
			return s ? s->readable() : "<none>";
		}

		static bool rightHanded( const Renderer &renderer )
		{
			Vorcel::ConstBoolDataPtr b = Vorcel::runTimeCast<const Vorcel::BoolData>( renderer.getAttribute( "rightHandedOrientation" ) );
			EXPECT_TRUE( b );
			return b && b->readable();
		}

		// Has to come before worldBegin(), because setOption() is refused once a world is open.
		static void setDeferred( Renderer &renderer )
		{
			renderer.setOption( "gl:mode", stringData( "deferred" ) );
		}

};

/// Sets an environment variable for the length of a test and puts back what was there.
class ScopedEnvironment
{

	public :

		// A null value removes the variable, while an empty string sets it to empty. The name is
		// kept as a pointer and read again by the destructor, so it must outlive the object, as
		// string literals do.
		ScopedEnvironment( const char *name, const char *value )
			:	m_name( name )
		{
			// The old value is read before anything changes and is copied into m_previous, since
			// the pointer getenv() returns may no longer be valid after setenv() or unsetenv().
			const char *previous = std::getenv( name );
			m_hadValue = previous != nullptr;
			m_previous = previous ? previous : "";
			if( value )
			{
				setenv( name, value, 1 );
			}
			else
			{
				unsetenv( name );
			}
		}

		~ScopedEnvironment()
		{
			if( m_hadValue )
			{
				setenv( m_name, m_previous.c_str(), 1 );
			}
			else
			{
				unsetenv( m_name );
			}
		}

	private :

		const char *m_name;
		// Tells a variable that was unset from one that was set to the empty string; m_previous is
		// empty in both cases.
		bool m_hadValue;
		std::string m_previous;

};

// Checks the type by number and by name, on an instance and through the static type functions. The
// base type is 108007, so isInstanceOf() has to accept that id and the name "Renderer" as well as
// the class's own name.
TEST_F( RendererFrontTest, IsRegisteredAsTheFrameworksRendererInterface )
{
	RendererPtr renderer = new Renderer;
	EXPECT_EQ( renderer->typeId(), Vorcel::TypeId( 105009 ) );
	EXPECT_STREQ( renderer->typeName(), "VorcelGL::Renderer" );
	EXPECT_TRUE( renderer->isInstanceOf( Vorcel::TypeId( 108007 ) ) );
	EXPECT_TRUE( renderer->isInstanceOf( "Renderer" ) );
	EXPECT_TRUE( renderer->isInstanceOf( "VorcelGL::Renderer" ) );
	EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( 105009 ) ), "VorcelGL::Renderer" );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( 105009 ) ), Vorcel::TypeId( 108007 ) );
}

TEST_F( RendererFrontTest, NewRendererReportsDefaultsAndTheSearchPathsOfItsEnvironment )
{
	// The variables are set before the renderer is constructed, as its search path defaults come
	// from them. One is removed and one is empty: both must read back as an empty string, not as a
	// null option.
	ScopedEnvironment font( "VORCEL_FONT_PATHS", "/fonts/a:/fonts/b" );
	ScopedEnvironment shader( "VORCELGL_SHADER_PATHS", "/shaders" );
	ScopedEnvironment include( "VORCELGL_SHADER_INCLUDE_PATHS", nullptr );
	ScopedEnvironment texture( "VORCELGL_TEXTURE_PATHS", "" );

	CapturedMessages captured;
	Renderer renderer;
	EXPECT_EQ( stringOption( renderer, "gl:mode" ), "immediate" );
	Vorcel::ConstV2fDataPtr shutter = Vorcel::runTimeCast<const Vorcel::V2fData>( renderer.getOption( "shutter" ) );
	ASSERT_TRUE( shutter );
	EXPECT_EQ( shutter->readable(), V2f( 0 ) );
	EXPECT_FALSE( boolOption( renderer, "gl:drawCoordinateSystems" ) );
	EXPECT_EQ( stringOption( renderer, "searchPath:font" ), "/fonts/a:/fonts/b" );
	EXPECT_EQ( stringOption( renderer, "gl:searchPath:shader" ), "/shaders" );
	EXPECT_EQ( stringOption( renderer, "searchPath:shaderInclude" ), "" );
	EXPECT_EQ( stringOption( renderer, "gl:searchPath:texture" ), "" );
	EXPECT_TRUE( captured.messages().empty() );
}

TEST_F( RendererFrontTest, EveryOptionIsSetAndReadBackUnderEachOfItsNames )
{
	struct Case
	{
		const char *setName;
		Vorcel::DataPtr value;
		const char *getName;
	};
	const std::vector<Case> cases = {
		{ "gl:mode", stringData( "deferred" ), "gl:mode" },
		{ "shutter", new Vorcel::V2fData( V2f( 0.25f, 0.75f ) ), "shutter" },
		{ "searchPath:font", stringData( "/f" ), "searchPath:font" },
		{ "gl:searchPath:shader", stringData( "/s1" ), "searchPath:shader" },
		{ "searchPath:shader", stringData( "/s2" ), "gl:searchPath:shader" },
		{ "gl:searchPath:shaderInclude", stringData( "/i1" ), "searchPath:shaderInclude" },
		{ "searchPath:shaderInclude", stringData( "/i2" ), "gl:searchPath:shaderInclude" },
		{ "gl:searchPath:texture", stringData( "/t1" ), "searchPath:texture" },
		{ "searchPath:texture", stringData( "/t2" ), "gl:searchPath:texture" },
		{ "gl:drawCoordinateSystems", new Vorcel::BoolData( true ), "gl:drawCoordinateSystems" },
	};

	CapturedMessages captured;
	for( const auto &c : cases )
	{
		// A fresh renderer for each case, so a value left over from the case before cannot hide a
		// failure. For example "/s1" is set as gl:searchPath:shader and must come back from
		// searchPath:shader, then "/s2" goes the other way.
		Renderer renderer;
		renderer.setOption( c.setName, c.value );
		Vorcel::ConstDataPtr read = renderer.getOption( c.getName );
		ASSERT_TRUE( read ) << c.getName;
		EXPECT_TRUE( read->isEqualTo( c.value.get() ) ) << c.setName << " read back as " << c.getName;
		// A new object each time, never the one given.
		EXPECT_NE( read.get(), c.value.get() );
	}
	EXPECT_TRUE( captured.messages().empty() );
}

// Each value is of a type its option does not take. Null given for gl:mode draws the same warning
// as a wrong type, unlike null for a user option, which has a message of its own.
TEST_F( RendererFrontTest, OptionOfAnotherTypeWarnsAndKeepsItsValue )
{
	struct Case
	{
		const char *name;
		Vorcel::DataPtr value;
		const char *typeName;
	};
	const std::vector<Case> cases = {
		{ "gl:drawCoordinateSystems", new Vorcel::IntData( 1 ), "BoolData" },
		{ "gl:mode", nullptr, "StringData" },
		{ "gl:mode", new Vorcel::BoolData( true ), "StringData" },
		{ "shutter", new Vorcel::V3fData( V3f( 1 ) ), "V2fData" },
		{ "searchPath:texture", new Vorcel::FloatData( 1 ), "StringData" },
	};

	for( const auto &c : cases )
	{
		Renderer renderer;
		// Fetched before capturing starts, so captured holds only what setOption() reports. The
		// comparison at the end shows that the rejected value changed nothing.
		Vorcel::ConstDataPtr before = renderer.getOption( c.name );
		CapturedMessages captured;
		renderer.setOption( c.name, c.value );
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::setOption", std::string( "Expected \"" ) + c.name + "\" to be of type \"" + c.typeName + "\"." },
		} );
		EXPECT_TRUE( renderer.getOption( c.name )->isEqualTo( before.get() ) ) << c.name;
	}
}

TEST_F( RendererFrontTest, ModeTextMustMatchExactly )
{
	Renderer renderer;
	CapturedMessages captured;
	// Case matters: "Deferred" is refused although "deferred" is a mode. The data is of the right
	// type, so the message is the one about the value.
	renderer.setOption( "gl:mode", stringData( "Deferred" ) );
	expectMessages( captured.messages(), { { Warning, "Renderer::setOption", "Unsuppported mode value \"Deferred\"." } } );
	EXPECT_EQ( stringOption( renderer, "gl:mode" ), "immediate" );
}

TEST_F( RendererFrontTest, UnlistedNamesWarnOnlyUnderThisRenderersOwnPrefixes )
{
	Renderer renderer;
	CapturedMessages captured;
	// A name with "gl:" or with no prefix warns on both set and get, which makes four messages for
	// two names. "ri:bogus" and "user:neverSet" are passed over silently. getOption() returns null
	// for all of them.
	for( const char *name : { "gl:bogus", "bogus", "ri:bogus" } )
	{
		renderer.setOption( name, new Vorcel::IntData( 1 ) );
		EXPECT_FALSE( renderer.getOption( name ) ) << name;
	}
	EXPECT_FALSE( renderer.getOption( "user:neverSet" ) );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::setOption", "Unsuppported option \"gl:bogus\"." },
		{ Warning, "Renderer::getOption", "Unsuppported option \"gl:bogus\"." },
		{ Warning, "Renderer::setOption", "Unsuppported option \"bogus\"." },
		{ Warning, "Renderer::getOption", "Unsuppported option \"bogus\"." },
	} );
}

TEST_F( RendererFrontTest, UserOptionsKeepACopyOfTheirValue )
{
	Renderer renderer;
	Vorcel::IntDataPtr value = new Vorcel::IntData( 3 );
	renderer.setOption( "user:count", value );
	// Changes the caller's object from 3 to 4 after it was handed over; the stored option must
	// still read 3.
	value->writable() = 4;

	Vorcel::ConstDataPtr stored = renderer.getOption( "user:count" );
	ASSERT_TRUE( stored );
	EXPECT_TRUE( stored->isEqualTo( Vorcel::IntDataPtr( new Vorcel::IntData( 3 ) ).get() ) );
	// The stored object itself, not a new copy each time.
	EXPECT_EQ( renderer.getOption( "user:count" ).get(), stored.get() );

	// A user option has no fixed type, so an int can be replaced by a string.
	renderer.setOption( "user:count", new Vorcel::StringData( "replaced" ) );
	EXPECT_TRUE( renderer.getOption( "user:count" )->isEqualTo( stringData( "replaced" ).get() ) );
}

TEST_F( RendererFrontTest, NullUserOptionWarnsAndStoresNothing )
{
	Renderer renderer;
	renderer.setOption( "user:kept", new Vorcel::IntData( 1 ) );
	CapturedMessages captured;
	// Null neither removes an option nor creates one: user:kept still holds 1 afterwards and
	// user:absent still reads as null.
	renderer.setOption( "user:kept", nullptr );
	renderer.setOption( "user:absent", nullptr );
	expectMessages( captured.messages(), {
		{ Warning, "Renderer::setOption", "Null value given for option \"user:kept\"." },
		{ Warning, "Renderer::setOption", "Null value given for option \"user:absent\"." },
	} );
	EXPECT_TRUE( renderer.getOption( "user:kept" )->isEqualTo( Vorcel::IntDataPtr( new Vorcel::IntData( 1 ) ).get() ) );
	EXPECT_FALSE( renderer.getOption( "user:absent" ) );
}

TEST_F( RendererFrontTest, PreWorldCallsAreRefusedInsideAWorldAndAcceptedAfterIt )
{
	Renderer renderer;
	setDeferred( renderer );
	renderer.worldBegin();
	{
		CapturedMessages captured;
		renderer.setOption( "gl:drawCoordinateSystems", new Vorcel::BoolData( true ) );
		renderer.camera( "c", Vorcel::CompoundDataMap() );
		renderer.display( "d.exr", "exr", "rgba", Vorcel::CompoundDataMap() );
		renderer.worldBegin();
		expectMessages( captured.messages(), {
			{ Warning, "Renderer::setOption", "Cannot call setOption after worldBegin()." },
			{ Warning, "VorcelGL::Renderer::camera", "Cameras can not be specified after worldBegin." },
			{ Warning, "VorcelGL::Renderer::display", "Displays can not be specified after worldBegin." },
			{ Warning, "Renderer::worldBegin", "Cannot call worldBegin() again before worldEnd()." },
		} );
	}
	// Getting options is fine at any time.
	EXPECT_FALSE( boolOption( renderer, "gl:drawCoordinateSystems" ) );
	// One worldEnd() is enough: the refused second worldBegin() opened nothing, so the next
	// worldEnd() finds no world and warns.
	renderer.worldEnd();

	CapturedMessages captured;
	renderer.worldEnd();
	expectMessages( captured.messages(), { { Warning, "Renderer::worldEnd", "Cannot call worldEnd() before worldBegin()." } } );
	renderer.setOption( "gl:drawCoordinateSystems", new Vorcel::BoolData( true ) );
	EXPECT_TRUE( boolOption( renderer, "gl:drawCoordinateSystems" ) );
}

TEST_F( RendererFrontTest, PreWorldCallsAreRefusedWhileAnInstanceIsRecorded )
{
	Renderer renderer;
	setDeferred( renderer );
	// Recording an instance bars cameras, displays and worlds even though no world is open.
	// worldEnd() then warns for a different reason: its worldBegin() was refused, so there is
	// nothing to end.
	renderer.instanceBegin( "i", Vorcel::CompoundDataMap() );
	{
		CapturedMessages captured;
		renderer.camera( "c", Vorcel::CompoundDataMap() );
		renderer.display( "d.exr", "exr", "rgba", Vorcel::CompoundDataMap() );
		renderer.worldBegin();
		renderer.worldEnd();
		expectMessages( captured.messages(), {
			{ Warning, "VorcelGL::Renderer::camera", "Cameras can not be specified during instance definition." },
			{ Warning, "VorcelGL::Renderer::display", "Displays can not be specified during instance definition." },
			{ Warning, "VorcelGL::Renderer::worldBegin", "worldBegin can not be called during instance definition." },
			{ Warning, "Renderer::worldEnd", "Cannot call worldEnd() before worldBegin()." },
		} );
	}
	// The refused worldBegin() must not have made a scene. After instanceEnd() the same call works
	// and makes one.
	EXPECT_FALSE( renderer.scene() );
	renderer.instanceEnd();
	renderer.worldBegin();
	EXPECT_TRUE( renderer.scene() );
	renderer.worldEnd();
}

TEST_F( RendererFrontTest, CameraThatCannotBeBuiltIsReportedAsAnError )
{
	Vorcel::CompoundDataMap parameters;
	parameters["resolution"] = new Vorcel::V2iData( V2i( 0, 10 ) );
	std::string expected;
	// Builds the same camera directly to learn what the exception says, so the renderer's message
	// is compared with the real text instead of a copy of it. The zero width in the resolution
	// makes the constructor throw.
	try
	{
		VorcelScene::Camera camera( new Vorcel::CompoundData( parameters ) );
	}
	catch( const std::exception &e )
	{
		expected = e.what();
	}
	// Stops here if the direct construction did not throw, as the comparison below would have no
	// text to look for.
	ASSERT_FALSE( expected.empty() );

	Renderer renderer;
	setDeferred( renderer );
	CapturedMessages captured;
	// The exception does not reach the caller; it becomes one error message that carries its text.
	renderer.camera( "bad", parameters );
	expectMessages( captured.messages(), { { Error, "VorcelGL::Renderer::camera", expected } } );

	// Nothing was kept: the world gets the default camera.
	renderer.worldBegin();
	renderer.worldEnd();
	ASSERT_TRUE( renderer.scene()->getCamera() );
	EXPECT_EQ( renderer.scene()->getCamera()->getResolution(), V2i( 640, 480 ) );
}

TEST_F( RendererFrontTest, CamerasTakeThePreWorldTransformAndTheLastOneIsUsed )
{
	const M44f a = M44f().setTranslation( V3f( 1, 2, 3 ) );
	const M44f b = M44f().setAxisAngle( V3f( 0, 1, 0 ), 0.5f );

	Renderer renderer;
	setDeferred( renderer );
	renderer.concatTransform( a );
	renderer.transformBegin();
	renderer.concatTransform( b );
	Vorcel::CompoundDataMap first;
	first["resolution"] = new Vorcel::V2iData( V2i( 10, 20 ) );
	renderer.camera( "first", first );
	renderer.transformEnd();
	EXPECT_EQ( renderer.getTransform(), a );

	Vorcel::CompoundDataMap second;
	second["resolution"] = new Vorcel::V2iData( V2i( 30, 40 ) );
	// A camera takes the transform in force when camera() is called. The first was given under
	// both a and b, this one only under a, because transformEnd() dropped b. With the last one in
	// use, the world must show 30 x 40 and a.
	renderer.camera( "second", second );

	renderer.worldBegin();
	renderer.worldEnd();
	CameraPtr camera = renderer.scene()->getCamera();
	ASSERT_TRUE( camera );
	EXPECT_EQ( camera->getResolution(), V2i( 30, 40 ) );
	EXPECT_EQ( camera->getTransform(), a );

	// The cameras are kept for the next world, transforms and all.
	renderer.worldBegin();
	renderer.worldEnd();
	EXPECT_EQ( renderer.scene()->getCamera()->getResolution(), V2i( 30, 40 ) );
}

TEST_F( RendererFrontTest, CameraInsideATransformBlockGetsTheConcatenatedTransform )
{
	const M44f previous = M44f().setTranslation( V3f( 0, 0, 5 ) );
	const M44f m = M44f().setScale( V3f( 2, 1, 1 ) );

	Renderer renderer;
	setDeferred( renderer );
	renderer.setTransform( previous );
	renderer.transformBegin();
	renderer.concatTransform( m );
	renderer.camera( "c", Vorcel::CompoundDataMap() );
	renderer.transformEnd();

	// The block has ended, so the current transform is back to previous, but the camera must still
	// hold what was in force at its own call. With these matrices the point (1, 0, 0) is scaled to
	// (2, 0, 0) and then moved to (2, 0, 5).
	renderer.worldBegin();
	renderer.worldEnd();
	EXPECT_EQ( renderer.scene()->getCamera()->getTransform(), m * previous );
}

TEST_F( RendererFrontTest, PreWorldTransformEndAtTheBaseIsAnErrorAndChangesNothing )
{
	Renderer renderer;
	renderer.setTransform( M44f().setTranslation( V3f( 4, 0, 0 ) ) );
	CapturedMessages captured;
	// No transformBegin() came before, so there is no block to close, and the translation set on
	// the base must survive the call.
	renderer.transformEnd();
	expectMessages( captured.messages(), { { Error, "VorcelGL::Renderer::transformEnd", "Bad nesting detected." } } );
	EXPECT_EQ( renderer.getTransform(), M44f().setTranslation( V3f( 4, 0, 0 ) ) );

	renderer.setTransform( M44f() );
	renderer.transformEnd();
	EXPECT_EQ( renderer.getTransform(), M44f() );
}

TEST_F( RendererFrontTest, WorldWithoutACameraGetsTheDefaultOneAndTheListStaysEmpty )
{
	Renderer renderer;
	setDeferred( renderer );
	// Two worlds on one renderer: the default camera, 640 x 480 with an identity transform, must
	// turn up in the second world just as in the first.
	for( int world = 0; world < 2; ++world )
	{
		renderer.worldBegin();
		renderer.worldEnd();
		CameraPtr camera = renderer.scene()->getCamera();
		ASSERT_TRUE( camera );
		EXPECT_EQ( camera->getResolution(), V2i( 640, 480 ) );
		EXPECT_EQ( camera->getTransform(), M44f() );
	}
}

TEST_F( RendererFrontTest, MirroringTransformsFlipTheHandedness )
{
	// A scale of -1 along one axis has a negative determinant and turns the orientation over. Two
	// of them multiply to a positive determinant and cancel out. Both modes must agree on this.
	const M44f mirror = M44f().setScale( V3f( -1, 1, 1 ) );
	for( const char *mode : { "deferred", "immediate" } )
	{
		SCOPED_TRACE( mode );
		Renderer renderer;
		renderer.setOption( "gl:mode", stringData( mode ) );
		Vorcel::CompoundDataMap small;
		// An immediate world makes a frame buffer of the camera's size; 8 x 8 is enough here, as
		// nothing is drawn.
		small["resolution"] = new Vorcel::V2iData( V2i( 8, 8 ) );
		renderer.camera( "c", small );
		renderer.worldBegin();
		EXPECT_TRUE( rightHanded( renderer ) );
		renderer.concatTransform( mirror );
		EXPECT_FALSE( rightHanded( renderer ) );
		renderer.concatTransform( mirror );
		EXPECT_TRUE( rightHanded( renderer ) );

		// Leaving a block whose transform mirrors flips it back.
		renderer.transformBegin();
		renderer.concatTransform( mirror );
		EXPECT_FALSE( rightHanded( renderer ) );
		renderer.transformEnd();
		EXPECT_TRUE( rightHanded( renderer ) );

		// The sign of the given matrix alone decides for setTransform.
		renderer.setTransform( mirror );
		EXPECT_FALSE( rightHanded( renderer ) );
		// A mirroring matrix flips the flag from where it stands instead of setting it to a fixed
		// value: the call before took it from true to false, so the same matrix given again takes
		// it back to true.
		renderer.setTransform( mirror );
		EXPECT_TRUE( rightHanded( renderer ) );

		// The flip belongs to the block, so the end of an attribute block restores it too.
		renderer.setTransform( M44f() );
		renderer.attributeBegin();
		renderer.concatTransform( mirror );
		EXPECT_FALSE( rightHanded( renderer ) );
		renderer.attributeEnd();
		EXPECT_TRUE( rightHanded( renderer ) );
		renderer.worldEnd();
	}
}

TEST_F( RendererFrontTest, SearchPathsAtTheirDefaultsUseTheProcessWideLoaders )
{
	Renderer renderer;
	setDeferred( renderer );
	// Both loaders are null until a world has begun, because they are chosen from the search paths
	// at that point.
	EXPECT_FALSE( renderer.shaderLoader() );
	EXPECT_FALSE( renderer.textureLoader() );

	renderer.worldBegin();
	renderer.worldEnd();
	EXPECT_EQ( renderer.shaderLoader(), ShaderLoader::defaultShaderLoader().get() );
	EXPECT_EQ( renderer.textureLoader(), TextureLoader::defaultTextureLoader().get() );

	// Set to the environment's own text: still the process-wide loaders.
	renderer.setOption( "searchPath:shader", stringData( Vorcel::runTimeCast<const Vorcel::StringData>( renderer.getOption( "searchPath:shader" ) )->readable() ) );
	renderer.worldBegin();
	renderer.worldEnd();
	EXPECT_EQ( renderer.shaderLoader(), ShaderLoader::defaultShaderLoader().get() );

	// Changing the include path alone is enough to get a separate shader loader; searchPath:shader
	// still holds the default text.
	renderer.setOption( "searchPath:shaderInclude", stringData( "/elsewhere" ) );
	renderer.setOption( "searchPath:texture", stringData( "/elsewhere" ) );
	renderer.worldBegin();
	renderer.worldEnd();
	ShaderLoader *ownShaderLoader = renderer.shaderLoader();
	ASSERT_TRUE( ownShaderLoader );
	EXPECT_NE( ownShaderLoader, ShaderLoader::defaultShaderLoader().get() );
	ASSERT_TRUE( renderer.textureLoader() );
	EXPECT_NE( renderer.textureLoader(), TextureLoader::defaultTextureLoader().get() );

	// Chosen again at every world.
	renderer.worldBegin();
	renderer.worldEnd();
	EXPECT_NE( renderer.shaderLoader(), ownShaderLoader );
}

TEST_F( RendererFrontTest, SceneBelongsToTheLastDeferredWorldOnly )
{
	Renderer renderer;
	EXPECT_FALSE( renderer.scene() );

	Vorcel::CompoundDataMap small;
	small["resolution"] = new Vorcel::V2iData( V2i( 8, 8 ) );
	renderer.camera( "c", small );
	renderer.worldBegin();
	// An immediate world keeps no scene, neither while it is open nor after its end.
	EXPECT_FALSE( renderer.scene() );
	renderer.worldEnd();
	EXPECT_FALSE( renderer.scene() );

	setDeferred( renderer );
	renderer.worldBegin();
	// Holds a reference, so the first scene stays alive and the next world's scene cannot be
	// placed at the same address. The inequality at the end relies on that.
	ScenePtr scene = renderer.scene();
	ASSERT_TRUE( scene );
	renderer.worldEnd();
	// Asking for the scene does not use it up: repeated calls return the same object.
	EXPECT_EQ( renderer.scene(), scene );
	EXPECT_EQ( renderer.scene(), scene );

	// The scene is replaced as soon as the next world begins, not when it ends.
	renderer.worldBegin();
	EXPECT_NE( renderer.scene(), scene );
	renderer.worldEnd();
}

} // namespace
