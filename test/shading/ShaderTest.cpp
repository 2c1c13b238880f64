/*
 * Checks the shader class against a live GL context: the built-in sources, the uniforms and
 * attributes it records, the messages it sends, the exceptions it throws and the GL objects it
 * deletes. Most tests compile small sources written in place and compare the recorded interface
 * with what GL reports for the same program, because locations and enumeration order are the
 * driver's choice. Leaks are found by counting live shader and program names before and after. The
 * sorting of link messages is tested through an internal function fed with hand-written text, so
 * it does not depend on what a driver logs.
 */
#include "CapturedMessages.h"
#include "GLTestFixture.h"
#include "ShadingTestSupport.h"

#include "../../src/shading/ShaderDetail.h"

#include "VorcelGL/Exception.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"

#include "Vorcel/RunTimeTyped.h"
#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <chrono>
#include <random>
#include <string>
#include <vector>

using namespace VorcelGL;
using namespace VorcelGLTest;

namespace
{

// Adds nothing to the GL fixture; it gives these tests a suite name of their own.
class ShaderTest : public GLTest
{
};

// Every live shader and program name; both share one name space in the drivers we use, and
// a test makes far fewer than this.
int liveGLObjects()
{
	// Objects made elsewhere, such as the built-in shaders, are counted too, so a single result
	// means little; tests compare two.
	int count = 0;
	// Starts at 1 because 0 does not name a shader or a program.
	for( GLuint name = 1; name < 4096; ++name )
	{
		// A name is a shader, a program or neither, so this adds 1 or 0.
		count += glIsShader( name ) || glIsProgram( name );
	}
	return count;
}

std::vector<std::string> uniformNames( const Shader &shader )
{
	// The query appends to what it is given, so the list has to start empty to hold this shader's
	// names alone.
	std::vector<std::string> names;
	shader.uniformParameterNames( names );
	return names;
}

std::vector<std::string> attributeNames( const Shader &shader )
{
	std::vector<std::string> names;
	shader.vertexAttributeNames( names );
	return names;
}

// What GL itself reports as active, to be sure a test looks at names GL does enumerate.
std::vector<std::string> activeNames( GLuint program, GLenum countQuery, GLenum lengthQuery, bool attributes )
{
	// GL's maximum length includes the terminating null and is 0 when nothing is active.
	GLint count = 0, length = 0;
	glGetProgramiv( program, countQuery, &count );
	glGetProgramiv( program, lengthQuery, &length );
	std::vector<std::string> names;
	for( GLint i = 0; i < count; ++i )
	{
		// Filled with zeros and one longer than the maximum, so the name is terminated and data()
		// can be used even with a length of 0.
		std::vector<char> name( length + 1, 0 );
		GLint size = 0;
		GLenum type = 0;
		if( attributes )
		{
			glGetActiveAttrib( program, i, length, nullptr, &size, &type, name.data() );
		}
		else
		{
			glGetActiveUniform( program, i, length, nullptr, &size, &type, name.data() );
		}
		names.push_back( name.data() );
	}
	return names;
}

// Reads nothing from the vertex stage and has no uniforms, so the interface a test sees comes from
// its vertex source alone.
const std::string g_passFragment = "void main() { gl_FragColor = vec4( 1 ); }\n";

} // namespace

// The ids are compared as written-out numbers, and the base id shows that the class derives
// directly from RunTimeTyped.
TEST_F( ShaderTest, IsRunTimeTypedAndRegistered )
{
	ConstShaderPtr shader = new Shader( "", "" );
	EXPECT_EQ( shader->typeId(), Vorcel::TypeId( 105010 ) );
	EXPECT_STREQ( shader->typeName(), "VorcelGL::Shader" );
	EXPECT_TRUE( shader->isInstanceOf( "VorcelGL::Shader" ) );
	EXPECT_TRUE( shader->isInstanceOf( Vorcel::RunTimeTyped::staticTypeId() ) );
	EXPECT_STREQ( Vorcel::RunTimeTyped::typeNameFromTypeId( Vorcel::TypeId( 105010 ) ), "VorcelGL::Shader" );
	EXPECT_EQ( Vorcel::RunTimeTyped::baseTypeId( Vorcel::TypeId( 105010 ) ), Vorcel::RunTimeTyped::staticTypeId() );
}

