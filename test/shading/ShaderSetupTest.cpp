/*
 * Checks how Shader::Setup collects uniform values, textures and vertex attributes, applies them
 * through a ScopedBinding, and puts GL state back when that binding ends. The tests mostly run one
 * pattern: build a set-up on a shader, add data by name, bind it in a nested scope, and query GL
 * inside and after that scope. The fixture supplies two shaders and helpers that read the state
 * from GL itself, so expectations do not rest on what the set-up says of itself. Uniform values
 * belong to the program, while attribute arrays, divisors, texture units and buffer bindings
 * belong to the context, so the scopes and their nesting decide what each query sees. The last two
 * tests draw, to show the effect on real vertices.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "ShadingTestSupport.h"

#include "VorcelGL/Buffer.h"
#include "VorcelGL/CachedConverter.h"
#include "VorcelGL/ColorTexture.h"
#include "VorcelGL/Shader.h"

#include "Vorcel/Exception.h"
#include "Vorcel/CompoundData.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <cmath>

#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// Every kind of uniform the set-ups know, and some they do not; all of them used, so all active.
const std::string g_uniformsVertex =
	"#version 120\n"
	"uniform bool b;\n"
	"uniform int i;\n"
	"uniform ivec2 i2;\n"
	"uniform ivec3 i3;\n"
	"uniform ivec4 i4;\n"
	"uniform float f;\n"
	"uniform vec2 f2;\n"
	"uniform vec3 f3;\n"
	"uniform vec4 f4;\n"
	"uniform mat2 m2;\n"
	"uniform mat3 m3;\n"
	"uniform mat4 m4;\n"
	"uniform mat3 m3a[2];\n"
	"uniform float fa[4];\n"
	"uniform vec3 Cs;\n"
	"uniform sampler2D t0;\n"
	"uniform sampler2D t1;\n"
	"uniform sampler3D volume;\n"
	"attribute vec3 P;\n"
	"void main()\n"
	"{\n"
	"	vec4 p = vec4( P, 1 ) + gl_ModelViewMatrix * gl_Vertex;\n"
	"	p.x += float( b ) + float( i ) + float( i2.x + i2.y ) + float( i3.x + i3.y + i3.z ) + float( i4.x + i4.w );\n"
	"	p.y += f + f2.x + f2.y + f3.x + f3.y + f3.z + f4.x + f4.w + fa[0] + fa[1] + fa[2] + fa[3];\n"
	"	p.z += m2[0][0] + m2[1][1] + ( m3 * Cs ).x + ( m4 * p ).y + ( m3a[0] * Cs ).z + ( m3a[1] * Cs ).x;\n"
	"	p += texture2D( t0, vec2( 0 ) ) + texture2D( t1, vec2( 0 ) ) + texture3D( volume, vec3( 0 ) );\n"
	"	gl_Position = p;\n"
	"}\n";

// Writes a constant and declares no uniform, so the active uniforms of a program using it come
// from its vertex stage alone.
const std::string g_passFragment = "void main() { gl_FragColor = vec4( 1 ); }\n";

// Vertex attributes of the kinds the set-ups know, and two they do not.
const std::string g_attributesVertex =
	"#version 130\n"
	"in float aFloat;\n"
	"in vec2 aVec2;\n"
	"in vec3 aVec3;\n"
	"in vec4 aVec4;\n"
	"in int aInt;\n"
	"in ivec2 aIVec2;\n"
	"in ivec3 aIVec3;\n"
	"in ivec4 aIVec4;\n"
	"in mat4 aMat4;\n"
	"void main()\n"
	"{\n"
	"	gl_Position = vec4( aFloat ) + vec4( aVec2, 0, 0 ) + vec4( aVec3, 0 ) + aVec4 + vec4( float( aInt ) ) + vec4( aIVec2.xyxy ) + vec4( aIVec3, 0 ) + vec4( aIVec4 ) + aMat4[1];\n"
	"}\n";

// Builds each shader on first request, so a test compiles just the ones it uses. The static
// helpers query GL directly and keep no state of their own.
class ShaderSetupTest : public GLTest
{

	protected :

		// Made once per test, and gone with it.
		ConstShaderPtr uniformsShader()
		{
			// Repeated calls within a test return the same program. Set-ups made from it therefore
			// act on one set of uniform values, which the nesting tests need in order to see a
			// value replaced and given back.
			if( !m_uniformsShader )
			{
				m_uniformsShader = new Shader( g_uniformsVertex, g_passFragment );
			}
			return m_uniformsShader;
		}

		ConstShaderPtr attributesShader()
		{
			if( !m_attributesShader )
			{
				m_attributesShader = new Shader( g_attributesVertex, g_passFragment );
			}
			return m_attributesShader;
		}

		// Both are null until their accessor is first called, so tests go through the accessors
		// and not through these.
		ConstShaderPtr m_uniformsShader;
		ConstShaderPtr m_attributesShader;

		// The numbers the uniform holds now: `count` of them, from element `element`.
		static std::vector<float> uniformValue( const Shader *shader, const std::string &name, size_t count, int element = 0 )
		{
			// Element 0 is asked for by the bare name, which GL treats as the same location as
			// name[0]; this also lets uniforms that are not arrays use the helper. Element 2 of
			// "fa" becomes "fa[2]".
			const std::string elementName = element ? name + "[" + std::to_string( element ) + "]" : name;
			GLint location = glGetUniformLocation( shader->program(), elementName.c_str() );
			// ASSERT_GE cannot be used in a function that returns a value, so a failure here does
			// not stop the helper. With location -1 the query below writes nothing and the caller
			// gets zeros.
			EXPECT_GE( location, 0 ) << elementName;
			// glGetUniformfv writes as many numbers as the uniform's type has, whatever `count`
			// says, so there is room for a mat4's 16. The surplus is cut off afterwards. Integer
			// and boolean uniforms also come back as floats, which lets one helper serve all the
			// kinds.
			std::vector<float> result( 16, 0.0f );
			glGetUniformfv( shader->program(), location, result.data() );
			result.resize( count );
			return result;
		}

		static GLint currentInteger( GLenum query )
		{
			// A query that GL rejects leaves this at -1, which cannot be mistaken for a genuine 0.
			GLint value = -1;
			glGetIntegerv( query, &value );
			return value;
		}

		// Reads the array state at the attribute's location. That state belongs to the context and
		// not to the program, so it can be read after a binding has ended. The name must be one
		// the shader records, because the lookup's result is dereferenced directly.
		static GLint attributeState( const Shader *shader, const std::string &name, GLenum query )
		{
			GLint value = -1;
			glGetVertexAttribiv( shader->vertexAttribute( name )->location, query, &value );
			return value;
		}

};

// Copies the numbers out in memory order. The copy matters where the tables pass a temporary
// matrix's getValue(), whose storage is gone at the end of the expression.
std::vector<float> matrixNumbers( const float *m, size_t n )
{
	return std::vector<float>( m, m + n );
}

} // namespace

TEST_F( ShaderSetupTest, NamesTheShaderDoesNotRecordAreIgnoredSilently )
{
	ConstShaderPtr shader = uniformsShader();
	// Besides a name found nowhere, these are GL's built-ins and single elements of arrays. Arrays
	// are addressed by their bare name: "m3a" is accepted as a whole elsewhere, while "m3a[1]" is
	// ignored here.
	const char *names[] = { "missing", "gl_ModelViewMatrix", "gl_Vertex", "fa[0]", "m3a[1]" };

	CapturedMessages captured;
	Shader::SetupPtr setup = new Shader::Setup( shader );
	for( const char *name : names )
	{
		setup->addUniformParameter( name, new Vorcel::FloatData( 1.0f ) );
		setup->addUniformParameter( name, ConstTexturePtr( new ColorTexture( 2, 2 ) ) );
		setup->addVertexAttribute( name, new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3 ) ) );
	}
	EXPECT_TRUE( captured.messages().empty() );
	EXPECT_FALSE( setup->hasCsValue() );
	EXPECT_EQ( setup->shader(), shader.get() );

	// Binding it applies nothing but the program.
	{
		Shader::Setup::ScopedBinding binding( *setup );
		EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( shader->program() ) );
		// "fa[0]" was offered 1, yet the array's first element still has the 0 that linking gave
		// it.
		EXPECT_EQ( uniformValue( shader.get(), "fa", 1 ), std::vector<float>( { 0.0f } ) );
		// P is an active attribute that was given no value, so its array stays disabled.
		EXPECT_EQ( attributeState( shader.get(), "P", GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 0 );
	}
}

TEST_F( ShaderSetupTest, RefusalsAreWarnedExactlyAndAddNothing )
{
	ConstShaderPtr uniforms = uniformsShader();
	ConstShaderPtr attributes = attributesShader();

	enum Form { Uniform, Attribute };
	// `form` picks both the shader and the add method; `context` and `message` are what the
	// resulting warning must carry.
	struct Case
	{
		Form form;
		const char *name;
		Vorcel::ConstDataPtr data;
		const char *context;
		std::string message;
	};
	const char *u = "Shader::Setup::addUniformParameter";
	const char *a = "Shader::Setup::addVertexAttribute";
	// The rows cover data of an unsuitable type, too few numbers, a wrong matrix count,
	// unsupported GLSL types and empty arrays. Matrix counts include the array length: m3a is two
	// mat3s, so it needs 2 * 9 = 18 and one M33f gives 9. For an unsupported type the data may
	// well fit, as four ints do for i4; the message then prints the GL type as a number, the same
	// 35669 for the ivec4 uniform and the ivec4 attribute.
	const Case cases[] = {
		{ Uniform, "f", new Vorcel::BoolData( true ), u, "Uniform parameter \"f\" has unsuitable data type BoolData\"" },
		{ Uniform, "f3", new Vorcel::StringData( "red" ), u, "Uniform parameter \"f3\" has unsuitable data type StringData\"" },
		{ Uniform, "i", new Vorcel::IntVectorData(), u, "Uniform parameter \"i\" has unsuitable data type IntVectorData\"" },
		{ Uniform, "b", new Vorcel::BoolVectorData( { true } ), u, "Uniform parameter \"b\" has unsuitable data type BoolVectorData\"" },
		// Fewer numbers than the uniform holds would be read and written past their end.
		{ Uniform, "f4", new Vorcel::Color3fData( Imath::Color3f( 1 ) ), u, "Uniform parameter \"f4\" has unsuitable data type Color3fData\"" },
		{ Uniform, "fa", new Vorcel::FloatData( 1 ), u, "Uniform parameter \"fa\" has unsuitable data type FloatData\"" },
		{ Uniform, "i3", new Vorcel::V2iData( Imath::V2i( 1 ) ), u, "Uniform parameter \"i3\" has unsuitable data type V2iData\"" },
		{ Uniform, "m3", new Vorcel::M44fData( Imath::M44f() ), u, "Matrix parameter \"m3\" requires 9 values but value of type M44fData\" provided 16" },
		{ Uniform, "m3a", new Vorcel::M33fData( Imath::M33f() ), u, "Matrix parameter \"m3a\" requires 18 values but value of type M33fData\" provided 9" },
		{ Uniform, "t0", new Vorcel::FloatData( 1 ), u, "Uniform parameter \"t0\" has unsupported OpenGL type 35678\"" },
		{ Uniform, "m2", new Vorcel::FloatVectorData( std::vector<float>( 4, 1.0f ) ), u, "Uniform parameter \"m2\" has unsupported OpenGL type 35674\"" },
		{ Uniform, "i4", new Vorcel::IntVectorData( std::vector<int>( 4, 1 ) ), u, "Uniform parameter \"i4\" has unsupported OpenGL type 35669\"" },
		{ Attribute, "aVec3", new Vorcel::StringVectorData( { "a" } ), a, "Vertex attribute \"aVec3\" has unsuitable data type StringVectorData\"" },
		{ Attribute, "aFloat", new Vorcel::Int64VectorData( { 1 } ), a, "Vertex attribute \"aFloat\" has unsuitable data type Int64VectorData\"" },
		{ Attribute, "aVec2", new Vorcel::CharVectorData( { 1, 2 } ), a, "Vertex attribute \"aVec2\" has unsuitable data type CharVectorData\"" },
		{ Attribute, "aMat4", new Vorcel::M44fVectorData( { Imath::M44f() } ), a, "Vertex attribute \"aMat4\" has unsupported OpenGL type 35676\"" },
		{ Attribute, "aIVec4", new Vorcel::IntVectorData( std::vector<int>( 4, 1 ) ), a, "Vertex attribute \"aIVec4\" has unsupported OpenGL type 35669\"" },
		// An integer attribute cannot take floating-point numbers unconverted.
		{ Attribute, "aIVec2", new Vorcel::V2fVectorData( { Imath::V2f( 1 ) } ), a, "Vertex attribute \"aIVec2\" has unsuitable data type V2fVectorData\"" },
		{ Attribute, "aVec3", new Vorcel::V3fVectorData(), a, "Vertex attribute \"aVec3\" has no values" },
		{ Attribute, "aInt", new Vorcel::IntVectorData(), a, "Vertex attribute \"aInt\" has no values" },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.message );
		const Shader *shader = c.form == Uniform ? uniforms.get() : attributes.get();
		// A new set-up and a new capture for each row keep one refusal from being counted in the
		// next. The capture starts after the set-up is made, so it covers the add call alone.
		Shader::SetupPtr setup = new Shader::Setup( shader );
		CapturedMessages captured;
		if( c.form == Uniform )
		{
			setup->addUniformParameter( c.name, c.data );
		}
		else
		{
			setup->addVertexAttribute( c.name, c.data );
		}

		expectMessages( captured.messages(), { { Vorcel::Msg::Warning, c.context, c.message } } );

		// A warning alone would not prove that the value was dropped, so the set-up is bound as
		// well: a refused uniform must still read 0 and a refused attribute's array must still be
		// disabled.
		Shader::Setup::ScopedBinding binding( *setup );
		if( c.form == Uniform )
		{
			// One number is enough for matrices and arrays too, since an untouched uniform is 0
			// throughout.
			EXPECT_EQ( uniformValue( shader, c.name, 1 ), std::vector<float>( { 0.0f } ) );
		}
		else
		{
			EXPECT_EQ( attributeState( shader, c.name, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 0 );
		}
	}
}

TEST_F( ShaderSetupTest, DataThatIsNotTypedDataThrowsAndAddsNothing )
{
	Shader::SetupPtr setup = new Shader::Setup( uniformsShader() );
	// CompoundData is Data but not a typed value. The names used below exist in the shader, so the
	// exception comes from the data and not from the path that ignores unknown names. A float and
	// an integer uniform are both tried, and a null pointer must throw in the same way.
	Vorcel::CompoundDataPtr compound = new Vorcel::CompoundData;
	EXPECT_THROW( setup->addUniformParameter( "f", compound ), Vorcel::InvalidArgumentException );
	EXPECT_THROW( setup->addUniformParameter( "i", compound ), Vorcel::InvalidArgumentException );
	EXPECT_THROW( setup->addUniformParameter( "f", Vorcel::ConstDataPtr() ), Vorcel::InvalidArgumentException );
	EXPECT_FALSE( setup->hasCsValue() );
}

TEST_F( ShaderSetupTest, ValuesAreBoundAndTheirPredecessorsRestored )
{
	ConstShaderPtr shader = uniformsShader();
	// Distinct numbers make a transposed or shifted upload visible: transposed, this would read
	// back as 1, 4, 7 and so on.
	Imath::M33f m3( 1, 2, 3, 4, 5, 6, 7, 8, 9 );
	Imath::M44f m4( 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 );

	// `before` is set by the enclosing binding and `value` by the inner one. The two expected
	// lists of a row must be equally long, because a single length is used to read both.
	struct Case
	{
		const char *name;
		Vorcel::ConstDataPtr before;
		Vorcel::ConstDataPtr value;
		std::vector<float> expectedBefore;
		std::vector<float> expectedValue;
	};
	// Conversions follow the uniform's declared type. A bool takes any non-zero number as 1, so 5
	// reads back as 1. Integers drop the fraction towards zero, so -2.9 gives -2 and -4.5 gives
	// -4. Surplus numbers are left out: the box holds 4, 5, 6, 7 and the ivec3 takes 4, 5, 6. The
	// literal 2147483647.0f is rounded to 2147483648 as a float, and so is the integer maximum
	// when it is read back as one.
	const Case cases[] = {
		{ "b", new Vorcel::BoolData( true ), new Vorcel::BoolData( false ), { 1 }, { 0 } },
		{ "b", new Vorcel::IntData( 0 ), new Vorcel::IntData( 5 ), { 0 }, { 1 } },
		{ "i", new Vorcel::IntData( 3 ), new Vorcel::IntData( -7 ), { 3 }, { -7 } },
		{ "i", new Vorcel::BoolData( true ), new Vorcel::FloatData( -2.9f ), { 1 }, { -2 } },
		{ "i", new Vorcel::HalfData( Imath::half( 3.75f ) ), new Vorcel::DoubleData( 9.99 ), { 3 }, { 9 } },
		{ "i2", new Vorcel::V2iData( Imath::V2i( 1, 2 ) ), new Vorcel::V2fData( Imath::V2f( 3.5f, -4.5f ) ), { 1, 2 }, { 3, -4 } },
		{ "i3", new Vorcel::V3iData( Imath::V3i( 1, 2, 3 ) ), new Vorcel::Box2iData( Imath::Box2i( Imath::V2i( 4, 5 ), Imath::V2i( 6, 7 ) ) ), { 1, 2, 3 }, { 4, 5, 6 } },
		// Floating values beyond an integer's range take the range's nearer end, NaN takes 0.
		{ "i2", new Vorcel::V2iData( Imath::V2i( 1, 2 ) ), new Vorcel::V2fData( Imath::V2f( 1e20f, -1e20f ) ), { 1, 2 }, { 2147483647.0f, -2147483648.0f } },
		{ "i3", new Vorcel::V3iData( Imath::V3i( 1, 2, 3 ) ), new Vorcel::V3dData( Imath::V3d( std::nan( "" ), 3e9, -2147483648.5 ) ), { 1, 2, 3 }, { 0, 2147483647.0f, -2147483648.0f } },
		{ "f", new Vorcel::FloatData( 0.5f ), new Vorcel::IntData( 4 ), { 0.5f }, { 4 } },
		{ "f", new Vorcel::DoubleData( 0.25 ), new Vorcel::HalfData( Imath::half( 1.5f ) ), { 0.25f }, { 1.5f } },
		{ "f2", new Vorcel::V2fData( Imath::V2f( 1, 2 ) ), new Vorcel::V2dData( Imath::V2d( 3, 4 ) ), { 1, 2 }, { 3, 4 } },
		{ "f3", new Vorcel::Color3fData( Imath::Color3f( 1, 2, 3 ) ), new Vorcel::V3iData( Imath::V3i( 4, 5, 6 ) ), { 1, 2, 3 }, { 4, 5, 6 } },
		{ "f4", new Vorcel::Color4fData( Imath::Color4f( 1, 2, 3, 4 ) ), new Vorcel::QuatfData( Imath::Quatf( 5, 6, 7, 8 ) ), { 1, 2, 3, 4 }, { 5, 6, 7, 8 } },
		{ "m3", new Vorcel::M33fData( Imath::M33f() ), new Vorcel::M33fData( m3 ), matrixNumbers( Imath::M33f().getValue(), 9 ), matrixNumbers( m3.getValue(), 9 ) },
		{ "m4", new Vorcel::M44dData( Imath::M44d( m4 ) ), new Vorcel::M44fData( Imath::M44f() ), matrixNumbers( m4.getValue(), 16 ), matrixNumbers( Imath::M44f().getValue(), 16 ) },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		// The outer set-up holds the uniform at its "before" value while the inner one binds.
		Shader::SetupPtr outer = new Shader::Setup( shader );
		// Without an enclosing value the predecessor would be the default 0, and a binding that
		// merely cleared the uniform would pass as one that restored it.
		outer->addUniformParameter( c.name, c.before );
		Shader::SetupPtr inner = new Shader::Setup( shader );
		inner->addUniformParameter( c.name, c.value );

		const size_t n = c.expectedValue.size();
		{
			Shader::Setup::ScopedBinding outerBinding( *outer );
			// Stops the test if the starting value is not in place, since the checks on restoring
			// it would then mean nothing.
			ASSERT_EQ( uniformValue( shader.get(), c.name, n ), c.expectedBefore );
			{
				Shader::Setup::ScopedBinding innerBinding( *inner );
				EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( shader->program() ) );
				EXPECT_EQ( uniformValue( shader.get(), c.name, n ), c.expectedValue );
			}
			EXPECT_EQ( uniformValue( shader.get(), c.name, n ), c.expectedBefore );
			EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( shader->program() ) );
		}
		// The program need not be current to be queried. Matrices also start as all zeros after
		// linking, not as the identity, so zeros are right for each row.
		EXPECT_EQ( uniformValue( shader.get(), c.name, n ), std::vector<float>( n, 0.0f ) );
	}
}

TEST_F( ShaderSetupTest, ABindingInsideAnotherGivesBackTheEnclosingProgram )
{
	// The host's program, the enclosing binding's and the inner one's, the inner one of the same
	// shader or of another; the inner binding's value is back to the enclosing one's afterwards.
	ConstShaderPtr host = new Shader( "", "" );
	ConstShaderPtr a = uniformsShader();
	// The same uniforms with a different fragment stage, so this is a separate program with its
	// own value of "f".
	ConstShaderPtr b = new Shader( g_uniformsVertex, "void main() { gl_FragColor = vec4( 0.5 ); }\n" );
	for( const ConstShaderPtr &innerShader : { a, b } )
	{
		SCOPED_TRACE( innerShader == a ? "same shader" : "another shader" );
		Shader::SetupPtr outer = new Shader::Setup( a );
		outer->addUniformParameter( "f", new Vorcel::FloatData( 2 ) );
		Shader::SetupPtr inner = new Shader::Setup( innerShader );
		inner->addUniformParameter( "f", new Vorcel::FloatData( 3 ) );

		// With a program already in use, giving it back can be told apart from simply setting 0.
		glUseProgram( host->program() );
		{
			Shader::Setup::ScopedBinding outerBinding( *outer );
			{
				// Takes the enclosing binding as its second argument, so that one must outlive
				// this one; the nested scopes ensure it.
				Shader::Setup::ScopedBinding innerBinding( *inner, outerBinding );
				EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( innerShader->program() ) );
				EXPECT_EQ( uniformValue( innerShader.get(), "f", 1 ), std::vector<float>( 1, 3.0f ) );
			}
			EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( a->program() ) );
			// When both bindings use the same shader, the inner 3 has to be replaced by 2 again.
			// With another shader the outer program's value was never touched, because each
			// program stores its own.
			EXPECT_EQ( uniformValue( a.get(), "f", 1 ), std::vector<float>( 1, 2.0f ) );
		}
		EXPECT_EQ( currentInteger( GL_CURRENT_PROGRAM ), GLint( host->program() ) );
		EXPECT_EQ( uniformValue( a.get(), "f", 1 ), std::vector<float>( 1, 0.0f ) );
		glUseProgram( 0 );
	}
}

TEST_F( ShaderSetupTest, TwoValuesForOneUniformLeaveTheFirstAfterUnbinding )
{
	// Unbinding runs in binding order, not reversed: the second value restores what the first set.
	ConstShaderPtr shader = uniformsShader();
	Shader::SetupPtr outer = new Shader::Setup( shader );
	outer->addUniformParameter( "f", new Vorcel::FloatData( 5 ) );
	Shader::SetupPtr twice = new Shader::Setup( shader );
	twice->addUniformParameter( "f", new Vorcel::FloatData( 1 ) );
	twice->addUniformParameter( "f", new Vorcel::FloatData( 2 ) );

	Shader::Setup::ScopedBinding outerBinding( *outer );
	{
		// The trace for "f": the enclosing set-up makes it 5. The first value saves 5 and sets 1,
		// the second saves 1 and sets 2. Unbinding in the same order writes 5 and then 1, so 1 is
		// left. Reversing the order would leave 5 and change what this test pins down.
		Shader::Setup::ScopedBinding binding( *twice );
		EXPECT_EQ( uniformValue( shader.get(), "f", 1 ), std::vector<float>( { 2 } ) );
	}
	EXPECT_EQ( uniformValue( shader.get(), "f", 1 ), std::vector<float>( { 1 } ) );
}

TEST_F( ShaderSetupTest, ArrayUniformsAreSetWhole )
{
	ConstShaderPtr shader = uniformsShader();
	Imath::M33f first( 1, 2, 3, 4, 5, 6, 7, 8, 9 );
	Imath::M33f second( 11, 12, 13, 14, 15, 16, 17, 18, 19 );

	Shader::SetupPtr setup = new Shader::Setup( shader );
	// Two M33f values give the 18 numbers that the array needs; one would be refused.
	setup->addUniformParameter( "m3a", new Vorcel::M33fVectorData( { first, second } ) );
	// One number more than the four elements. The surplus is accepted and ignored, in contrast to
	// too few, which are refused.
	setup->addUniformParameter( "fa", new Vorcel::FloatVectorData( { 1, 2, 3, 4, 5 } ) );

	Shader::Setup::ScopedBinding binding( *setup );
	EXPECT_EQ( uniformValue( shader.get(), "m3a", 9, 0 ), matrixNumbers( first.getValue(), 9 ) );
	EXPECT_EQ( uniformValue( shader.get(), "m3a", 9, 1 ), matrixNumbers( second.getValue(), 9 ) );
	for( int e = 0; e < 4; ++e )
	{
		EXPECT_EQ( uniformValue( shader.get(), "fa", 1, e ), std::vector<float>( { float( e + 1 ) } ) );
	}
}

TEST_F( ShaderSetupTest, OnlyAFloatValueForCsCountsAsAColour )
{
	// In these two shaders Cs feeds gl_Position so that it stays active; an unused uniform could
	// be removed by the GLSL compiler and the name would then be ignored. For the mat3, using one
	// column is enough.
	const std::string intCsVertex = "#version 120\nuniform ivec3 Cs;\nvoid main() { gl_Position = gl_Vertex + vec4( Cs, 0 ); }\n";
	const std::string matCsVertex = "#version 120\nuniform mat3 Cs;\nvoid main() { gl_Position = gl_Vertex + vec4( Cs[0], 0 ); }\n";

	struct Case
	{
		const char *name;
		ConstShaderPtr shader;
		const char *uniform;
		Vorcel::ConstDataPtr data;
		bool expected;
	};
	// What counts is the declared type of the uniform, not the type of the data: integers given to
	// a vec3 Cs count, since they are stored as floats, while an ivec3 or a mat3 Cs does not. A
	// refused value must not set the flag either.
	const Case cases[] = {
		{ "vec3 Cs from a colour", uniformsShader(), "Cs", new Vorcel::Color3fData( Imath::Color3f( 1 ) ), true },
		{ "vec3 Cs from integers", uniformsShader(), "Cs", new Vorcel::V3iData( Imath::V3i( 1 ) ), true },
		{ "vec3 Cs refused", uniformsShader(), "Cs", new Vorcel::StringData( "red" ), false },
		{ "another float uniform", uniformsShader(), "f3", new Vorcel::Color3fData( Imath::Color3f( 1 ) ), false },
		{ "ivec3 Cs", new Shader( intCsVertex, g_passFragment ), "Cs", new Vorcel::V3iData( Imath::V3i( 1 ) ), false },
		{ "mat3 Cs", new Shader( matCsVertex, g_passFragment ), "Cs", new Vorcel::M33fData( Imath::M33f() ), false },
	};

	// Collects the warning that the refused row raises; its wording is tested with the other
	// refusals.
	CapturedMessages captured;
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		Shader::SetupPtr setup = new Shader::Setup( c.shader );
		setup->addUniformParameter( c.uniform, c.data );
		// The answer is known as soon as the value is added, with no binding needed.
		EXPECT_EQ( setup->hasCsValue(), c.expected );
	}
}

TEST_F( ShaderSetupTest, TexturesAreBoundOnTheirUnitsAndRestored )
{
	ConstShaderPtr shader = uniformsShader();
	const GLuint unit0 = shader->uniformParameter( "t0" )->textureUnit;
	const GLuint unit1 = shader->uniformParameter( "t1" )->textureUnit;
	// With a shared unit the two textures expected below would contradict each other, so there is
	// no point in going on.
	ASSERT_NE( unit0, unit1 );

	// What the host has bound on the two units beforehand.
	GLuint hostTextures[2];
	// Two different non-zero names, so that restoring them cannot be confused with unbinding. Each
	// becomes a 2-D texture when it is first bound below.
	glGenTextures( 2, hostTextures );
	const GLuint units[2] = { unit0, unit1 };
	for( int k = 0; k < 2; ++k )
	{
		glActiveTexture( GL_TEXTURE0 + units[k] );
		glBindTexture( GL_TEXTURE_2D, hostTextures[k] );
	}
	glActiveTexture( GL_TEXTURE0 );

	ColorTexturePtr texture = new ColorTexture( 2, 2 );
	GLint textureName = 0;
	{
		// Finds the texture's GL name by binding it and asking GL which one is bound.
		Texture::ScopedBinding b( *texture );
		textureName = currentInteger( GL_TEXTURE_BINDING_2D );
	}

	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addUniformParameter( "t0", ConstTexturePtr( texture ) );
	// A null texture is a value in its own right: it binds 0 on the unit and so displaces the
	// host's texture there, instead of leaving it in place.
	setup->addUniformParameter( "t1", ConstTexturePtr() );
	// A 3-D sampler has a unit, but no texture is bound to it.
	setup->addUniformParameter( "volume", ConstTexturePtr( texture ) );

	{
		Shader::Setup::ScopedBinding binding( *setup );
		const GLint expectedBound[2] = { textureName, 0 };
		for( int k = 0; k < 2; ++k )
		{
			// GL_TEXTURE_BINDING_2D answers for the active unit only, so the unit has to be
			// selected before each query.
			glActiveTexture( GL_TEXTURE0 + units[k] );
			EXPECT_EQ( currentInteger( GL_TEXTURE_BINDING_2D ), expectedBound[k] );
		}
		// A sampler uniform holds the number of its texture unit, not the name of the texture.
		EXPECT_EQ( uniformValue( shader.get(), "t0", 1 ), std::vector<float>( { float( unit0 ) } ) );
		EXPECT_EQ( uniformValue( shader.get(), "t1", 1 ), std::vector<float>( { float( unit1 ) } ) );
		glActiveTexture( GL_TEXTURE0 + shader->uniformParameter( "volume" )->textureUnit );
		EXPECT_EQ( currentInteger( GL_TEXTURE_BINDING_3D ), 0 );
		// Leave the unit where the binding put it, so the end shows where it puts it.
		glActiveTexture( GL_TEXTURE0 + unit1 );
	}

	// The active unit stays at the last texture value's.
	EXPECT_EQ( currentInteger( GL_ACTIVE_TEXTURE ), GLint( GL_TEXTURE0 + unit1 ) );
	for( int k = 0; k < 2; ++k )
	{
		glActiveTexture( GL_TEXTURE0 + units[k] );
		EXPECT_EQ( currentInteger( GL_TEXTURE_BINDING_2D ), GLint( hostTextures[k] ) );
		glBindTexture( GL_TEXTURE_2D, 0 );
	}
	glActiveTexture( GL_TEXTURE0 );
	glDeleteTextures( 2, hostTextures );
}

TEST_F( ShaderSetupTest, VertexAttributesTakeTheDataTypeAndTheAttributeSize )
{
	ConstShaderPtr shader = attributesShader();

	// `type` follows from the data and `size` from the attribute's declaration. `integer` tells
	// whether the shader receives the numbers as integers, which depends on the attribute and not
	// on the data.
	struct Case
	{
		const char *name;
		Vorcel::ConstDataPtr data;
		GLuint divisor;
		GLenum type;
		GLint size;
		bool integer;
	};
	// The same integers can go either way: V3i data for a vec3 is GL_INT converted to float, while
	// V2i data for an ivec2 stays integer. Plain arrays are split by the attribute's size, so nine
	// floats for a vec3 make three vertices and twelve halves for a vec4 make three elements.
	const Case cases[] = {
		{ "aVec3", new Vorcel::FloatVectorData( std::vector<float>( 9, 1.0f ) ), 0, GL_FLOAT, 3, false },
		// Three numbers per vertex read as consecutive vertices of a float attribute.
		{ "aFloat", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3 ) ), 0, GL_FLOAT, 1, false },
		{ "aVec2", new Vorcel::V2dVectorData( std::vector<Imath::V2d>( 3 ) ), 0, GL_DOUBLE, 2, false },
		{ "aVec4", new Vorcel::HalfVectorData( std::vector<Imath::half>( 12 ) ), 3, GL_HALF_FLOAT, 4, false },
		{ "aVec3", new Vorcel::V3iVectorData( std::vector<Imath::V3i>( 3 ) ), 0, GL_INT, 3, false },
		{ "aIVec2", new Vorcel::V2iVectorData( std::vector<Imath::V2i>( 3 ) ), 0, GL_INT, 2, true },
		{ "aInt", new Vorcel::UShortVectorData( std::vector<unsigned short>( 3 ) ), 2, GL_UNSIGNED_SHORT, 1, true },
		{ "aIVec3", new Vorcel::UCharVectorData( std::vector<unsigned char>( 9 ) ), 0, GL_UNSIGNED_BYTE, 3, true },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( std::string( c.name ) + " from " + c.data->typeName() );
		Shader::SetupPtr setup = new Shader::Setup( shader );
		setup->addVertexAttribute( c.name, c.data, c.divisor );

		const GLint arrayBufferBefore = currentInteger( GL_ARRAY_BUFFER_BINDING );
		{
			Shader::Setup::ScopedBinding binding( *setup );
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 1 );
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_TYPE ), GLint( c.type ) );
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_SIZE ), c.size );
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_INTEGER ), c.integer ? 1 : 0 );
			// Not normalized, so an integer 5 given to a float attribute arrives as 5.0 and not as
			// a fraction of the type's range.
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED ), 0 );
			// Stride 0 means tightly packed: each element starts where the previous one's `size`
			// numbers end.
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_STRIDE ), 0 );
			EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), GLint( c.divisor ) );
			EXPECT_NE( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING ), 0 );
			// The buffer is bound only while the pointer is set.
			EXPECT_EQ( currentInteger( GL_ARRAY_BUFFER_BINDING ), arrayBufferBefore );
		}
		EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 0 );
		// The divisor stays with the location, which other shaders use too. A leftover 3 would
		// make a later instanced draw advance that attribute only once in three instances.
		EXPECT_EQ( attributeState( shader.get(), c.name, GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), 0 );
	}
}

TEST_F( ShaderSetupTest, AnAttributeDrawsAtItsOwnDivisorAndIsLeftAtZeroWhateverTheHostOrAnotherValueSet )
{
	// Values for one attribute, bound in order: the divisor of the last holds during the binding,
	// and 0 afterwards, over a host's own divisor and through a nested binding of the same location.
	ConstShaderPtr shader = attributesShader();
	// One array serves all the values, so the divisor is the only thing that differs between them.
	const Vorcel::ConstDataPtr data = new Vorcel::FloatVectorData( std::vector<float>( 9, 1.0f ) );

	// `divisors` are added in order to one set-up and must not be empty, as the last one is read
	// with back(). An empty `nestedDivisors` means that no nested binding is made.
	struct Case
	{
		const char *name;
		GLuint hostDivisor;
		std::vector<GLuint> divisors;
		std::vector<GLuint> nestedDivisors;
	};
	const Case cases[] = {
		{ "the host's divisor, one value of divisor 0", 5, { 0 }, {} },
		{ "the host's divisor, one value of divisor 2", 5, { 2 }, {} },
		{ "an instanced value, then one of divisor 0", 0, { 3, 0 }, {} },
		{ "a value of divisor 0, then an instanced one", 4, { 0, 3 }, {} },
		{ "divisor 0 around an instanced nested binding", 6, { 0 }, { 2 } },
		{ "divisor 0 around a nested binding of divisor 0", 6, { 0 }, { 0 } },
	};

	const GLuint location = GLuint( shader->vertexAttribute( "aVec3" )->location );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		// Set again for each row, because the previous row's binding left the divisor at 0 and not
		// at the host's value.
		glVertexAttribDivisorARB( location, c.hostDivisor );

		Shader::SetupPtr setup = new Shader::Setup( shader );
		for( GLuint divisor : c.divisors )
		{
			setup->addVertexAttribute( "aVec3", data, divisor );
		}
		Shader::SetupPtr nested = new Shader::Setup( shader );
		for( GLuint divisor : c.nestedDivisors )
		{
			nested->addVertexAttribute( "aVec3", data, divisor );
		}

		{
			Shader::Setup::ScopedBinding binding( *setup );
			EXPECT_EQ( attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), GLint( c.divisors.back() ) );
			if( !c.nestedDivisors.empty() )
			{
				{
					Shader::Setup::ScopedBinding nestedBinding( *nested, binding );
					EXPECT_EQ( attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), GLint( c.nestedDivisors.back() ) );
				}
				// The nested binding leaves 0, which is also what the enclosing value asks for in
				// both nested rows.
				EXPECT_EQ( attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), 0 );
			}
		}
		EXPECT_EQ( attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_DIVISOR ), 0 );
		EXPECT_EQ( attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 0 );
	}
	glVertexAttribDivisorARB( location, 0 );
}

TEST_F( ShaderSetupTest, EveryAttributeDrawsFromItsOwnBufferWhicheverTheHostHasBound )
{
	// Distinct data, so distinct buffers. The set-up grows one attribute at a time and is bound after
	// each, past as many values as it holds in place.
	ConstShaderPtr shader = attributesShader();
	const std::vector<std::pair<const char *, Vorcel::ConstDataPtr>> attributes = {
		{ "aFloat", new Vorcel::FloatVectorData( std::vector<float>( 3, 1.0f ) ) },
		{ "aVec2", new Vorcel::V2fVectorData( std::vector<Imath::V2f>( 3, Imath::V2f( 2 ) ) ) },
		{ "aVec3", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 3 ) ) ) },
		{ "aVec4", new Vorcel::Color4fVectorData( std::vector<Imath::Color4f>( 3, Imath::Color4f( 4 ) ) ) },
		{ "aInt", new Vorcel::IntVectorData( std::vector<int>( 3, 5 ) ) },
		{ "aIVec2", new Vorcel::V2iVectorData( std::vector<Imath::V2i>( 3, Imath::V2i( 6 ) ) ) },
		{ "aIVec3", new Vorcel::V3iVectorData( std::vector<Imath::V3i>( 3, Imath::V3i( 7 ) ) ) },
	};
	// Converts the data through the default converter again and expects to get the very buffer the
	// set-up uses, which holds because equal data shares one buffer. The scoped binding puts the
	// previous array buffer back, so calling this inside the loops below does not disturb the
	// checks on the host's binding.
	const auto bufferName = []( const Vorcel::ConstDataPtr &data ) {
		ConstBufferPtr buffer = Vorcel::runTimeCast<const Buffer>( CachedConverter::defaultCachedConverter()->convert( data.get() ) );
		Buffer::ScopedBinding binding( *buffer, GL_ARRAY_BUFFER );
		return currentInteger( GL_ARRAY_BUFFER_BINDING );
	};
	// Only its name matters here; nothing draws from it.
	BufferPtr hostBuffer = new Buffer( nullptr, 16, GL_ARRAY_BUFFER, GL_STATIC_DRAW );
	const GLint hostBufferName = [&] {
		Buffer::ScopedBinding binding( *hostBuffer, GL_ARRAY_BUFFER );
		return currentInteger( GL_ARRAY_BUFFER_BINDING );
	}();

	Shader::SetupPtr setup = new Shader::Setup( shader );
	for( size_t n = 1; n <= attributes.size(); ++n )
	{
		// The same set-up is extended on each pass, so attributes added before an earlier binding
		// must still bind correctly beside the new one.
		setup->addVertexAttribute( attributes[n - 1].first, attributes[n - 1].second );
		// No buffer, one of the host's own, and the buffers of the first and of the last attribute.
		const GLint hostBindings[] = { 0, hostBufferName, bufferName( attributes[0].second ), bufferName( attributes[n - 1].second ) };
		// A host binding equal to the first or last attribute's buffer would expose a set-up that
		// misjudged which buffer is current while setting its pointers. On the first pass those
		// two are the same buffer.
		for( GLint host : hostBindings )
		{
			SCOPED_TRACE( std::to_string( n ) + " attributes, host buffer " + std::to_string( host ) );
			glBindBuffer( GL_ARRAY_BUFFER, GLuint( host ) );
			{
				Shader::Setup::ScopedBinding binding( *setup );
				for( size_t i = 0; i < n; ++i )
				{
					EXPECT_EQ( attributeState( shader.get(), attributes[i].first, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 1 ) << attributes[i].first;
					EXPECT_EQ( attributeState( shader.get(), attributes[i].first, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING ), bufferName( attributes[i].second ) ) << attributes[i].first;
				}
				EXPECT_EQ( currentInteger( GL_ARRAY_BUFFER_BINDING ), host );
			}
			EXPECT_EQ( currentInteger( GL_ARRAY_BUFFER_BINDING ), host );
			for( size_t i = 0; i < n; ++i )
			{
				EXPECT_EQ( attributeState( shader.get(), attributes[i].first, GL_VERTEX_ATTRIB_ARRAY_ENABLED ), 0 ) << attributes[i].first;
			}
		}
	}
	glBindBuffer( GL_ARRAY_BUFFER, 0 );
}

TEST_F( ShaderSetupTest, EqualVertexDataSharesOneBuffer )
{
	ConstShaderPtr shader = attributesShader();
	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addVertexAttribute( "aVec3", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 1, 2, 3 ) ) ) );
	// A separate object with equal contents, so sharing has to go by value and not by pointer. The
	// attribute reads two numbers per vertex where aVec3 reads three; that difference lies in the
	// pointer and not in the buffer, so one buffer can serve both.
	setup->addVertexAttribute( "aVec2", new Vorcel::V3fVectorData( std::vector<Imath::V3f>( 3, Imath::V3f( 1, 2, 3 ) ) ) );

	Shader::Setup::ScopedBinding binding( *setup );
	const GLint first = attributeState( shader.get(), "aVec3", GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING );
	EXPECT_NE( first, 0 );
	EXPECT_EQ( attributeState( shader.get(), "aVec2", GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING ), first );
}

TEST_F( ShaderSetupTest, IntegerAttributesReachTheShaderAsIntegers )
{
	// The fragment shows the sum of the attribute's components over 16: read through
	// glVertexAttribPointer an integer attribute would hold undefined values instead.
	struct Case
	{
		const char *declaration;
		const char *sum;
		Vorcel::ConstDataPtr data;
		int expected;
	};
	// The three vertices carry the same value, so it does not matter which of them supplies the
	// flat output. The sums stay between 0 and 16 to fit a colour channel: 7 + -2 = 5 gives 5 / 16
	// = 0.3125. The negative component also shows that the sign survives.
	const Case cases[] = {
		{ "int", "value", new Vorcel::IntVectorData( std::vector<int>( 3, 5 ) ), 5 },
		{ "int", "value", new Vorcel::UIntVectorData( std::vector<unsigned int>( 3, 9 ) ), 9 },
		{ "int", "value", new Vorcel::ShortVectorData( std::vector<short>( 3, 3 ) ), 3 },
		{ "ivec2", "value.x + value.y", new Vorcel::V2iVectorData( std::vector<Imath::V2i>( 3, Imath::V2i( 7, -2 ) ) ), 5 },
		{ "ivec3", "value.x + value.y + value.z", new Vorcel::V3iVectorData( std::vector<Imath::V3i>( 3, Imath::V3i( 1, 2, 8 ) ) ), 11 },
		// A float attribute given integers converts them.
		{ "float", "int( value )", new Vorcel::IntVectorData( std::vector<int>( 3, 6 ) ), 6 },
	};

	RenderTarget target( 4, Imath::M44f() );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( std::string( c.declaration ) + " from " + c.data->typeName() );
		// The attribute's type is part of the source, so each row needs its own program. The sum
		// is passed as `flat` because GLSL does not interpolate integers.
		ConstShaderPtr shader = new Shader(
			std::string( "#version 130\n" ) +
			"in vec3 vertexP;\n"
			"in " + c.declaration + " value;\n"
			"flat out int sum;\n"
			"void main() { gl_Position = vec4( vertexP, 1 ); sum = " + c.sum + "; }\n",
			"#version 130\n"
			"flat in int sum;\n"
			"void main() { gl_FragColor = vec4( float( sum ) / 16.0, 0, 0, 1 ); }\n"
		);
		Shader::SetupPtr setup = new Shader::Setup( shader );
		setup->addVertexAttribute( "vertexP", coveringTriangle() );
		setup->addVertexAttribute( "value", c.data );

		const Imath::Color4f colour = target.draw( [&] {
			Shader::Setup::ScopedBinding binding( *setup );
			glDrawArrays( GL_TRIANGLES, 0, 3 );
		} ).centre();
		// Neighbouring sums differ by 1 / 16 = 0.0625, far more than the tolerance, while 0.002
		// still allows for rounding to 8 bits, which is at most half of 1 / 255.
		EXPECT_NEAR( colour.r, c.expected / 16.0f, 0.002f );
	}
}

TEST_F( ShaderSetupTest, AnArrayOfNoValuesIsNeverBoundSoGLSelectionDrawsPastIt )
{
	// Mesa crashes drawing in GL_SELECT mode from an enabled array whose buffer has no storage. The
	// empty array is refused, the attribute takes its current value, and the triangle is hit.
	ConstShaderPtr shader = new Shader(
		"#version 120\n"
		"attribute vec3 vertexP;\n"
		"attribute float value;\n"
		"void main() { gl_Position = vec4( vertexP.xy, vertexP.z * value, 1 ); }\n",
		g_passFragment
	);
	Shader::SetupPtr setup = new Shader::Setup( shader );
	setup->addVertexAttribute( "vertexP", coveringTriangle() );
	{
		// The capture ends with this block, before anything is drawn.
		CapturedMessages captured;
		setup->addVertexAttribute( "value", new Vorcel::FloatVectorData() );
		expectMessages( captured.messages(), { { Vorcel::Msg::Warning, "Shader::Setup::addVertexAttribute", "Vertex attribute \"value\" has no values" } } );
	}

	std::vector<GLuint> selection( 64 );
	// GL requires the selection buffer to be set before GL_SELECT mode is entered.
	glSelectBuffer( GLsizei( selection.size() ), selection.data() );
	glRenderMode( GL_SELECT );
	// Name stack calls are ignored outside GL_SELECT mode, so they have to follow the switch. The
	// pushed 7 identifies the hit.
	glInitNames();
	glPushName( 7 );
	{
		Shader::Setup::ScopedBinding binding( *setup );
		// With its array disabled, `value` takes the attribute's current value, whose x is 0 by
		// default. Then z is vertexP.z * 0 = 0, which lies inside the clip volume, and the
		// triangle counts as a hit.
		glDrawArrays( GL_TRIANGLES, 0, 3 );
	}
	// Leaving GL_SELECT mode returns the number of hit records, or a negative number if the buffer
	// overflowed.
	const GLint records = glRenderMode( GL_RENDER );
	EXPECT_EQ( records, 1 );
	// A record holds the number of names, the least and greatest depth, and then the names, so
	// with one name pushed it is at index 3.
	EXPECT_EQ( selection[3], 7u );
}
