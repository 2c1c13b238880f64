/*
 * Builds a GL program from GLSL source texts and answers questions about it without going back to
 * GL. The whole build runs in the constructor of Implementation: compile each stage, link, then
 * record the active uniforms and vertex attributes by name. A failure on the way releases the GL
 * objects made so far and throws, so a Shader that exists has linked. The accessors of Shader then
 * read the recorded state, and the pointers and references they return lead into that state. The
 * built-in source texts and two shared shaders, made on first request, sit beside this, and the
 * link log is sorted by importance before it is reported.
 */
#include "VorcelGL/Shader.h"

#include "KeptPrograms.h"
#include "ShaderDetail.h"
#include "../resources/ExceptionDetail.h"

#include "VorcelGL/Exception.h"

#include "Vorcel/MessageHandler.h"

#include <map>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Shader )

namespace
{

const char *g_context = "VorcelGL::Shader";

bool startsWith( const std::string &s, const std::string &prefix )
{
	// compare() cuts the count down to what s holds, so a text shorter than the prefix is simply
	// unequal.
	return s.compare( 0, prefix.size(), prefix ) == 0;
}

bool endsWith( const std::string &s, const std::string &suffix )
{
	// The size test must come first: with a shorter s the unsigned subtraction would wrap round
	// and compare() would throw std::out_of_range.
	return s.size() >= suffix.size() && s.compare( s.size() - suffix.size(), suffix.size(), suffix ) == 0;
}

// glGetShaderInfoLog or glGetProgramInfoLog: GLEW's entry points, read at the call.
typedef void (GLAPIENTRY *InfoLogFunction)( GLuint object, GLsizei bufferSize, GLsizei *length, GLchar *log );

std::string infoLog( InfoLogFunction getLog, GLuint object, GLint length )
{
	// Zero-filled, so a log GL does not terminate still ends.
	std::vector<char> log( length + 1, 0 );
	// GL is told the length without the extra byte, so that byte stays zero: a length of 5 gives a
	// buffer of 6 whose last element GL never writes.
	getLog( object, length, nullptr, log.data() );
	return log.data();
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

class Shader::Implementation : public Vorcel::RefCounted
{

	public :

		Implementation( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource )
			:	vertexSource( vertexSource ), geometrySource( geometrySource ), fragmentSource( fragmentSource ),
				vertexShader( 0 ), geometryShader( 0 ), fragmentShader( 0 ), program( 0 ), csParameter( nullptr )
		{
			// Runs ahead of the first GL call, while no GL object exists that would need
			// releasing.
			Detail::checkEntryPoints(
				glCreateShader, glShaderSource, glCompileShader, glGetShaderiv, glGetShaderInfoLog, glDeleteShader,
				glCreateProgram, glAttachShader, glLinkProgram, glGetProgramiv, glGetProgramInfoLog, glDeleteProgram,
				glGetActiveUniform, glGetUniformLocation, glGetActiveAttrib, glGetAttribLocation
			);
			// The fallback is only compiled, not stored: vertexSource() and fragmentSource() still
			// return the texts the caller gave. Both sides of each choice are existing strings, so
			// the references bind without a copy.
			const std::string &vertex = vertexSource.empty() ? defaultVertexSource() : vertexSource;
			const std::string &fragment = fragmentSource.empty() ? defaultFragmentSource() : fragmentSource;

			compile( vertex, GL_VERTEX_SHADER, vertexShader );
			// There is no fallback here: an empty geometry text leaves geometryShader at 0, and
			// the program links without that stage.
			compile( geometrySource, GL_GEOMETRY_SHADER, geometryShader );
			compile( fragment, GL_FRAGMENT_SHADER, fragmentShader );

			program = glCreateProgram();
			glAttachShader( program, vertexShader );
			if( geometryShader )
			{
				glAttachShader( program, geometryShader );
			}
			glAttachShader( program, fragmentShader );
			glLinkProgram( program );

			// Starts as failure, so a query that writes nothing is not taken for a successful
			// link.
			GLint linkStatus = 0;
			GLint logLength = 0;
			glGetProgramiv( program, GL_LINK_STATUS, &linkStatus );
			glGetProgramiv( program, GL_INFO_LOG_LENGTH, &logLength );
			if( !linkStatus )
			{
				std::string message = "Unknown linking error.";
				if( logLength )
				{
					message = infoLog( glGetProgramInfoLog, program, logLength );
				}
				// The log is read before this, since it goes with the program. The release has to
				// be explicit because the destructor does not run for an object whose constructor
				// throws.
				release();
				throw Exception( message );
			}
			// GL counts the terminating null, so a length of 1 is an empty log.
			if( logLength > 1 )
			{
				Detail::reportLinkLog( infoLog( glGetProgramInfoLog, program, logLength ) );
			}

			// GL has active uniforms and attributes to list only once the program has linked.
			recordUniforms();
			recordAttributes();
		}

		~Implementation() override
		{
			// These are GL calls, so the last reference must be dropped while a suitable context
			// is current.
			release();
		}

		const std::string vertexSource;
		const std::string geometrySource;
		const std::string fragmentSource;

		GLuint vertexShader;
		GLuint geometryShader;
		GLuint fragmentShader;
		GLuint program;

		typedef std::map<std::string, Parameter> ParameterMap;
		ParameterMap uniformParameters;
		ParameterMap vertexAttributes;
		// Points into uniformParameters, or is null when the program has no active uniform named
		// "Cs". Map entries keep their address as others are added, so a container that moves its
		// elements could not take the map's place here.
		const Parameter *csParameter;

	private :

		void compile( const std::string &source, GLenum type, GLuint &shader )
		{
			if( source.empty() )
			{
				return;
			}

			// Stored in the member through the reference before anything can fail, so that
			// release() also deletes a shader that does not compile.
			shader = glCreateShader( type );
			const char *text = source.c_str();
			// A null length array makes GL read the text up to its terminating null.
			glShaderSource( shader, 1, &text, nullptr );
			glCompileShader( shader );

			GLint compileStatus = 0;
			GLint logLength = 0;
			glGetShaderiv( shader, GL_COMPILE_STATUS, &compileStatus );
			glGetShaderiv( shader, GL_INFO_LOG_LENGTH, &logLength );
			if( !compileStatus )
			{
				std::string message = "Unknown compilation error.";
				if( logLength )
				{
					message = infoLog( glGetShaderInfoLog, shader, logLength );
				}
				// Also deletes the stages compiled earlier; the program is still 0 at this point.
				release();
				throw Exception( message );
			}
			if( logLength > 1 )
			{
				Vorcel::msg( Vorcel::Msg::Warning, g_context, infoLog( glGetShaderInfoLog, shader, logLength ) );
			}
		}

		// GL ignores the names that are still 0.
		void release()
		{
			// Shaders still attached to the program are only marked here; GL frees them when the
			// program goes.
			glDeleteShader( vertexShader );
			glDeleteShader( geometryShader );
			glDeleteShader( fragmentShader );
			glDeleteProgram( program );
			vertexShader = geometryShader = fragmentShader = program = 0;
		}

		void recordUniforms()
		{
			GLint count = 0;
			GLint maxLength = 0;
			glGetProgramiv( program, GL_ACTIVE_UNIFORMS, &count );
			glGetProgramiv( program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxLength );

			std::vector<char> nameBuffer( maxLength + 1, 0 );
			GLuint textureUnit = 0;
			for( GLint i = 0; i < count; ++i )
			{
				GLint size = 0;
				GLenum type = 0;
				std::fill( nameBuffer.begin(), nameBuffer.end(), 0 );
				glGetActiveUniform( program, i, maxLength, nullptr, &size, &type, nameBuffer.data() );
				std::string name = nameBuffer.data();
				// Asked with the name just as GL reported it, before any array suffix is cut off
				// below.
				const GLint location = glGetUniformLocation( program, name.c_str() );

				// Built-in state such as gl_ModelViewMatrix is set by GL itself and has no
				// location to set it through.
				if( startsWith( name, "gl_" ) )
				{
					continue;
				}

				if( size > 1 )
				{
					// Arrays are listed by their first element, and callers look them up by plain
					// name: "weights[0]" is stored as "weights". Searching from the end cuts only
					// the last index, so "a[0].b[0]" becomes "a[0].b".
					const size_t bracket = name.rfind( '[' );
					if( bracket != std::string::npos )
					{
						name.erase( bracket );
					}
				}

				Parameter parameter = { type, size, location, 0 };
				// Units are handed out in GL's listing order: a 2D sampler, a float and a 3D
				// sampler get 0, 0 and 1. The float's 0 means nothing, so check the type before
				// using textureUnit.
				if( type == GL_SAMPLER_2D || type == GL_SAMPLER_3D )
				{
					parameter.textureUnit = textureUnit++;
				}

				Parameter &stored = uniformParameters[name];
				stored = parameter;
				if( name == "Cs" )
				{
					csParameter = &stored;
				}
			}
		}

		void recordAttributes()
		{
			GLint count = 0;
			GLint maxLength = 0;
			glGetProgramiv( program, GL_ACTIVE_ATTRIBUTES, &count );
			glGetProgramiv( program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength );
			if( count <= 0 || !maxLength )
			{
				return;
			}

			std::vector<char> nameBuffer( maxLength + 1, 0 );
			for( GLint i = 0; i < count; ++i )
			{
				GLint size = 0;
				GLenum type = 0;
				std::fill( nameBuffer.begin(), nameBuffer.end(), 0 );
				glGetActiveAttrib( program, i, maxLength, nullptr, &size, &type, nameBuffer.data() );
				const std::string name = nameBuffer.data();
				const GLint location = glGetAttribLocation( program, name.c_str() );
				// Built-in attributes and arrays are left out, so vertexAttribute() returns null
				// for them.
				if( !startsWith( name, "gl_" ) && size == 1 )
				{
					vertexAttributes[name] = Parameter{ type, size, location, 0 };
				}
			}
		}

};

//////////////////////////////////////////////////////////////////////////
// Shader
//////////////////////////////////////////////////////////////////////////

Shader::Shader( const std::string &vertexSource, const std::string &fragmentSource )
	:	m_implementation( new Implementation( vertexSource, "", fragmentSource ) )
{
}

Shader::Shader( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource )
	:	m_implementation( new Implementation( vertexSource, geometrySource, fragmentSource ) )
{
}

Shader::~Shader()
{
}

GLuint Shader::program() const
{
	// The name stays owned by this object and is deleted with it.
	return m_implementation->program;
}

const std::string &Shader::vertexSource() const
{
	return m_implementation->vertexSource;
}

const std::string &Shader::geometrySource() const
{
	return m_implementation->geometrySource;
}

const std::string &Shader::fragmentSource() const
{
	return m_implementation->fragmentSource;
}

bool Shader::Parameter::operator==( const Parameter &other ) const
{
	return type == other.type && size == other.size && location == other.location && textureUnit == other.textureUnit;
}

namespace
{

// Returns null for an unknown name; otherwise the pointer is good for as long as the shader that
// owns the map.
const Shader::Parameter *find( const std::map<std::string, Shader::Parameter> &parameters, const std::string &name )
{
	auto it = parameters.find( name );
	return it == parameters.end() ? nullptr : &it->second;
}

// Adds to what the vector already holds, in the map's alphabetical order.
void appendNames( const std::map<std::string, Shader::Parameter> &parameters, std::vector<std::string> &names )
{
	for( const auto &p : parameters )
	{
		names.push_back( p.first );
	}
}

} // namespace

const Shader::Parameter *Shader::uniformParameter( const std::string &name ) const
{
	return find( m_implementation->uniformParameters, name );
}

const Shader::Parameter *Shader::vertexAttribute( const std::string &name ) const
{
	return find( m_implementation->vertexAttributes, name );
}

const Shader::Parameter *Shader::csParameter() const
{
	return m_implementation->csParameter;
}

void Shader::uniformParameterNames( std::vector<std::string> &names ) const
{
	appendNames( m_implementation->uniformParameters, names );
}

void Shader::vertexAttributeNames( std::vector<std::string> &names ) const
{
	appendNames( m_implementation->vertexAttributes, names );
}

//////////////////////////////////////////////////////////////////////////
// Built-in sources and shaders
//////////////////////////////////////////////////////////////////////////

const std::string &Shader::defaultVertexSource()
{
	// Each value is written under a geometry and a fragment name, so the same text links with or
	// without a geometry stage. The "#version" follows the opening delimiter directly because
	// nothing but blanks and comments may precede it. Element [2][3] of the projection is nonzero
	// for a perspective view and 0 for an orthographic one, where a single view direction serves
	// all points. The mix() has a weight of 0 or 1, so it selects a colour rather than blending.
	static const std::string g_source = R"glsl(#version 120

#if __VERSION__ <= 120
#define in attribute
#define out varying
#endif

uniform vec3 Cs = vec3( 1, 1, 1 );
uniform bool vertexCsActive = false;
uniform bool vertexNActive = false;

in vec3 vertexP;
in vec3 vertexN;
in vec2 vertexuv;
in vec3 vertexCs;

out vec3 geometryI;
out vec3 geometryP;
out vec3 geometryN;
out vec2 geometryuv;
out vec3 geometryCs;

out vec3 fragmentI;
out vec3 fragmentP;
out vec3 fragmentN;
out vec2 fragmentuv;
out vec3 fragmentCs;

void main()
{
	vec4 pCamera = gl_ModelViewMatrix * vec4( vertexP, 1 );
	gl_Position = gl_ProjectionMatrix * pCamera;
	geometryP = pCamera.xyz;
	geometryN = vertexNActive ? normalize( gl_NormalMatrix * vertexN ) : vec3( 0, 0, 1 );
	if( gl_ProjectionMatrix[2][3] != 0.0 )
	{
		geometryI = normalize( -pCamera.xyz );
	}
	else
	{
		geometryI = vec3( 0, 0, -1 );
	}
	geometryuv = vertexuv;
	geometryCs = mix( Cs, vertexCs, float( vertexCsActive ) );

	fragmentI = geometryI;
	fragmentP = geometryP;
	fragmentN = geometryN;
	fragmentuv = geometryuv;
	fragmentCs = geometryCs;
}
)glsl";
	return g_source;
}

const std::string &Shader::defaultGeometrySource()
{
	static const std::string g_source;
	return g_source;
}

const std::string &Shader::defaultFragmentSource()
{
	// Without a "#version" GLSL counts as 1.10, so "in" becomes "varying". faceforward() flips the
	// normal to the side of fragmentI, which keeps f from going negative: I (0,0,1) with N
	// (0,0,-1) gives Nf (0,0,1) and f = 1.
	static const std::string g_source = R"glsl(#if __VERSION__ <= 120
#define in varying
#endif

in vec3 fragmentI;
in vec3 fragmentN;
in vec3 fragmentCs;

void main()
{
	vec3 Nf = faceforward( fragmentN, -fragmentI, fragmentN );
	float f = dot( normalize( fragmentI ), normalize( Nf ) );
	gl_FragColor = vec4( f * fragmentCs, 1 );
}
)glsl";
	return g_source;
}