// An empty source selects a built-in stage, but the getters return what the caller passed and not
// the text that was compiled. The default geometry source is itself empty, so there is no built-in
// geometry stage to select.
TEST_F( ShaderTest, EmptySourcesCompileTheDefaultsYetReadBackEmpty )
{
	ConstShaderPtr shader = new Shader( "", "", "" );
	EXPECT_EQ( shader->vertexSource(), "" );
	EXPECT_EQ( shader->geometrySource(), "" );
	EXPECT_EQ( shader->fragmentSource(), "" );
	EXPECT_EQ( Shader::defaultGeometrySource(), "" );
	EXPECT_TRUE( glIsProgram( shader->program() ) );

	// The default vertex stage's interface is there.
	ASSERT_NE( shader->uniformParameter( "Cs" ), nullptr );
	// Compares pointers: the shortcut leads to the same record as the lookup by name, not to a
	// copy.
	EXPECT_EQ( shader->csParameter(), shader->uniformParameter( "Cs" ) );
	EXPECT_EQ( shader->uniformParameter( "Cs" )->type, GLenum( GL_FLOAT_VEC3 ) );
	ASSERT_NE( shader->vertexAttribute( "vertexP" ), nullptr );
	EXPECT_EQ( shader->vertexAttribute( "vertexP" )->type, GLenum( GL_FLOAT_VEC3 ) );
}

// Calling twice and comparing pointers shows that one shared object is handed out. The facing
// ratio shader reads back empty in both stages, since it is what the default sources give.
TEST_F( ShaderTest, BuiltInShadersAreMadeOnceFromTheBuiltInSources )
{
	const Shader *constant = Shader::constant();
	EXPECT_EQ( Shader::constant(), constant );
	EXPECT_EQ( constant->vertexSource(), "" );
	EXPECT_EQ( constant->fragmentSource(), Shader::constantFragmentSource() );

	const Shader *facingRatio = Shader::facingRatio();
	EXPECT_EQ( Shader::facingRatio(), facingRatio );
	EXPECT_NE( facingRatio, constant );
	EXPECT_EQ( facingRatio->vertexSource(), "" );
	EXPECT_EQ( facingRatio->fragmentSource(), "" );

	// Its includes are not the library's to give: it must come through the preprocessor first.
	EXPECT_NE( Shader::lambertFragmentSource().find( "#include \"VorcelGL/Lights.h\"" ), std::string::npos );
}

