/*
 * Checks the component that turns shader sources and a compound of named values into a shader
 * set-up. The tests judge it by its hash, by the messages it sends out, by the GL texture name
 * found on a unit and by the colour of a drawn pixel. The fixture holds a shader loader and a
 * directory of image files with a texture loader that searches it, so nothing loaded in one test
 * reaches the next through them. Images and splines are built constant, which lets a test sample
 * them at the middle and know the answer. Set-ups are observed by binding them around a texture
 * query or around the drawing of a covering triangle, and both helpers put the active texture unit
 * back afterwards.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "ShadingTestSupport.h"
#include "TemporaryDirectory.h"

#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/ShaderLoader.h"
#include "VorcelGL/ShaderStateComponent.h"
#include "VorcelGL/State.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/TextureLoader.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/CompoundData.h"

#include "Vorcel/CompoundObject.h"
#include "Vorcel/Exception.h"
#include "Vorcel/SearchPath.h"
#include "Vorcel/TypedData.h"
#include "Vorcel/Writer.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace fs = std::filesystem;

namespace
{

// The limit a texture is expected to be loaded with when no usable limit parameter is given; it is
// also the key used to ask the loader for that texture again.
const int g_noLimit = std::numeric_limits<int>::max();

// Passes positions through without a matrix, so the numbers given to glVertex2f are clip
// coordinates.
const std::string g_positionVertex = "void main() { gl_Position = gl_Vertex; }\n";

// A directory of image files for one test, on the search path of a texture loader of its own.
class TextureDirectory
{

	public :

		TextureDirectory()
			:	m_loader( new TextureLoader( Vorcel::SearchPath( m_directory.path().string() ) ) )
		{
		}

		// The pointer is borrowed: this object keeps its own reference, so the loader lives at
		// least as long as the directory it searches.
		TextureLoader *loader() const
		{
			return m_loader.get();
		}

		// A fatal assertion leaves just this function, not the test that called it. If no writer
		// is made, the failure is recorded and the test carries on without the file.
		void write( const std::string &name, const VorcelImage::ImagePrimitive *image ) const
		{
			Vorcel::WriterPtr writer = Vorcel::Writer::create( const_cast<VorcelImage::ImagePrimitive *>( image ), m_directory.fileName( name ) );
			ASSERT_TRUE( writer ) << name;
			writer->write();
		}

		void remove( const std::string &name ) const
		{
			// A name that does not exist is no error here: the call returns false and the result
			// is dropped.
			fs::remove( m_directory.path() / name );
		}

	private :

		// Must stay declared before the loader. Members are initialised in this order, and the
		// constructor reads the directory's path to make the loader's search path.
		TemporaryDirectory m_directory;
		TextureLoaderPtr m_loader;

};

// An image whose every pixel holds the given channel values.
VorcelImage::ImagePrimitivePtr constantImage( int width, int height, const std::vector<std::pair<std::string, float>> &channels )
{
	// The upper corner is inclusive, hence the minus one: 64 x 32 gives a window from (0, 0) to
	// (63, 31). Code that reads a width back has to add the one again.
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( width - 1, height - 1 ) );
	VorcelImage::ImagePrimitivePtr image = new VorcelImage::ImagePrimitive( window, window );
	for( const auto &channel : channels )
	{
		// One value per pixel, so a 4 x 4 image gets 16 floats in each channel. Channel names are
		// not checked, which is how a test makes an image with nothing but a "Q" channel.
		image->channels[channel.first] = new Vorcel::FloatVectorData( std::vector<float>( width * height, channel.second ) );
	}
	return image;
}

// A white texture with a GL name of its own, used as the preset that a set-up may or may not
// replace. The temporary image lives until the end of the full expression, so it is still there
// while the texture is constructed from it.
ConstTexturePtr constantImageTexture()
{
	return new ColorTexture( constantImage( 2, 2, { { "R", 1 }, { "G", 1 }, { "B", 1 } } ).get() );
}

// The compound-data form of an image.
Vorcel::CompoundDataPtr imageCompoundData( const VorcelImage::ImagePrimitive *image )
{
	Vorcel::CompoundDataPtr channels = new Vorcel::CompoundData;
	for( const auto &channel : image->channels )
	{
		// The pointers are assigned, so the result shares its channel data with the image.
		channels->writable()[channel.first] = channel.second;
	}
	Vorcel::CompoundDataPtr result = new Vorcel::CompoundData;
	result->writable()["dataWindow"] = new Vorcel::Box2iData( image->getDataWindow() );
	// The data window serves for both entries. An image from constantImage has the same box for
	// the two, so the result still describes it exactly.
	result->writable()["displayWindow"] = new Vorcel::Box2iData( image->getDataWindow() );
	result->writable()["channels"] = channels;
	return result;
}

// Both ends of the 0 to 1 range hold the same colour, so a test can sample the resulting texture
// at 0.5 and expect c without working out an interpolation.
Vorcel::SplinefColor3fDataPtr constantColorSpline( const Imath::Color3f &c )
{
	Vorcel::SplinefColor3f spline;
	spline.points.insert( { 0.0f, c } );
	spline.points.insert( { 1.0f, c } );
	return new Vorcel::SplinefColor3fData( spline );
}

// The single-channel counterpart. A shader that reads the blue channel of the texture made from it
// is expected to find the value there.
Vorcel::SplineffDataPtr constantSpline( float value )
{
	Vorcel::Splineff spline;
	spline.points.insert( { 0.0f, value } );
	spline.points.insert( { 1.0f, value } );
	return new Vorcel::SplineffData( spline );
}

// Values are stored by assignment through the name, so a name given twice keeps the last value.
Vorcel::CompoundObjectPtr parameters( const std::vector<std::pair<std::string, Vorcel::ObjectPtr>> &members )
{
	Vorcel::CompoundObjectPtr result = new Vorcel::CompoundObject;
	for( const auto &member : members )
	{
		result->members()[member.first] = member.second;
	}
	return result;
}

// Texture bindings leave the active unit at the last one they used; tests put it back.
class ScopedActiveTexture
{

	public :

		ScopedActiveTexture()
		{
			// GL reports the unit as GL_TEXTURE0 plus its index, which is the form glActiveTexture
			// takes, so the value goes back unchanged.
			glGetIntegerv( GL_ACTIVE_TEXTURE, &m_previous );
		}

		~ScopedActiveTexture()
		{
			glActiveTexture( m_previous );
		}

	private :

		GLint m_previous;

};

// The GL name a texture object owns.
GLint textureName( const Texture &texture )
{
	// Binds on whichever unit is active and asks GL for the name there. The query is for the 2D
	// target, so it suits 2D textures; the binding ends on return.
	Texture::ScopedBinding binding( texture );
	GLint name = 0;
	glGetIntegerv( GL_TEXTURE_BINDING_2D, &name );
	return name;
}

// The texture bound on a unit while the set-up is bound, with `preset` bound there beforehand so
// that a value that binds nothing on the unit is told apart from one that binds texture 0.
GLint textureBoundBySetup( const Shader::Setup &setup, GLuint unit, const Texture &preset )
{
	// Declared first so that it is destroyed last: the preset binding has to be undone while the
	// tested unit is still active.
	ScopedActiveTexture activeTexture;
	glActiveTexture( GL_TEXTURE0 + unit );
	Texture::ScopedBinding presetBinding( preset );
	// GL texture names are not negative, so -1 left here means that the query wrote nothing.
	GLint name = -1;
	{
		Shader::Setup::ScopedBinding binding( setup );
		// Binding the set-up may have moved the active unit, and the query below reads the active
		// one.
		glActiveTexture( GL_TEXTURE0 + unit );
		glGetIntegerv( GL_TEXTURE_BINDING_2D, &name );
	}
	// Leaving the inner scope may have moved the active unit again. The preset binding is released
	// after the return, and GL binds textures on the active unit, so the tested unit has to be
	// selected once more.
	glActiveTexture( GL_TEXTURE0 + unit );
	return name;
}

// The centre pixel of a covering triangle drawn with the set-ups bound, outermost first.
Imath::Color4f drawWith( const std::vector<const Shader::Setup *> &setups, bool withVertexArray = false )
{
	RenderTarget target( 4, Imath::M44f() );
	ScopedActiveTexture activeTexture;
	return target.draw(
		[&setups, withVertexArray] {
			// Some shaders here write an alpha below 1, such as 0.3. With blending on, the pixel
			// could be a mix with the background instead of the colour the shader wrote.
			glDisable( GL_BLEND );
			// Recursion keeps the bindings nested: each one lives in the frame of its call until
			// the draw is over, where a loop would release it at the end of its iteration. With
			// two set-ups, call 0 binds the first, call 1 binds the second inside it, and call 2
			// draws. They are then released in reverse. The type is std::function because the
			// lambda has to call itself by name.
			std::function<void ( size_t )> bindFrom = [&]( size_t i ) {
				if( i < setups.size() )
				{
					Shader::Setup::ScopedBinding binding( *setups[i] );
					bindFrom( i + 1 );
					return;
				}
				// With a vertex array the positions come from attributes in the set-ups. Otherwise
				// they are sent in immediate mode and arrive as gl_Vertex, which is what
				// g_positionVertex reads.
				if( withVertexArray )
				{
					glDrawArrays( GL_TRIANGLES, 0, 3 );
				}
				else
				{
					glBegin( GL_TRIANGLES );
					// The long side from (3, -1) to (-1, 3) runs through (1, 1), so the triangle
					// covers the whole clip square, centre included.
					glVertex2f( -1, -1 );
					glVertex2f( 3, -1 );
					glVertex2f( -1, 3 );
					glEnd();
				}
			};
			bindFrom( 0 );
		}
	).centre();
}

// The tolerance of 0.01 is wider than one step of an 8-bit channel, 1/255 or about 0.004. A
// channel that differs does not stop the others from being compared.
void expectColor( const Imath::Color4f &actual, const Imath::Color4f &expected, const std::string &what = "" )
{
	for( int i = 0; i < 4; ++i )
	{
		EXPECT_NEAR( actual[i], expected[i], 0.01f ) << what << " channel " << i;
	}
}

// Holds the loaders shared by the components of one test. Sharing matters: components with equal
// sources are expected to get the same shader object, which depends on their asking the same
// loader.
class ShaderStateComponentTest : public GLTest
{

	protected :

		ShaderStateComponentTest()
			:	m_shaderLoader( new ShaderLoader( Vorcel::SearchPath() ) )
		{
		}

		// Leaves the geometry source empty and passes the fixture's loaders. Constructing a
		// component does not compile its sources; a compile error shows up when the set-up is
		// asked for.
		ShaderStateComponentPtr component( const std::string &fragmentSource, Vorcel::ConstCompoundObjectPtr parameterValues, const std::string &vertexSource = g_positionVertex )
		{
			return new ShaderStateComponent( m_shaderLoader, m_textures.loader(), vertexSource, "", fragmentSource, parameterValues );
		}

		ShaderLoaderPtr m_shaderLoader;
		TextureDirectory m_textures;

};

} // namespace

// The type ids are written out as numbers, so a changed number fails here even if the rest of the
// program agrees with itself. Inheritance is asked for by id and by name, since the two are
// separate lookups.
TEST_F( ShaderStateComponentTest, IsRegisteredAsAStateComponentAndBindsNothing )
{
	EXPECT_EQ( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( 105025 ) ), std::string( "VorcelGL::ShaderStateComponent" ) );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( 105025 ) ), Vorcel::TypeId( 105001 ) );
	EXPECT_EQ( State::creators().count( Vorcel::TypeId( 105025 ) ), 1u );

	ShaderStateComponentPtr c = component( "", new Vorcel::CompoundObject );
	EXPECT_EQ( c->typeId(), Vorcel::TypeId( 105025 ) );
	EXPECT_STREQ( c->typeName(), "VorcelGL::ShaderStateComponent" );
	for( Vorcel::TypeId id : { Vorcel::TypeId( 105025 ), Vorcel::TypeId( 105001 ), Vorcel::TypeId( 105007 ), Vorcel::RunTimeTypedTypeId } )
	{
		EXPECT_TRUE( c->isInstanceOf( id ) ) << id;
	}
	for( const char *name : { "VorcelGL::ShaderStateComponent", "VorcelGL::StateComponent", "VorcelGL::Bindable" } )
	{
		EXPECT_TRUE( c->isInstanceOf( name ) ) << name;
	}
	EXPECT_FALSE( c->isInstanceOf( "VorcelGL::Shader" ) );

	// The fixture checks that no binding or program was left changed.
	c->bind();
}

// The default component differs from one made with empty sources: its shader is the built-in
// facing ratio object, and its loaders are the shared default ones.
TEST_F( ShaderStateComponentTest, ACompleteStateHoldsTheDefaultComponentWhichDrawsFacingRatio )
{
	State state( true );
	const ShaderStateComponent *c = Vorcel::runTimeCast<ShaderStateComponent>( state.get( ShaderStateComponent::staticTypeId() ) );
	ASSERT_TRUE( c );
	EXPECT_EQ( c->shaderLoader(), ShaderLoader::defaultShaderLoader().get() );
	EXPECT_EQ( c->textureLoader(), TextureLoader::defaultTextureLoader().get() );

	const Shader::Setup *setup = c->shaderSetup();
	ASSERT_TRUE( setup );
	EXPECT_EQ( setup->shader(), Shader::facingRatio() );
	EXPECT_FALSE( setup->hasCsValue() );
	// The same pointer again: the set-up is kept in the component and not rebuilt for each
	// request.
	EXPECT_EQ( c->shaderSetup(), setup );

	// A normal tilted away from the eye by a 0.8 cosine: facing ratio shades it 0.8 grey, where a
	// constant shader would give white.
	Shader::Setup geometry( setup->shader() );
	geometry.addVertexAttribute( "vertexP", coveringTriangle() );
	// The normal has unit length, 0.36 + 0.64 = 1, and its z of 0.8 is the cosine of its angle to
	// the view axis. The three vertices share it, so interpolation leaves it unchanged.
	geometry.addVertexAttribute( "vertexN", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 0, 0.6f, 0.8f ) ) ) );
	// The built-in vertex stage declares this flag false by default, so it is set along with the
	// normals.
	geometry.addUniformParameter( "vertexNActive", new Vorcel::BoolData( true ) );
	// The component's set-up is bound first and the geometry inside it. Both are for the same
	// shader, so the inner one supplies the attributes the outer one lacks.
	expectColor( drawWith( { setup, &geometry }, /* withVertexArray = */ true ), Imath::Color4f( 0.8f, 0.8f, 0.8f, 1 ) );
}