const std::string &Shader::constantFragmentSource()
{
	static const std::string g_source = R"glsl(#if __VERSION__ <= 120
#define in varying
#endif

in vec3 fragmentCs;

void main()
{
	gl_FragColor = vec4( fragmentCs, 1 );
}
)glsl";
	return g_source;
}

const std::string &Shader::lambertFragmentSource()
{
	// The compiler does not resolve these includes by itself, so the text has to pass through a
	// preprocessing ShaderLoader before it reaches a Shader.
	static const std::string g_source = R"glsl(#if __VERSION__ <= 120
#define in varying
#endif

#include "VorcelGL/Lights.h"
#include "VorcelGL/ColorAlgo.h"
#include "VorcelGL/Diffuse.h"

in vec3 fragmentP;
in vec3 fragmentN;
in vec3 fragmentCs;

void main()
{
	vec3 n = normalize( fragmentN );

	vec3 L[ gl_MaxLights ];
	vec3 Cl[ gl_MaxLights ];
	lights( fragmentP, Cl, L, gl_MaxLights );

	vec3 Cdiffuse = vlDiffuse( fragmentP, n, Cl, L, gl_MaxLights );
	gl_FragColor = vec4( Cdiffuse, 1.0 );
}
)glsl";
	return g_source;
}

const Shader *Shader::constant()
{
	// A function-local static whose initialiser throws stays unmade, so the next call tries again.
	static const ConstShaderPtr g_shader = Detail::keptForProcess( new Shader( "", constantFragmentSource() ) );
	// The static keeps its reference, so callers get a borrowed pointer. The first call compiles
	// and links, and so needs a current GL context.
	return g_shader.get();
}