TEST_F( ShaderTest, BuiltInSourcesKeepTheLinesAndNamesTheirInterfaceFixesInOrder )
{
	// Each source as its users and the include files rely on it: the version line first, or none at
	// all (the guard then chooses the qualifiers), and the fixed lines further on in this order.
	struct Case { const char *name; const std::string &source; const char *versionLine; std::vector<std::string> lines; };
	const Case cases[] = {
		{
			"default vertex", Shader::defaultVertexSource(), "#version 120\n",
			{
				"#if __VERSION__ <= 120\n#define in attribute\n#define out varying\n#endif\n",
				"uniform vec3 Cs = vec3( 1, 1, 1 );", "uniform bool vertexCsActive = false;", "uniform bool vertexNActive = false;",
				"in vec3 vertexP;", "in vec3 vertexN;", "in vec2 vertexuv;", "in vec3 vertexCs;",
				"out vec3 geometryI;", "out vec3 geometryP;", "out vec3 geometryN;", "out vec2 geometryuv;", "out vec3 geometryCs;",
				"out vec3 fragmentI;", "out vec3 fragmentP;", "out vec3 fragmentN;", "out vec2 fragmentuv;", "out vec3 fragmentCs;",
				"geometryCs = mix( Cs, vertexCs, float( vertexCsActive ) );",
			}
		},
		{
			"facing ratio", Shader::defaultFragmentSource(), nullptr,
			{ "#if __VERSION__ <= 120\n#define in varying\n#endif\n", "in vec3 fragmentI;", "in vec3 fragmentN;", "in vec3 fragmentCs;", "faceforward( fragmentN, -fragmentI, fragmentN )" }
		},
		{
			"constant", Shader::constantFragmentSource(), nullptr,
			{ "#if __VERSION__ <= 120\n#define in varying\n#endif\n", "in vec3 fragmentCs;", "gl_FragColor = vec4( fragmentCs, 1 );" }
		},
		{
			"Lambert", Shader::lambertFragmentSource(), nullptr,
			{
				"#if __VERSION__ <= 120\n#define in varying\n#endif\n",
				"#include \"VorcelGL/Lights.h\"", "#include \"VorcelGL/ColorAlgo.h\"", "#include \"VorcelGL/Diffuse.h\"",
				"in vec3 fragmentP;", "in vec3 fragmentN;", "in vec3 fragmentCs;",
				"lights( fragmentP, Cl, L, gl_MaxLights );", "vlDiffuse( fragmentP, n, Cl, L, gl_MaxLights )", "gl_FragColor = vec4( Cdiffuse, 1.0 );"
			}
		},
		{
			"the selector's ID stage", Selector::defaultIDShader()->fragmentSource(), "#version 330\n",
			{ "uniform uint vorcelGLNameIn;", "layout( location = 0 ) out uint vorcelGLNameOut;", "vorcelGLNameOut = vorcelGLNameIn;" }
		},
	};
	for( const Case &c : cases )
	{
		SCOPED_TRACE( c.name );
		if( c.versionLine )
		{
			// Compares just the first characters, as many as the version line has, because GLSL
			// wants the version before other code.
			EXPECT_EQ( c.source.compare( 0, std::string( c.versionLine ).size(), c.versionLine ), 0 ) << c.source;
		}
		else
		{
			EXPECT_EQ( c.source.find( "#version" ), std::string::npos ) << c.source;
		}
		// Moves past each match, so a line is looked for after the one before it. A line that
		// exists but comes too early in the source is therefore reported as not found.
		size_t from = 0;
		for( const std::string &line : c.lines )
		{
			const size_t at = c.source.find( line, from );
			// A fatal check, because adding a length to npos would wrap round and give a
			// meaningless offset.
			ASSERT_NE( at, std::string::npos ) << "\"" << line << "\" after offset " << from << " of\n" << c.source;
			from = at + line.size();
		}
	}
	EXPECT_EQ( Shader::defaultGeometrySource(), "" );
}