// Asking the loader again for three empty sources has to give the object the component already
// holds. The facing ratio shader is made of empty sources too, yet it is a different object, so
// comparing pointers tells which way the shader came.
TEST_F( ShaderStateComponentTest, EmptyParametersCompileTheDefaultStagesThroughTheGivenLoader )
{
	ShaderStateComponentPtr c = new ShaderStateComponent( m_shaderLoader, m_textures.loader(), "", "", "", new Vorcel::CompoundObject );
	const Shader *shader = c->shaderSetup()->shader();
	EXPECT_EQ( shader, m_shaderLoader->create( "", "", "" ).get() );
	EXPECT_NE( shader, Shader::facingRatio() );
}

// The sources here are plain words that would not compile as GLSL, so the test also relies on
// construction and hashing leaving them uncompiled.
TEST_F( ShaderStateComponentTest, TheHashFollowsSourcesAndParametersButNotLoaders )
{
	struct Sources
	{
		std::string vertex;
		std::string geometry;
		std::string fragment;
	};

	const Sources base = { "vertex", "geometry", "fragment" };
	// Makes new data objects on each call, so an equal hash has to come from the contents and
	// cannot come from shared pointers.
	auto baseParameters = [] {
		return parameters( { { "a", new Vorcel::FloatData( 1 ) }, { "b", new Vorcel::StringData( "x" ) } } );
	};

	struct Case
	{
		const char *description;
		Sources sources;
		Vorcel::CompoundObjectPtr parameters;
		bool otherLoaders;
		bool equal;
	};

	ShaderLoaderPtr otherShaderLoader = new ShaderLoader( Vorcel::SearchPath( "/tmp" ) );
	TextureLoaderPtr otherTextureLoader = new TextureLoader( Vorcel::SearchPath( "/tmp" ) );

	// Some cases aim at particular ways to hash badly. "vertexgeometry", "" and "fragment" join to
	// the same text as the base sources, so a hash over the joined text without boundaries would
	// not tell them apart. The swapped case catches a hash that ignores order, and the IntData 1
	// against the FloatData 1 catches one that ignores the type.
	const std::vector<Case> cases = {
		{ "equal content", base, baseParameters(), false, true },
		{ "equal content, other loaders", base, baseParameters(), true, true },
		{ "other vertex source", { "vertex2", "geometry", "fragment" }, baseParameters(), false, false },
		{ "other geometry source", { "vertex", "geometry2", "fragment" }, baseParameters(), false, false },
		{ "other fragment source", { "vertex", "geometry", "fragment2" }, baseParameters(), false, false },
		{ "vertex and fragment swapped", { "fragment", "geometry", "vertex" }, baseParameters(), false, false },
		{ "sources run together differently", { "vertexgeometry", "", "fragment" }, baseParameters(), false, false },
		{ "other value", base, parameters( { { "a", new Vorcel::FloatData( 2 ) }, { "b", new Vorcel::StringData( "x" ) } } ), false, false },
		{ "other value type", base, parameters( { { "a", new Vorcel::IntData( 1 ) }, { "b", new Vorcel::StringData( "x" ) } } ), false, false },
		{ "other name", base, parameters( { { "c", new Vorcel::FloatData( 1 ) }, { "b", new Vorcel::StringData( "x" ) } } ), false, false },
		{ "one parameter fewer", base, parameters( { { "a", new Vorcel::FloatData( 1 ) } } ), false, false },
		{ "no parameters", base, new Vorcel::CompoundObject, false, false },
	};

	const ShaderStateComponentPtr reference = new ShaderStateComponent( m_shaderLoader, m_textures.loader(), base.vertex, base.geometry, base.fragment, baseParameters() );
	for( const Case &c : cases )
	{
		// The fixture's loader is a raw pointer and the other one a smart pointer, so it is
		// wrapped to give both arms of the conditional one type.
		const ShaderStateComponentPtr other = new ShaderStateComponent(
			c.otherLoaders ? otherShaderLoader : m_shaderLoader, c.otherLoaders ? otherTextureLoader : TextureLoaderPtr( m_textures.loader() ),
			c.sources.vertex, c.sources.geometry, c.sources.fragment, c.parameters
		);
		// Comparing the outcome with the expected flag checks matches and differences in the same
		// line.
		EXPECT_EQ( other->hash() == reference->hash(), c.equal ) << c.description;
	}
}