const Shader *Shader::facingRatio()
{
	static const ConstShaderPtr g_shader = Detail::keptForProcess( new Shader( "", "" ) );
	return g_shader.get();
}

//////////////////////////////////////////////////////////////////////////
// Link-log triage
//////////////////////////////////////////////////////////////////////////

void VorcelGL::Detail::reportLinkLog( const std::string &log )
{
	// Drivers list every vertex output the fragment stage ignores; the default vertex source writes
	// outputs for every stage, so those lines are noise and go to Debug.
	std::string debug;
	std::string warning;
	size_t start = 0;
	// Reaching size() is allowed: for "a\n" the second round starts at 2, finds an empty line and
	// skips it, and start becomes 3, which ends the loop.
	while( start <= log.size() )
	{
		size_t end = log.find( '\n', start );
		if( end == std::string::npos )
		{
			end = log.size();
		}
		const std::string line = log.substr( start, end - start );
		start = end + 1;
		if( line.empty() )
		{
			continue;
		}
		// Only the two ends are compared, as the name of the output stands between them.
		if( startsWith( line, "WARNING: Output of vertex shader" ) && endsWith( line, "not read by fragment shader" ) )
		{
			debug += line + "\n";
		}
		else
		{
			warning += line + "\n";
		}
	}

	// The lines are gathered first, so a log gives at most one message per level.
	if( !debug.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Debug, g_context, debug );
	}
	if( !warning.empty() )
	{
		Vorcel::msg( Vorcel::Msg::Warning, g_context, warning );
	}
}