// The vertex stage picks the colour with mix( Cs, vertexCs, float( vertexCsActive ) ). With the
// flag off the weight is 0 and red is the uniform's 0.25; with it on the weight is 1 and red is
// the vertex value 0.5.
TEST_F( ShaderTest, DefaultSourcesDrawTheColourTheirInterfaceIsGiven )
{
	// Facing the eye straight on under an orthographic projection, the facing ratio is 1, so both
	// built-in fragment stages show the colour: the uniform unless the per-vertex colour is active.
	struct Case
	{
		const char *name;
		const Shader *shader;
		bool perVertex;
		Imath::Color3f expected;
	};
	const Case cases[] = {
		{ "constant, uniform", Shader::constant(), false, Imath::Color3f( 0.25f, 0.5f, 0.75f ) },
		{ "constant, per vertex", Shader::constant(), true, Imath::Color3f( 0.5f, 0.25f, 1.0f ) },
		{ "facing ratio, uniform", Shader::facingRatio(), false, Imath::Color3f( 0.25f, 0.5f, 0.75f ) },
		{ "facing ratio, per vertex", Shader::facingRatio(), true, Imath::Color3f( 0.5f, 0.25f, 1.0f ) },
	};

	// One target serves all the cases. Neighbouring cases expect different colours, so a draw that
	// changed nothing would not pass on the pixel left by the one before.
	RenderTarget target( 4, Imath::M44f() );
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		Shader::SetupPtr setup = new Shader::Setup( c.shader );
		setup->addVertexAttribute( "vertexP", coveringTriangle() );
		// Set in the per-vertex cases too, so those show that the vertex colour replaces the
		// uniform.
		setup->addUniformParameter( "Cs", new Vorcel::Color3fData( Imath::Color3f( 0.25f, 0.5f, 0.75f ) ) );
		if( c.perVertex )
		{
			// One value for each of the three vertices, all equal, so the interpolated colour is
			// the same across the triangle.
			setup->addVertexAttribute( "vertexCs", new Vorcel::Color3fVectorData( std::vector<Imath::Color3f>( 3, Imath::Color3f( 0.5f, 0.25f, 1.0f ) ) ) );
			setup->addUniformParameter( "vertexCsActive", new Vorcel::BoolData( true ) );
		}

		const Imath::Color4f colour = target.draw( [&] {
			Shader::Setup::ScopedBinding binding( *setup );
			glDrawArrays( GL_TRIANGLES, 0, 3 );
		} ).centre();
		// Color3f derives from Imath's three-component vector, so its red, green and blue are read
		// as x, y and z.
		EXPECT_NEAR( colour.r, c.expected.x, 0.01f );
		EXPECT_NEAR( colour.g, c.expected.y, 0.01f );
		EXPECT_NEAR( colour.b, c.expected.z, 0.01f );
		EXPECT_NEAR( colour.a, 1.0f, 0.01f );
	}
}

TEST_F( ShaderTest, OnlyTwoAndThreeDimensionalSamplersTakeTextureUnits )
{
	// Each sampler is read and feeds the output, because a uniform that the compiler drops would
	// not be enumerated. The compatibility profile is asked for because the source uses gl_Vertex
	// alongside the newer texture functions.
	ConstShaderPtr shader = new Shader(
		"#version 150 compatibility\n"
		"uniform sampler2D a;\n"
		"uniform float b;\n"
		"uniform sampler3D c;\n"
		"uniform samplerCube d;\n"
		"uniform usampler2D e;\n"
		"uniform sampler2D f;\n"
		"out vec4 colour;\n"
		"void main()\n"
		"{\n"
		"	gl_Position = gl_Vertex;\n"
		"	colour = texture( a, vec2( 0 ) ) + b + texture( c, vec3( 0 ) ) + texture( d, vec3( 0 ) ) + vec4( texture( e, vec2( 0 ) ) ) + texture( f, vec2( 0 ) );\n"
		"}\n",
		"#version 150 compatibility\n"
		"in vec4 colour;\n"
		"void main() { gl_FragColor = colour; }\n"
	);

	// Units follow the order in which GL enumerates the uniforms, so take that order from GL.
	GLuint nextUnit = 0;
	for( const auto &name : activeNames( shader->program(), GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH, false ) )
	{
		SCOPED_TRACE( name );
		const Shader::Parameter *parameter = shader->uniformParameter( name );
		ASSERT_NE( parameter, nullptr );
		const bool takesUnit = parameter->type == GL_SAMPLER_2D || parameter->type == GL_SAMPLER_3D;
		// The counter advances just for the types that take a unit, since the other arm of the
		// conditional leaves it alone. If GL lists the uniforms as a, b, c, d, e, f, the units are
		// 0, 0, 1, 0, 0, 2.
		EXPECT_EQ( parameter->textureUnit, takesUnit ? nextUnit++ : 0u );
		EXPECT_EQ( parameter->location, glGetUniformLocation( shader->program(), name.c_str() ) );
	}
	// Three samplers count: a, c and f.
	EXPECT_EQ( nextUnit, 3u );
	// Unit 0 is also the unit of the first sampler that takes one, so the number alone does not
	// say whether a uniform has a unit; the type has to be looked at as well.
	EXPECT_EQ( shader->uniformParameter( "d" )->textureUnit, 0u );
	EXPECT_EQ( shader->uniformParameter( "e" )->textureUnit, 0u );
	EXPECT_EQ( shader->uniformParameter( "b" )->textureUnit, 0u );
}