// One pixel checks four parameters, since each output channel reads a different one: red 0.75 from
// the file, green 0.4 from the colour spline, blue 0.65 from the grey spline and alpha 0.3 from
// the float. Two samplers sharing a unit would show up as a wrong channel.
TEST_F( ShaderStateComponentTest, BindsAFloatAndTexturesFromAFileAndFromSplines )
{
	m_textures.write( "colour.exr", constantImage( 4, 4, { { "R", 0.75f }, { "G", 0.5f }, { "B", 0.25f } } ).get() );

	Vorcel::CompoundObjectPtr p = parameters( {
		{ "fileMap", new Vorcel::StringData( "colour.exr" ) },
		{ "colourSplineMap", constantColorSpline( Imath::Color3f( 0.2f, 0.4f, 0.6f ) ) },
		{ "greySplineMap", constantSpline( 0.65f ) },
		{ "scale", new Vorcel::FloatData( 0.3f ) },
	} );
	ShaderStateComponentPtr c = component(
		"uniform float scale;\n"
		"uniform sampler2D fileMap;\n"
		"uniform sampler2D colourSplineMap;\n"
		"uniform sampler2D greySplineMap;\n"
		"void main()\n"
		"{\n"
		"	gl_FragColor = vec4( texture2D( fileMap, vec2( 0.5 ) ).r, texture2D( colourSplineMap, vec2( 0.5 ) ).g, texture2D( greySplineMap, vec2( 0.5 ) ).b, scale );\n"
		"}\n",
		p
	);

	// The component holds a copy: changing the caller's values afterwards changes nothing.
	p->members()["scale"] = new Vorcel::FloatData( 0.9f );
	p->members()["fileMap"] = new Vorcel::StringData( "" );

	// The set-up is first requested here, after the caller's members were replaced, so a component
	// that had kept the caller's object would draw with alpha 0.9 and without the file.
	expectColor( drawWith( { c->shaderSetup() } ), Imath::Color4f( 0.75f, 0.4f, 0.65f, 0.3f ) );
}

// The two splines are separate objects with equal contents, so sharing has to be decided by value.
TEST_F( ShaderStateComponentTest, EqualComponentsShareTheShaderAndTexturesButNotTheSetup )
{
	const std::string fragment = "uniform sampler2D map;\nvoid main() { gl_FragColor = texture2D( map, vec2( 0.5 ) ); }\n";
	ShaderStateComponentPtr a = component( fragment, parameters( { { "map", constantColorSpline( Imath::Color3f( 0.1f, 0.2f, 0.3f ) ) } } ) );
	ShaderStateComponentPtr b = component( fragment, parameters( { { "map", constantColorSpline( Imath::Color3f( 0.1f, 0.2f, 0.3f ) ) } } ) );

	EXPECT_EQ( a->hash(), b->hash() );
	EXPECT_NE( a->shaderSetup(), b->shaderSetup() );
	EXPECT_EQ( a->shaderSetup()->shader(), b->shaderSetup()->shader() );

	ConstTexturePtr preset = constantImageTexture();
	const GLuint unit = a->shaderSetup()->shader()->uniformParameter( "map" )->textureUnit;
	const GLint textureOfA = textureBoundBySetup( *a->shaderSetup(), unit, *preset );
	// Without these two checks the comparison at the end could pass for the wrong reason, with
	// both set-ups binding texture 0 or both leaving the preset alone.
	EXPECT_NE( textureOfA, 0 );
	EXPECT_NE( textureOfA, textureName( *preset ) );
	// Both components are still alive, so an equal name means one shared texture and not a name
	// that GL has handed out again.
	EXPECT_EQ( textureBoundBySetup( *b->shaderSetup(), unit, *preset ), textureOfA );
}