// GL lists an array under the name of its first element, such as "lights[0]". The record drops the
// "[0]" when the array has more than one element, while an array of one keeps it, so a lookup has
// to use the name in that form.
TEST_F( ShaderTest, UniformArraysAreRecordedUnderTheirCutName )
{
	// The four lights are all read, because GL may report a smaller size for an array whose last
	// elements are unused.
	ConstShaderPtr shader = new Shader(
		"uniform vec3 lights[4];\n"
		"uniform float one[1];\n"
		"void main()\n"
		"{\n"
		"	gl_Position = gl_Vertex + vec4( lights[0] + lights[1] + lights[2] + lights[3], one[0] );\n"
		"}\n",
		g_passFragment
	);

	struct Case
	{
		const char *name;
		bool found;
		// Not compared in the rows where the name is not found.
		GLint size;
	};
	const Case cases[] = {
		{ "lights", true, 4 },
		{ "lights[0]", false, 0 },
		{ "one[0]", true, 1 },
		{ "one", false, 0 },
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		const Shader::Parameter *parameter = shader->uniformParameter( c.name );
		ASSERT_EQ( parameter != nullptr, c.found );
		if( parameter )
		{
			EXPECT_EQ( parameter->size, c.size );
			// GL accepts an array's name with or without "[0]" for the first element, so the
			// recorded name can be passed on as it is.
			EXPECT_EQ( parameter->location, glGetUniformLocation( shader->program(), c.name ) );
		}
	}
}

// The source uses a built-in matrix and gl_Vertex so that GL has built-in names to enumerate. The
// recorded lists must hold the declared names and nothing else.
TEST_F( ShaderTest, BuiltInNamesAreNeverRecorded )
{
	ConstShaderPtr shader = new Shader(
		"attribute vec3 P;\n"
		"uniform float scale;\n"
		"void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex + vec4( P * scale, 0 ); }\n",
		g_passFragment
	);

	struct Case
	{
		const char *what;
		std::vector<std::string> active;
		std::vector<std::string> recorded;
		std::vector<std::string> expected;
	};
	const Case cases[] = {
		{
			"uniforms",
			activeNames( shader->program(), GL_ACTIVE_UNIFORMS, GL_ACTIVE_UNIFORM_MAX_LENGTH, false ),
			uniformNames( *shader ),
			{ "scale" },
		},
		{
			"attributes",
			activeNames( shader->program(), GL_ACTIVE_ATTRIBUTES, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, true ),
			attributeNames( *shader ),
			{ "P" },
		},
	};
	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.what );
		bool glReportsBuiltIn = false;
		for( const auto &name : c.active )
		{
			// Compares the first three characters; a shorter name such as "P" is compared as far
			// as it goes and does not match.
			glReportsBuiltIn = glReportsBuiltIn || name.compare( 0, 3, "gl_" ) == 0;
		}
		// Otherwise this test would show nothing.
		ASSERT_TRUE( glReportsBuiltIn );
		EXPECT_EQ( c.recorded, c.expected );
	}
	EXPECT_EQ( shader->uniformParameter( "gl_ModelViewProjectionMatrix" ), nullptr );
	EXPECT_EQ( shader->vertexAttribute( "gl_Vertex" ), nullptr );
}