// The limit a file was loaded with is found out indirectly. Building the set-up loads the file,
// the file is then deleted, and the loader is asked for it with the expected limit. It can answer
// just from what it has kept, so a texture means that the component used that very limit.
TEST_F( ShaderStateComponentTest, AnIntParameterNamedWithMaxResolutionLimitsTheLoadedFile )
{
	struct Case
	{
		const char *description;
		const char *limitName;
		Vorcel::ObjectPtr limit;
		int expectedLimit;
		int expectedWidth;
	};

	// A limit of 16 takes the 64 x 32 image through 32 x 16 to 16 x 8. A limit of the wrong type,
	// or one whose prefix names another parameter, counts as no limit and leaves the width at 64.
	const std::vector<Case> cases = {
		{ "no limit parameter", nullptr, nullptr, g_noLimit, 64 },
		{ "an int limit", "map:maxResolution", new Vorcel::IntData( 16 ), 16, 16 },
		{ "a float limit", "map:maxResolution", new Vorcel::FloatData( 16 ), g_noLimit, 64 },
		{ "an int limit for another parameter", "other:maxResolution", new Vorcel::IntData( 16 ), g_noLimit, 64 },
	};

	const std::string fragment = "uniform sampler2D map;\nvoid main() { gl_FragColor = texture2D( map, vec2( 0.5 ) ); }\n";
	ConstTexturePtr preset = constantImageTexture();
	for( const Case &c : cases )
	{
		// MIP levels 64 x 32, 32 x 16, 16 x 8, ...
		TextureDirectory textures;
		// Directory and loader are new for each case, so a texture kept from an earlier case
		// cannot answer for this one.
		textures.write( "ramp.exr", constantImage( 64, 32, { { "R", 0.5f }, { "G", 0.5f }, { "B", 0.5f } } ).get() );
		Vorcel::CompoundObjectPtr p = parameters( { { "map", new Vorcel::StringData( "ramp.exr" ) } } );
		if( c.limitName )
		{
			p->members()[c.limitName] = c.limit;
		}
		ShaderStateComponentPtr component = new ShaderStateComponent( m_shaderLoader, textures.loader(), g_positionVertex, "", fragment, p );
		// Has to come before the file is removed, because this request is what loads it. The
		// pointer belongs to the component, which lives to the end of the loop body.
		const Shader::Setup *setup = component->shaderSetup();

		// With the file gone, the loader still answers for the one limit it was asked to load with.
		textures.remove( "ramp.exr" );
		// Capturing starts after the set-up is built, so the check for silence covers the repeated
		// load and the bindings that follow.
		CapturedMessages messages;
		ConstTexturePtr loaded = textures.loader()->load( "ramp.exr", c.expectedLimit );
		if( !loaded )
		{
			ADD_FAILURE() << c.description << ": not loaded with the limit " << c.expectedLimit;
			// Goes on to the next case, because the texture is dereferenced below.
			continue;
		}
		EXPECT_EQ( loaded->imagePrimitive()->getDataWindow().max.x + 1, c.expectedWidth ) << c.description;
		const GLuint unit = setup->shader()->uniformParameter( "map" )->textureUnit;
		// Equal names show that the set-up binds the same texture object the loader returned, not
		// just one of the same size.
		EXPECT_EQ( textureBoundBySetup( *setup, unit, *preset ), textureName( *loaded ) ) << c.description;
		EXPECT_TRUE( messages.messages().empty() ) << c.description;
	}
}

TEST_F( ShaderStateComponentTest, EachKindOfValueReachesItsUniformOrIsSkipped )
{
	m_textures.write( "colour.exr", constantImage( 2, 2, { { "R", 1 }, { "G", 1 }, { "B", 1 } } ).get() );

	// What the set-up does on the unit of "map": leaves the preset there, binds name 0 over it, or
	// binds a texture that is neither. The first two differ for the shader, because a skipped
	// value lets through whatever was bound before.
	enum Binding { Untouched, TextureZero, ATexture };
	struct Case
	{
		const char *description;
		const char *name;
		Vorcel::ObjectPtr value;
		Binding binding;
		std::vector<ExpectedMessage> messages;
	};

	const VorcelImage::ImagePrimitivePtr rgb = constantImage( 2, 2, { { "R", 0.5f }, { "G", 0.5f }, { "B", 0.5f } } );
	// Converting an image with just a "Q" channel throws. Cases that pair it with a name the
	// shader does not have, and expect no exception, therefore show that no conversion is tried
	// for such a name.
	const VorcelImage::ImagePrimitivePtr unusable = constantImage( 2, 2, { { "Q", 1 } } );
	Vorcel::SplinefColor4f rgbaSpline;
	rgbaSpline.points.insert( { 0.0f, Imath::Color4f( 1 ) } );
	rgbaSpline.points.insert( { 1.0f, Imath::Color4f( 1 ) } );

	// The messages are part of the expectation, including their absence. Int data silently becomes
	// texture 0, while a missing file becomes texture 0 and is reported. "alsoMissing.exr" must
	// cause no message, which shows that a file is not even looked for when its uniform does not
	// exist; it has a name of its own so that the earlier failed load plays no part.
	const std::vector<Case> cases = {
		{ "an image", "map", rgb, ATexture, {} },
		{ "the compound data of an image", "map", imageCompoundData( rgb.get() ), ATexture, {} },
		{ "a file name", "map", new Vorcel::StringData( "colour.exr" ), ATexture, {} },
		{ "an empty file name", "map", new Vorcel::StringData( "" ), TextureZero, {} },
		{
			"a missing file", "map", new Vorcel::StringData( "missing.exr" ), TextureZero,
			{ { Vorcel::Msg::Error, "VorcelGL::TextureLoader::load", "Couldn't find \"missing.exr\"." } }
		},
		{ "a colour-and-alpha spline", "map", new Vorcel::SplinefColor4fData( rgbaSpline ), TextureZero, {} },
		{ "int data", "map", new Vorcel::IntData( 1 ), TextureZero, {} },
		{ "an object that is not data", "map", new Vorcel::CompoundObject, TextureZero, {} },
		{ "a file name for a name without a uniform", "notAUniform", new Vorcel::StringData( "alsoMissing.exr" ), Untouched, {} },
		{ "an unusable image for a name without a uniform", "notAUniform", unusable, Untouched, {} },
		{ "an unusable image for a sampler the compiler dropped", "unusedMap", unusable, Untouched, {} },
		{
			"a string for a float uniform", "scale", new Vorcel::StringData( "x" ), Untouched,
			{ { Vorcel::Msg::Warning, "Shader::Setup::addUniformParameter", "Uniform parameter \"scale\" has unsuitable data type StringData\"" } }
		},
		{ "an object that is not data for a float uniform", "scale", new Vorcel::CompoundObject, Untouched, {} },
	};

	// "map" and "scale" both reach the output, so they stay active and the unit of "map" can be
	// looked up even in cases that set something else. "unusedMap" is declared but not read, which
	// lets the compiler drop it.
	const std::string fragment =
		"uniform float scale;\n"
		"uniform sampler2D map;\n"
		"uniform sampler2D unusedMap;\n"
		"void main() { gl_FragColor = texture2D( map, vec2( 0.5 ) ) * scale; }\n";
	ConstTexturePtr preset = constantImageTexture();
	for( const Case &c : cases )
	{
		CapturedMessages messages;
		// The local variable hides the fixture's method of the same name within its own
		// initialiser, hence the explicit this.
		ShaderStateComponentPtr component = this->component( fragment, parameters( { { c.name, c.value } } ) );
		const Shader::Setup *setup = nullptr;
		// If this throws, the failure is recorded and the pointer stays null, so the case is
		// skipped and the rest still run.
		EXPECT_NO_THROW( setup = component->shaderSetup() ) << c.description;
		if( !setup )
		{
			continue;
		}

		const GLuint unit = setup->shader()->uniformParameter( "map" )->textureUnit;
		const GLint bound = textureBoundBySetup( *setup, unit, *preset );
		switch( c.binding )
		{
			case Untouched :
				EXPECT_EQ( bound, textureName( *preset ) ) << c.description;
				break;
			case TextureZero :
				EXPECT_EQ( bound, 0 ) << c.description;
				break;
			case ATexture :
				EXPECT_NE( bound, 0 ) << c.description;
				EXPECT_NE( bound, textureName( *preset ) ) << c.description;
				break;
		}

		// expectMessages is not given the description, so the trace is what ties its failures to a
		// case.
		SCOPED_TRACE( c.description );
		expectMessages( messages.messages(), c.messages );
	}
}