// Both spellings of the array's name are looked up, so it is not merely stored under the other
// one. P has to be recorded all the same: skipping an array does not end the collecting. Version
// 150 is asked for because GLSL 1.20 has no attribute arrays.
TEST_F( ShaderTest, AttributeArraysAreNotRecorded )
{
	ConstShaderPtr shader = new Shader(
		"#version 150 compatibility\n"
		"in vec4 weights[2];\n"
		"in vec3 P;\n"
		"void main() { gl_Position = weights[0] + weights[1] + vec4( P, 1 ); }\n",
		g_passFragment
	);

	EXPECT_EQ( shader->vertexAttribute( "weights" ), nullptr );
	EXPECT_EQ( shader->vertexAttribute( "weights[0]" ), nullptr );
	ASSERT_NE( shader->vertexAttribute( "P" ), nullptr );
	// The fields are type, size, location and texture unit, the last being 0 for an attribute. The
	// location is taken from GL, because the linker chooses it.
	const Shader::Parameter expected = { GL_FLOAT_VEC3, 1, glGetAttribLocation( shader->program(), "P" ), 0 };
	EXPECT_EQ( *shader->vertexAttribute( "P" ), expected );
	EXPECT_EQ( attributeNames( *shader ), std::vector<std::string>( { "P" } ) );
}

TEST_F( ShaderTest, NameListsAreAppendedInAscendingOrder )
{
	ConstShaderPtr shader = new Shader(
		"attribute vec3 zeta;\n"
		"attribute vec3 alpha;\n"
		"uniform float z;\n"
		"uniform float a;\n"
		"uniform float m;\n"
		"void main() { gl_Position = vec4( zeta + alpha, z + a + m ); }\n",
		g_passFragment
	);

	// "kept" sorts after "a", yet it stays in front: entries already in the list are neither
	// cleared nor sorted in with the new ones. The source declares the names in another order, so
	// the ascending order is not just that of declaration.
	std::vector<std::string> uniforms = { "kept" };
	shader->uniformParameterNames( uniforms );
	EXPECT_EQ( uniforms, std::vector<std::string>( { "kept", "a", "m", "z" } ) );

	std::vector<std::string> attributes = { "kept" };
	shader->vertexAttributeNames( attributes );
	EXPECT_EQ( attributes, std::vector<std::string>( { "kept", "alpha", "zeta" } ) );
}

TEST_F( ShaderTest, AStageThatCompilesWithALogIsReportedAsAWarning )
{
	// The driver warns about reading an uninitialised variable, and compiles it. Mesa's shader cache
	// skips the compile, log and all, for a source it has seen before: make this one new every run.
	const std::string unique = "// " + std::to_string( std::random_device()() ) + " " + std::to_string( std::chrono::steady_clock::now().time_since_epoch().count() ) + "\n";
	// Has to exist before the shader is made, since the compile log is reported during
	// construction.
	CapturedMessages captured;
	ConstShaderPtr shader = new Shader( "", unique + "void main() { float x; gl_FragColor = vec4( x ); }\n" );

	const auto messages = captured.messages();
	// Fatal, because the lines below read the first message.
	ASSERT_EQ( messages.size(), 1u );
	EXPECT_EQ( messages[0].level, Vorcel::Msg::Warning );
	EXPECT_EQ( messages[0].context, "VorcelGL::Shader" );
	// The rest of the log is the driver's own wording, so just this word is looked for.
	EXPECT_NE( messages[0].message.find( "warning" ), std::string::npos ) << messages[0].message;
}