TEST_F( ShaderStateComponentTest, ParametersCanBeAddedToTheSetupOfAnotherShader )
{
	// The component's own shader has no "map", so the texture can only come from a lookup in the
	// other set-up's shader.
	ShaderStateComponentPtr c = component(
		"uniform float scale;\nvoid main() { gl_FragColor = vec4( scale ); }\n",
		parameters( { { "scale", new Vorcel::FloatData( 0.3f ) }, { "map", constantColorSpline( Imath::Color3f( 0.2f, 0.4f, 0.6f ) ) } } )
	);
	ShaderPtr other = m_shaderLoader->create(
		g_positionVertex, "",
		"uniform float scale;\nuniform sampler2D map;\nvoid main() { gl_FragColor = vec4( texture2D( map, vec2( 0.5 ) ).rgb, scale ); }\n"
	);
	Shader::Setup setup( other );
	// The component's own set-up has not been requested at this point, so the call has to work
	// without it.
	c->addParametersToShaderSetup( &setup );
	expectColor( drawWith( { &setup } ), Imath::Color4f( 0.2f, 0.4f, 0.6f, 0.3f ) );
}

// A failed compile leaves the component as it was: the second request has to throw like the first,
// not hand back a null or half-made set-up.
TEST_F( ShaderStateComponentTest, CompileErrorsStoreNothingSoEveryRequestCompilesAgain )
{
	ShaderStateComponentPtr c = component( "void main() { notAFunction(); }\n", new Vorcel::CompoundObject );
	EXPECT_THROW( c->shaderSetup(), VorcelGL::Exception );
	EXPECT_THROW( c->shaderSetup(), VorcelGL::Exception );
}

// Unlike a compile error, a failing parameter does not discard the set-up. The first request
// throws at bMap, and later ones return the set-up holding aScale alone.
TEST_F( ShaderStateComponentTest, AParameterThatFailsKeepsTheSetupWithTheValuesAddedBeforeIt )
{
	// Members are added in name order: aScale, then the unusable bMap, then cScale.
	ShaderStateComponentPtr c = component(
		"uniform float aScale;\n"
		"uniform float cScale;\n"
		"uniform sampler2D bMap;\n"
		"void main() { gl_FragColor = vec4( aScale, cScale, texture2D( bMap, vec2( 0.5 ) ).r, 1 ); }\n",
		parameters( {
			{ "aScale", new Vorcel::FloatData( 0.5f ) },
			{ "bMap", constantImage( 2, 2, { { "Q", 1 } } ) },
			{ "cScale", new Vorcel::FloatData( 0.5f ) },
		} )
	);

	try
	{
		c->shaderSetup();
		ADD_FAILURE() << "no exception";
	}
	catch( const Vorcel::Exception &e )
	{
		EXPECT_STREQ( e.what(), "Invalid image format, ToGLTextureConverter supports RGB[A] and Y[A]." );
	}

	const Shader::Setup *setup = nullptr;
	ASSERT_NO_THROW( setup = c->shaderSetup() );
	EXPECT_EQ( c->shaderSetup(), setup );
	const Imath::Color4f drawn = drawWith( { setup } );
	EXPECT_NEAR( drawn[0], 0.5f, 0.01f );
	// cScale was not reached. A uniform without an initialiser is 0 after linking, so green is 0
	// instead of the 0.5 in the parameters. Blue is not compared, since it depends on the map that
	// failed.
	EXPECT_NEAR( drawn[1], 0.0f, 0.01f );
}

TEST_F( ShaderStateComponentTest, NullArgumentsAreRefused )
{
	struct Case
	{
		ShaderLoaderPtr shaderLoader;
		TextureLoaderPtr textureLoader;
		Vorcel::ConstCompoundObjectPtr parameters;
		std::string message;
	};

	Vorcel::ConstCompoundObjectPtr empty = new Vorcel::CompoundObject;
	// Each case leaves out a single argument, so the message can be tied to it.
	const std::vector<Case> cases = {
		{ m_shaderLoader, m_textures.loader(), nullptr, "VorcelGL::ShaderStateComponent : null parameters" },
		{ nullptr, m_textures.loader(), empty, "VorcelGL::ShaderStateComponent : null shader loader" },
		{ m_shaderLoader, nullptr, empty, "VorcelGL::ShaderStateComponent : null texture loader" },
	};
	for( const Case &c : cases )
	{
		try
		{
			ShaderStateComponentPtr component = new ShaderStateComponent( c.shaderLoader, c.textureLoader, "", "", "", c.parameters );
			ADD_FAILURE() << "no exception for " << c.message;
		}
		catch( const Vorcel::InvalidArgumentException &e )
		{
			// The expected message is a std::string, so this compares the text and not two
			// pointers.
			EXPECT_EQ( e.what(), c.message );
		}
	}

	// A valid component, so the null set-up is the one thing left to refuse.
	ShaderStateComponentPtr c = component( "", empty );
	try
	{
		c->addParametersToShaderSetup( nullptr );
		ADD_FAILURE() << "no exception for a null set-up";
	}
	catch( const Vorcel::InvalidArgumentException &e )
	{
		EXPECT_STREQ( e.what(), "VorcelGL::ShaderStateComponent::addParametersToShaderSetup : null shader setup" );
	}
}