// The cases fail at different points, so a different set of GL objects exists each time: a later
// stage after a good one, the first stage, a geometry stage, and the link once its stages have
// compiled. In the last case the fragment source compiles but has no main function, which is what
// the link log complains of.
TEST_F( ShaderTest, FailuresThrowTheLogAndLeaveNoGLObjects )
{
	struct Case
	{
		const char *name;
		std::string vertex;
		std::string geometry;
		std::string fragment;
		const char *logExcerpt;
	};
	const Case cases[] = {
		{ "fragment after a good vertex stage", "", "", "void main() { gl_FragColor = vec4( 1 ) }\n", "error" },
		{ "vertex", "void main() { gl_Position = undeclared; }\n", "", "", "undeclared" },
		{
			"geometry between good stages", "",
			"#version 150\nlayout( points ) in;\nlayout( points, max_vertices = 1 ) out;\nvoid main() { EmitVertex() }\n",
			"", "error"
		},
		{ "link", "void main() { gl_Position = gl_Vertex; }\n", "", "void helper() {}\n", "main" },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		// Taken anew for each case, so objects left behind by one are not blamed on the next.
		const int before = liveGLObjects();
		// Stays empty if nothing is thrown, in which case the search for the excerpt fails as
		// well.
		std::string message;
		try
		{
			Shader shader( c.vertex, c.geometry, c.fragment );
			ADD_FAILURE() << "no exception";
		}
		catch( const VorcelGL::Exception &e )
		{
			message = e.what();
		}
		EXPECT_NE( message.find( c.logExcerpt ), std::string::npos ) << message;
		EXPECT_EQ( liveGLObjects(), before );
	}
}

TEST_F( ShaderTest, DestructionDeletesEveryGLObject )
{
	const int before = liveGLObjects();
	{
		// This geometry stage writes none of the default fragment stage's inputs: the link warns.
		CapturedMessages captured;
		ConstShaderPtr shader = new Shader(
			"",
			"#version 150 compatibility\nlayout( triangles ) in;\nlayout( triangle_strip, max_vertices = 3 ) out;\n"
			"void main() { for( int i = 0; i < 3; ++i ) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } }\n",
			""
		);
		// Three stages and the program. The stage objects still exist after the link, so
		// destruction has four names to delete.
		EXPECT_EQ( liveGLObjects(), before + 4 );
	}
	EXPECT_EQ( liveGLObjects(), before );
}

// The log is split into lines. Those that fit the known sentence from start to end are gathered
// into one debug message and the others into one warning, with the debug message sent first. In
// the mixed case "something odd" comes first in the log but second in the reports.
TEST_F( ShaderTest, LinkLogLinesAboutUnreadVertexOutputsGoToDebug )
{
	const std::string unread1 = "WARNING: Output of vertex shader 'geometryP' not read by fragment shader";
	const std::string unread2 = "WARNING: Output of vertex shader 'geometryN' not read by fragment shader";

	struct Report
	{
		Vorcel::Msg::Level level;
		std::string message;
	};
	struct Case
	{
		const char *name;
		std::string log;
		std::vector<Report> expected;
	};
	// The match is strict: a full stop after the phrase or a lower-case "warning" makes a line an
	// ordinary warning. Lines are put together again with a newline after each, so an unterminated
	// last line gains one. A log with no text sends nothing.
	const Case cases[] = {
		{ "only unread outputs", unread1 + "\n" + unread2 + "\n", { { Vorcel::Msg::Debug, unread1 + "\n" + unread2 + "\n" } } },
		{
			"mixed: debug first, then warning", "something odd\n" + unread1 + "\n",
			{ { Vorcel::Msg::Debug, unread1 + "\n" }, { Vorcel::Msg::Warning, "something odd\n" } }
		},
		{ "empty lines dropped, last line unterminated", "\n\nsomething odd", { { Vorcel::Msg::Warning, "something odd\n" } } },
		{ "phrase not at the very end", unread1 + ".\n", { { Vorcel::Msg::Warning, unread1 + ".\n" } } },
		{ "case differs", "warning: Output of vertex shader 'x' not read by fragment shader\n", { { Vorcel::Msg::Warning, "warning: Output of vertex shader 'x' not read by fragment shader\n" } } },
		{ "nothing but newlines", "\n\n", {} },
	};

	for( const auto &c : cases )
	{
		SCOPED_TRACE( c.name );
		CapturedMessages captured;
		Detail::reportLinkLog( c.log );
		std::vector<ExpectedMessage> expected;
		for( const Report &r : c.expected )
		{
			// The context is the same for each report, so the table leaves it out and it is added
			// here.
			expected.push_back( { r.level, "VorcelGL::Shader", r.message } );
		}
		expectMessages( captured.messages(), expected );
	}
}
