// Random sequences of scene-description calls through the renderer, in both drawing modes.
//
// The input is decoded, before anything runs, into a script of calls: blocks of every kind opened
// and closed in any order, worlds, options and attributes with values of the right type and of
// wrong ones, cameras, displays, meshes of any topology, points, curves, spheres, disks, text,
// images, shaders, instances, commands and procedurals, whose own scripts (decoded with them, so
// that worker threads replay them without touching the input) make calls and nest further
// procedurals. The first bytes choose the mode and the GL state the host has when it calls in:
// a frame buffer of its own, its own program, a scissor box, masks, odd pixel-store settings,
// another matrix mode, matrices pushed.
//
// Every call must return or throw an exception with a text; after each one no GL error may be
// pending and, whenever no world is open, the host's GL state must be what it was. A deferred
// world's scene is drawn into the host's frame buffer, and picked from, at the end under the
// same checks.

#include "FuzzGL.h"
#include "FuzzSupport.h"

#include "VorcelGL/HitRecord.h"
#include "VorcelGL/Renderer.h"
#include "VorcelGL/Scene.h"
#include "VorcelGL/Selector.h"

#include "VorcelScene/PrimitiveVariable.h"
#include "VorcelScene/Renderer.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/CubicBasis.h"
#include "Vorcel/Exception.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include "fuzzer/FuzzedDataProvider.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace VorcelGLFuzz;
using VorcelScene::PrimitiveVariable;
using VorcelScene::PrimitiveVariableMap;

namespace
{

// Bounds on one input: calls in the whole script tree, procedural nesting, calls per procedural,
// elements per array and the side of every picture, so that no input hangs or grows without end.
const size_t g_maxCalls = 160;
// The top-level script is depth 0, so procedurals at depths 1, 2 and 3 can hold calls. One opened
// from a depth 3 script still reaches the renderer, but with an empty script at depth 4.
const int g_maxProceduralDepth = 3;
// Nested calls also count against g_maxCalls, so a procedural late in a long input may get fewer
// than this.
const size_t g_maxProceduralCalls = 10;
// Other limits are multiples of this one: sizeNear() normally clamps to 4 * 96 = 384 and mesh()
// keeps at most 2 * 96 = 192 vertex ids.
const int g_maxElements = 96;
// Also the side of the host's render buffers, and the upper end of the resolutions that camera()
// and smallCamera() pick.
const int g_maxSide = 64;

// One decoded call, with its arguments captured by value. Data objects are captured through their
// reference-counted pointers, so running the same Call twice hands the renderer the same objects
// both times.
typedef std::function<void( VorcelScene::Renderer * )> Call;
typedef std::vector<Call> Script;

// RENDERERFUZZER_TRACE=1 in the environment prints every call as it runs, by the decoder
// function that made it, and lets the library's messages through, to read a crashing input with.
const bool g_trace = std::getenv( "RENDERERFUZZER_TRACE" ) != nullptr;

// Printed before the call runs, so that after a crash the last line names the call at fault. The
// target of the std::function is a lambda, whose demangled type names the Decoder method it was
// written in; two spaces of indent per depth show the procedural it belongs to.
void trace( const Call &call, int depth )
{
	if( !g_trace )
	{
		return;
	}
	int status = 0;
	// The result is allocated with malloc(), hence the free() below. When demangling fails it is
	// null and the mangled name is printed instead, and free() accepts the null.
	char *name = abi::__cxa_demangle( call.target_type().name(), nullptr, nullptr, &status );
	std::cerr << std::string( 2 * depth, ' ' ) << ( status == 0 ? name : call.target_type().name() ) << std::endl;
	std::free( name );
}

// Aborting is how the harness reports a failure to the fuzzer: an exception is an accepted
// outcome, one with a null or empty text is not.
void expectText( const char *text )
{
	if( !text || !*text )
	{
		std::cerr << "An exception without a text" << std::endl;
		std::abort();
	}
}

/// Replays a script decoded beforehand. Exceptions leave the procedural, as a host's would, for the
/// renderer to carry to the caller of the top-level call.
class ScriptProcedural : public VorcelScene::Renderer::Procedural
{

	public :

		// The script is taken by value and moved into place, so the procedural owns its calls. The
		// depth serves the trace's indentation and nothing else.
		ScriptProcedural( const Imath::Box3f &bound, Script script, int depth )
			:	m_bound( bound ), m_script( std::move( script ) ), m_depth( depth )
		{
		}

		// Decoded separately from the script, so it need not enclose what render() draws, and it
		// may be empty or inverted.
		Imath::Box3f bound() const override
		{
			return m_bound;
		}

		// Changes no member, so one procedural can be rendered repeatedly or on another thread. A
		// call that throws ends the loop and the rest of the script is skipped; blocks the script
		// opened are not closed for it.
		void render( VorcelScene::Renderer *renderer ) const override
		{
			for( const auto &call : m_script )
			{
				trace( call, m_depth );
				call( renderer );
			}
		}

	private :

		const Imath::Box3f m_bound;
		const Script m_script;
		const int m_depth;

};

// Texts the calls choose from: mostly meaningful ones, and some that mean nothing.
const std::vector<std::string> g_names = { "a", "b", "coordinateSystem:a", "", "unnamed" };
// A short list on purpose of use: instanceBegin() and instance() both pick from it, so references
// often hit a defined name and definitions often repeat one.
const std::vector<std::string> g_instanceNames = { "i0", "i1", "" };
const std::vector<std::string> g_modes = { "immediate", "deferred", "Deferred", "" };
const std::vector<std::string> g_blendFactors = { "zero", "one", "srcAlpha", "oneMinusSrcAlpha", "dstColor", "constantAlpha", "bogus" };
const std::vector<std::string> g_blendEquations = { "add", "subtract", "reverseSubtract", "min", "max", "bogus" };
const std::vector<std::string> g_alphaFuncs = { "never", "less", "equal", "greater", "always", "bogus" };
const std::vector<std::string> g_glPoints = { "forGLPoints", "forParticlesAndDisks", "forAll", "bogus" };
const std::vector<std::string> g_textTypes = { "mesh", "sprite", "bogus" };
const std::vector<std::string> g_cullingSpaces = { "object", "world", "bogus" };
const std::vector<std::string> g_pointTypes = { "particle", "disk", "sphere", "patch", "gl:point", "blobby" };
const std::vector<std::string> g_projections = { "orthographic", "perspective", "bogus" };
const std::vector<std::string> g_interpolations = { "linear", "catmullClark", "bogus", "" };
// LLVMFuzzerInitialize() writes empty.ttf with no bytes into the scratch directory, which is on
// the font path, so that font is found but cannot be parsed, while missing.ttf tests the failed
// search.
const std::vector<std::string> g_fonts = { "DejaVuSans.ttf", "DejaVuSerif.ttf", "empty.ttf", "missing.ttf", "" };
const std::vector<std::string> g_texts = { "I", "Hello", "", " \n\t", "\xc3\xa9\xe2\x82\xac", "WWWWWWWWWWWWWWWW" };
const std::vector<std::string> g_displayTypes = { "exr", "tif", "png", "bogus", "" };
const std::vector<std::string> g_displayData = { "rgba", "rgb", "z", "bogus" };
const std::vector<std::string> g_shaderTypes = { "surface", "gl:surface", "displacement", "ri:surface", "" };
const std::vector<std::string> g_shaderNames = { "", "missing", "VorcelGL/ColorAlgo.h" };
// The texture path includes the scratch directory, so empty.ttf is a file that exists but holds no
// picture.
const std::vector<std::string> g_textureNames = { "missing.exr", "", "empty.ttf" };

// Sources a shader call may give: sound ones with and without uniforms, and broken ones.
const std::vector<std::string> g_vertexSources = {
	"",
	"void main() { gl_Position = ftransform(); }",
	"#include \"VorcelGL/VertexShader.h\"\nvoid main() { gl_Position = ftransform(); }",
	"void main() { gl_Position = undefined; }",
};
const std::vector<std::string> g_geometrySources = {
	"",
	"#version 150\nlayout( triangles ) in; layout( triangle_strip, max_vertices = 3 ) out;\nvoid main() { for( int i = 0; i < 3; ++i ) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }",
	"not a shader",
};
const std::vector<std::string> g_fragmentSources = {
	"",
	"void main() { gl_FragColor = vec4( 0, 0, 1, 1 ); }",
	"uniform vec3 tint; uniform float gain; void main() { gl_FragColor = vec4( tint * gain, 1 ); }",
	"uniform sampler2D texture; void main() { gl_FragColor = texture2D( texture, vec2( 0.5 ) ); }",
	"uniform int count; uniform bool flag; uniform mat4 m; void main() { gl_FragColor = m * vec4( float( count ), flag ? 1.0 : 0.0, 0, 1 ); }",
	"void main() { gl_FragColor = 1; }",
	"#include \"missing.h\"\nvoid main() {}",
};
// The names declared as uniforms by the fragment sources above, plus one that none of them
// declares. shader() treats "texture" apart from the others, by that exact string.
const std::vector<std::string> g_uniformNames = { "tint", "gain", "texture", "count", "flag", "m", "unused" };

std::string g_fontDirectory = "/usr/share/fonts/truetype/dejavu";
// Filled in by LLVMFuzzerInitialize(). setOption() copies it into a static list on its first call,
// so it must be set before any input is decoded.
std::string g_glslDirectory;

// The kinds of value that value() can make. anyKind() casts a number from 0 to NumKinds - 1, so
// the enumerators must stay contiguous with NumKinds last, and a kind added here needs its own
// case in value() or it comes out as null.
enum Kind
{
	BoolKind,
	IntKind,
	FloatKind,
	StringKind,
	Color3fKind,
	Color4fKind,
	V2fKind,
	V2iKind,
	V3fKind,
	Box2fKind,
	Box2iKind,
	Box3fKind,
	M44fKind,
	FloatVectorKind,
	IntVectorKind,
	V3fVectorKind,
	StringVectorKind,
	CompoundKind,
	// Has no case of its own in value(); the default there returns the null pointer.
	NullKind,
	NumKinds
};

/// Decodes the whole input into scripts, up front.
class Decoder
{

	public :

		// Holds a reference, so the provider must outlive the decoder. Bytes consumed before this
		// point, for the mode, the host state and the first camera, are already gone from it.
		explicit Decoder( FuzzedDataProvider &input )
			:	m_input( input ), m_calls( 0 )
		{
		}

		// Decodes up to maxCalls calls for one level. procedural() comes back here through call()
		// for its nested script, so the order of decoding is depth first: a procedural's calls are
		// read before the call that follows it.
		Script script( int depth, size_t maxCalls )
		{
			Script result;
			// An exhausted provider returns the low end of every range, which call() reads as
			// worldBegin(). Without the test on the remaining bytes, a short input would be padded
			// with worlds up to the limit.
			while( m_input.remaining_bytes() && result.size() < maxCalls && m_calls < g_maxCalls )
			{
				// Counted before decoding, so that a nested script sees its parent in the total. A
				// procedural with 10 simple calls uses 11 of the 160.
				++m_calls;
				result.push_back( call( depth ) );
			}
			return result;
		}

		// Both ends are included, and low must not exceed high or the provider aborts. With no
		// input left the result is low, so the case numbered lowest in each switch is what a
		// truncated input decodes to.
		int integer( int low, int high )
		{
			return m_input.ConsumeIntegralInRange<int>( low, high );
		}

		bool boolean()
		{
			return m_input.ConsumeBool();
		}

		// The list must not be empty: size() - 1 would wrap round. What is returned is a reference
		// into the list, so a caller that keeps it relies on the list staying alive.
		template<typename T>
		const T &pick( const std::vector<T> &choices )
		{
			return choices[m_input.ConsumeIntegralInRange<size_t>( 0, choices.size() - 1 )];
		}

		// Mostly a value in [low, high], sometimes any int at all.
		int nearOrAny( int low, int high )
		{
			// One time in sixteen, and also once the input has run out, when the unrestricted draw
			// below yields the smallest int. Callers must therefore cope with large negative
			// values.
			if( integer( 0, 15 ) == 0 )
			{
				return m_input.ConsumeIntegral<int>();
			}
			return integer( low, high );
		}

		// Mostly `expected`, sometimes one off, sometimes anything up to the element limit.
		int sizeNear( int expected )
		{
			// Three of the eight outcomes are the odd ones; the other five give the expected size,
			// clamped.
			switch( integer( 0, 7 ) )
			{
				// Also the outcome for exhausted input, where it gives a size of 0.
				case 0 :
					return integer( 0, g_maxElements );
				case 1 :
					return expected + 1;
				case 2 :
					return expected > 0 ? expected - 1 : 0;
				default :
					// The upper clamp shows in image(), where up to 2025 pixels are expected: the
					// result there is 384, a channel that is far too short.
					return std::max( 0, std::min( expected, 4 * g_maxElements ) );
			}
		}

		// The range limits the ordinary case alone. One value in sixteen is made of raw bits, so a
		// caller that needs a finite or bounded number must check it itself, as analytic() does.
		float anyFloat( float range = 4.0f )
		{
			switch( integer( 0, 15 ) )
			{
				case 0 :
				{
					// The raw bits, for infinities, NaNs and denormals.
					const uint32_t bits = m_input.ConsumeIntegral<uint32_t>();
					float f;
					// Copying the bytes reinterprets them without breaking the aliasing rules,
					// which a pointer cast would.
					std::memcpy( &f, &bits, sizeof( f ) );
					return f;
				}
				case 1 :
					return 0.0f;
				default :
					return m_input.ConsumeFloatingPointInRange<float>( -range, range );
			}
		}

		Imath::V3f v3f()
		{
			// Declarators are evaluated from left to right, while the order of constructor
			// arguments is unspecified. Reading the three numbers here makes an input decode to
			// the same vector whichever compiler built the harness.
			const float x = anyFloat(), y = anyFloat(), z = anyFloat();
			return Imath::V3f( x, y, z );
		}

		// Picks among identity, translation, scale, rotation, sixteen free numbers and, for two
		// values in seven, a well-behaved matrix with an optional mirror. Exhausted input gives
		// the identity.
		Imath::M44f matrix()
		{
			Imath::M44f m;
			switch( integer( 0, 6 ) )
			{
				case 0 :
					return m;
				case 1 :
					return m.setTranslation( v3f() );
				case 2 :
					// Negative scales mirror, zero ones make the matrix singular.
					return m.setScale( v3f() );
				case 3 :
					return m.setEulerAngles( v3f() );
				case 4 :
					// Fills the last column as well, so the result need not be affine, and it may
					// hold infinities and NaNs.
					for( int i = 0; i < 4; ++i )
					{
						for( int j = 0; j < 4; ++j )
						{
							m[i][j] = anyFloat();
						}
					}
					return m;
				default :
				{
					const Imath::V3f t = v3f();
					// Vectors are rows in Imath, so the left factor applies first: x is mirrored,
					// then the result moved. With t = (4, 0, -2) the offset is (2, 0, -1).
					return m.setScale( Imath::V3f( boolean() ? -1.0f : 1.0f, 1.0f, 1.0f ) ) * Imath::M44f().setTranslation( t * 0.5f );
				}
			}
		}

		// The corners are not sorted, so the box can be empty: x0 = 10 with x1 = 3 is one such
		// case, which image() has to allow for.
		Imath::Box2i box2i( int low, int high )
		{
			const int x0 = integer( low, high ), y0 = integer( low, high );
			const int x1 = integer( low, high ), y1 = integer( low, high );
			return Imath::Box2i( Imath::V2i( x0, y0 ), Imath::V2i( x1, y1 ) );
		}

		Imath::Box3f box3f()
		{
			if( integer( 0, 7 ) == 0 )
			{
				return Imath::Box3f();
			}
			const Imath::V3f a = v3f(), b = v3f();
			// Three times in four the second corner extends the box, which sorts the coordinates
			// and gives an ordinary bound.
			if( integer( 0, 3 ) )
			{
				Imath::Box3f box( a );
				box.extendBy( b );
				return box;
			}
			// Corners in any order: inverted boxes too.
			return Imath::Box3f( a, b );
		}

		// Calls make() once per element, in order, so the length of an array decides how much
		// input it consumes. A negative n gives an empty vector.
		template<typename T, typename F>
		std::vector<T> values( int n, F make )
		{
			std::vector<T> result;
			// A negative count converted to size_t would be enormous and reserve() would throw,
			// hence the clamp.
			result.reserve( std::max( n, 0 ) );
			for( int i = 0; i < n; ++i )
			{
				result.push_back( make() );
			}
			return result;
		}

		// Makes a new object on each call; the caller's pointer takes the first reference. The
		// list of strings matters for StringKind and is ignored for the other kinds.
		Vorcel::DataPtr value( Kind kind, const std::vector<std::string> *strings = nullptr )
		{
			switch( kind )
			{
				case BoolKind :
					return new Vorcel::BoolData( boolean() );
				case IntKind :
					return new Vorcel::IntData( nearOrAny( -2, 64 ) );
				case FloatKind :
					return new Vorcel::FloatData( anyFloat( 10.0f ) );
				case StringKind :
					// With a list, seven strings in eight come from it. Without one the test stops
					// at the null pointer and consumes no input.
					if( strings && integer( 0, 7 ) )
					{
						return new Vorcel::StringData( pick( *strings ) );
					}
					// Up to 12 bytes taken straight from the input, so they need not be printable
					// or valid UTF-8.
					return new Vorcel::StringData( m_input.ConsumeRandomLengthString( 12 ) );
				case Color3fKind :
				{
					const float r = anyFloat( 1.0f ), g = anyFloat( 1.0f ), b = anyFloat( 1.0f );
					return new Vorcel::Color3fData( Imath::Color3f( r, g, b ) );
				}
				case Color4fKind :
				{
					const float r = anyFloat( 1.0f ), g = anyFloat( 1.0f ), b = anyFloat( 1.0f ), a = anyFloat( 1.0f );
					return new Vorcel::Color4fData( Imath::Color4f( r, g, b, a ) );
				}
				case V2fKind :
				{
					const float x = anyFloat( 100.0f ), y = anyFloat( 100.0f );
					return new Vorcel::V2fData( Imath::V2f( x, y ) );
				}
				case V2iKind :
				{
					// Either component can be any int at all, which is why camera() refuses to
					// take its resolution from this case.
					const int x = nearOrAny( -1, g_maxSide ), y = nearOrAny( -1, g_maxSide );
					return new Vorcel::V2iData( Imath::V2i( x, y ) );
				}
				case V3fKind :
					return new Vorcel::V3fData( v3f() );
				case Box2fKind :
				{
					// Unsorted corners, so screen windows can be inverted, flat or not finite.
					const float x0 = anyFloat(), y0 = anyFloat(), x1 = anyFloat(), y1 = anyFloat();
					return new Vorcel::Box2fData( Imath::Box2f( Imath::V2f( x0, y0 ), Imath::V2f( x1, y1 ) ) );
				}
				case Box2iKind :
					return new Vorcel::Box2iData( box2i( -4, g_maxSide ) );
				case Box3fKind :
					return new Vorcel::Box3fData( box3f() );
				case M44fKind :
					return new Vorcel::M44fData( matrix() );
				case FloatVectorKind :
					return new Vorcel::FloatVectorData( values<float>( integer( 0, 8 ), [this] { return anyFloat(); } ) );
				case IntVectorKind :
					return new Vorcel::IntVectorData( values<int>( integer( 0, 8 ), [this] { return nearOrAny( -1, 8 ); } ) );
				case V3fVectorKind :
					return new Vorcel::V3fVectorData( values<Imath::V3f>( integer( 0, 8 ), [this] { return v3f(); } ) );
				case StringVectorKind :
					return new Vorcel::StringVectorData( values<std::string>( integer( 0, 3 ), [this] { return pick( g_names ); } ) );
				case CompoundKind :
				{
					// One float and no further compounds, so values do not nest without limit.
					Vorcel::CompoundDataPtr compound = new Vorcel::CompoundData;
					compound->writable()["x"] = new Vorcel::FloatData( anyFloat() );
					return compound;
				}
				default :
					return nullptr;
			}
		}

		Kind anyKind()
		{
			return Kind( integer( 0, NumKinds - 1 ) );
		}

		/// Mostly of the kind expected, sometimes of any kind, null included.
		Vorcel::DataPtr valueOfKindOrNot( Kind expected, const std::vector<std::string> *strings = nullptr )
		{
			// The one draw in four that asks for any kind can land on the expected one again.
			// Exhausted input takes that branch and gives a BoolData holding false, whatever was
			// expected.
			return value( integer( 0, 3 ) ? expected : anyKind(), strings );
		}

		// Primitive variables
		// ===================

		PrimitiveVariable::Interpolation interpolation()
		{
			// 0 is Invalid, 6 is beyond the enum: both come from hosts as often as not.
			return PrimitiveVariable::Interpolation( integer( 0, 6 ) );
		}

		// Data for one primitive variable. The size applies to the vector types; two cases give a
		// single value and one gives null, whatever size was asked for. Two of the nine outcomes
		// are V3f vectors, marked as normals or as points.
		Vorcel::DataPtr variableData( int size )
		{
			// Keeps one variable to 384 elements even when sizeNear() has added one to a large
			// count or image() passes a whole picture's pixels.
			size = std::min( size, 4 * g_maxElements );
			switch( integer( 0, 8 ) )
			{
				case 0 :
					return new Vorcel::FloatVectorData( values<float>( size, [this] { return anyFloat( 2.0f ); } ) );
				case 1 :
					return new Vorcel::IntVectorData( values<int>( size, [this] { return nearOrAny( -1, 4 ); } ) );
				case 2 :
					return new Vorcel::V2fVectorData( values<Imath::V2f>( size, [this] { return Imath::V2f( anyFloat(), anyFloat() ); } ) );
				case 3 :
					return new Vorcel::Color3fVectorData( values<Imath::Color3f>( size, [this] { return Imath::Color3f( anyFloat( 1.0f ), anyFloat( 1.0f ), anyFloat( 1.0f ) ); } ) );
				case 4 :
					return new Vorcel::FloatData( anyFloat( 2.0f ) );
				case 5 :
					return new Vorcel::StringData( pick( g_pointTypes ) );
				case 6 :
					return nullptr;
				default :
					return new Vorcel::V3fVectorData( values<Imath::V3f>( size, [this] { return v3f(); } ), boolean() ? Vorcel::GeometricData::Normal : Vorcel::GeometricData::Point );
			}
		}

		/// Sizes of each interpolation for a primitive with the given counts.
		struct Sizes
		{
			// Callers fill this struct with a braced list, so the order of the four fields
			// matters. mesh() passes { numFaces, numVertices, numVertices, numIds }.
			int uniform;
			int vertex;
			int varying;
			int faceVarying;

			int of( PrimitiveVariable::Interpolation i ) const
			{
				switch( i )
				{
					case PrimitiveVariable::Uniform : return uniform;
					case PrimitiveVariable::Vertex : return vertex;
					case PrimitiveVariable::Varying : return varying;
					case PrimitiveVariable::FaceVarying : return faceVarying;
					// Constant takes one element, and so do the invalid values that
					// interpolation() can produce.
					default : return 1;
				}
			}
		};

		/// "P" of the vertex count (mostly), and a few more variables of any interpolation and size.
		PrimitiveVariableMap primVars( const Sizes &sizes, const std::vector<std::string> &names )
		{
			PrimitiveVariableMap result;
			// One primitive in eight gets no "P" here, though the loop below can still add one
			// when the caller's names include it.
			if( integer( 0, 7 ) )
			{
				// Both draws succeed for 49 primitives in 64, which then have V3f positions per
				// vertex. The remaining seven in 64 get a "P" of any type and interpolation, or
				// with null data.
				if( integer( 0, 7 ) )
				{
					result["P"] = PrimitiveVariable( PrimitiveVariable::Vertex, new Vorcel::V3fVectorData( values<Imath::V3f>( sizeNear( sizes.vertex ), [this] { return v3f(); } ) ) );
				}
				else
				{
					result["P"] = PrimitiveVariable( interpolation(), variableData( sizeNear( sizes.vertex ) ) );
				}
			}
			const int count = integer( 0, 3 );
			// Names are picked with repetition, so a later variable can replace an earlier one,
			// "P" included, and the map may end up with fewer than count additions.
			for( int v = 0; v < count; ++v )
			{
				const PrimitiveVariable::Interpolation i = interpolation();
				const int size = sizeNear( sizes.of( i ) );
				Vorcel::DataPtr data = variableData( size );
				Vorcel::IntVectorDataPtr indices;
				if( integer( 0, 5 ) == 0 )
				{
					// Indices run from -1 to size, one beyond the valid range at each end. For
					// data of 4 elements that is -1 to 4, where 0 to 3 are valid. Their number
					// follows the interpolation, not the data.
					indices = new Vorcel::IntVectorData( values<int>( sizeNear( sizes.of( i ) ), [this, size] { return nearOrAny( -1, size ); } ) );
				}
				result[pick( names )] = PrimitiveVariable( i, data, indices );
			}
			return result;
		}

		// Calls
		// =====

		Call mesh()
		{
			// Builds the topology first and sizes the variables to match it, so that most meshes
			// get past the first consistency checks. Null arrays, wrong counts and wild ids are
			// then mixed in at low odds.
			const int numFaces = integer( 0, 12 );
			std::vector<int> verticesPerFace;
			int numIds = 0;
			for( int f = 0; f < numFaces; ++f )
			{
				const int count = nearOrAny( 1, 6 );
				verticesPerFace.push_back( count );
				// Wild counts still go into verticesPerFace but are left out of the sum, which
				// could otherwise overflow or ask for a huge array. Counts of 3, 4 and -7 expect 7
				// ids.
				if( count > 0 && count < g_maxElements )
				{
					numIds += count;
				}
			}
			// The total may be off by one or unrelated to the faces, so the two arrays can
			// disagree. The cap of 192 bounds the input that the ids consume.
			numIds = std::min( sizeNear( numIds ), 2 * g_maxElements );
			const int numVertices = integer( 0, 32 );
			// The inner clamp keeps the range valid when there are no vertices. The id is then
			// normally 0, which refers to a vertex that does not exist.
			std::vector<int> vertexIds = values<int>( numIds, [this, numVertices] { return nearOrAny( 0, std::max( numVertices - 1, 0 ) ); } );
			const std::string interpolation = pick( g_interpolations );
			const PrimitiveVariableMap variables = primVars( { numFaces, numVertices, numVertices, numIds }, { "N", "uv", "Cs", "s", "t", "P" } );
			Vorcel::IntVectorDataPtr faces = integer( 0, 15 ) ? new Vorcel::IntVectorData( verticesPerFace ) : nullptr;
			Vorcel::IntVectorDataPtr ids = integer( 0, 15 ) ? new Vorcel::IntVectorData( vertexIds ) : nullptr;
			return [=]( VorcelScene::Renderer *r ) { r->mesh( faces, ids, interpolation, variables ); };
		}

		// The number of points handed to the renderer is a separate argument from the arrays, so
		// the two can be made to disagree.
		Call points()
		{
			const int numPoints = integer( 0, g_maxElements );
			PrimitiveVariableMap variables = primVars( { 1, numPoints, numPoints, numPoints }, { "width", "constantwidth", "Cs", "patchaspectratio", "patchrotation", "type", "N" } );
			if( boolean() )
			{
				// Replaces any "type" that primVars() chose, which could be of any data type, with
				// a proper constant string.
				variables["type"] = PrimitiveVariable( PrimitiveVariable::Constant, new Vorcel::StringData( pick( g_pointTypes ) ) );
			}
			// One time in eight the count is unrelated to the arrays: 300 points may be claimed
			// with positions for 10.
			const size_t claimed = integer( 0, 7 ) ? size_t( numPoints ) : size_t( integer( 0, 4 * g_maxElements ) );
			return [=]( VorcelScene::Renderer *r ) { r->points( claimed, variables ); };
		}

		// Curves of 0 to 10 vertices mostly, which includes fewer than the four control points a
		// cubic segment needs, under each of four bases and both periodic settings.
		Call curves()
		{
			const int numCurves = integer( 0, 8 );
			std::vector<int> counts;
			int numVertices = 0;
			for( int c = 0; c < numCurves; ++c )
			{
				const int n = nearOrAny( 0, 10 );
				counts.push_back( n );
				// The same guard as in mesh(): an implausible count reaches the renderer but does
				// not enter the sum that sizes the variables.
				if( n > 0 && n < g_maxElements )
				{
					numVertices += n;
				}
			}
			const Vorcel::CubicBasisf bases[] = {
				Vorcel::CubicBasisf::linear(), Vorcel::CubicBasisf::bezier(),
				Vorcel::CubicBasisf::bSpline(), Vorcel::CubicBasisf::catmullRom()
			};
			const Vorcel::CubicBasisf basis = bases[integer( 0, 3 )];
			const bool periodic = boolean();
			const PrimitiveVariableMap variables = primVars( { numCurves, numVertices, numVertices, numVertices }, { "width", "Cs", "N", "constantwidth" } );
			Vorcel::IntVectorDataPtr numVerticesData = integer( 0, 15 ) ? new Vorcel::IntVectorData( counts ) : nullptr;
			return [=]( VorcelScene::Renderer *r ) { r->curves( basis, periodic, numVerticesData, variables ); };
		}

		Call analytic()
		{
			const bool sphere = boolean();
			const float radius = anyFloat( 3.0f );
			const float a = anyFloat( 2.0f );
			// Read for disks too, which do not use it, so that the bytes after it mean the same
			// whichever shape was chosen.
			const float b = anyFloat( 2.0f );
			float thetaMax = integer( 0, 3 ) ? m_input.ConsumeFloatingPointInRange<float>( -720.0f, 720.0f ) : anyFloat( 1e5f );
			// Only the raw-bits case of anyFloat() can exceed the limit, as both ranges lie within
			// it. The sign is kept: -3e20 becomes -1e5.
			if( std::isfinite( thetaMax ) && std::fabs( thetaMax ) > 1e5f )
			{
				// Sound, but a sweep of many turns makes a sphere of as many vertices: a question of
				// memory, not of safety. Infinities and NaNs stay.
				thetaMax = std::copysign( 1e5f, thetaMax );
			}
			const PrimitiveVariableMap variables = primVars( { 1, 1, 4, 4 }, { "Cs", "s", "t", "N" } );
			if( sphere )
			{
				return [=]( VorcelScene::Renderer *r ) {
					if( g_trace )
					{
						std::cerr << "sphere " << radius << " " << a << " " << b << " " << thetaMax << " with " << variables.size() << " variables" << std::endl;
					}
					r->sphere( radius, a, b, thetaMax, variables );
				};
			}
			return [=]( VorcelScene::Renderer *r ) { r->disk( radius, a, thetaMax, variables ); };
		}

		Call text()
		{
			const std::string font = pick( g_fonts );
			// One text in four is up to 8 raw bytes, which may be malformed UTF-8.
			const std::string text = integer( 0, 3 ) ? pick( g_texts ) : m_input.ConsumeRandomLengthString( 8 );
			const float kerning = anyFloat( 2.0f );
			const PrimitiveVariableMap variables = primVars( { 1, 1, 1, 1 }, { "Cs", "P" } );
			return [=]( VorcelScene::Renderer *r ) { r->text( font, text, kerning, variables ); };
		}

		// Channels of matching length are the common case; others are too short, too long, of
		// another type or null. Channel names are picked with repetition, so five rounds may leave
		// fewer than five channels.
		Call image()
		{
			const Imath::Box2i dataWindow = box2i( -4, 40 );
			const Imath::Box2i displayWindow = integer( 0, 3 ) ? dataWindow : box2i( -4, 40 );
			// Both corners belong to the window, hence the added one: (0, 0) to (3, 1) is 4 by 2,
			// or 8 pixels. The size of an empty box is zero, so without the test an empty window
			// would count as one pixel.
			const Imath::V2i size = dataWindow.isEmpty() ? Imath::V2i( 0 ) : dataWindow.size() + Imath::V2i( 1 );
			const int pixels = size.x * size.y;
			PrimitiveVariableMap variables;
			const char *channels[] = { "R", "G", "B", "A", "Z" };
			const int numChannels = integer( 0, 5 );
			for( int c = 0; c < numChannels; ++c )
			{
				const int n = integer( 0, 5 ) ? pixels : sizeNear( pixels );
				Vorcel::DataPtr data;
				if( integer( 0, 5 ) )
				{
					const float v = anyFloat( 1.0f );
					// One value fills the channel, so that a picture of up to 45 by 45 pixels
					// costs the input a single float.
					data = new Vorcel::FloatVectorData( std::vector<float>( std::max( n, 0 ), v ) );
				}
				else
				{
					// At most 384 elements come back, so for a larger window this channel is short
					// even when n was exact.
					data = variableData( n );
				}
				variables[channels[integer( 0, 4 )]] = PrimitiveVariable( integer( 0, 3 ) ? PrimitiveVariable::Vertex : interpolation(), data );
			}
			return [=]( VorcelScene::Renderer *r ) { r->image( dataWindow, displayWindow, variables ); };
		}

		// Each source may be absent, of the wrong type or null, independently of the others.
		// Uniforms are set whether or not the chosen sources declare them.
		Call shader()
		{
			const std::string type = pick( g_shaderTypes );
			const std::string name = pick( g_shaderNames );
			Vorcel::CompoundDataMap parameters;
			if( boolean() )
			{
				parameters["gl:vertexSource"] = valueOfKindOrNot( StringKind, &g_vertexSources );
			}
			if( integer( 0, 3 ) == 0 )
			{
				parameters["gl:geometrySource"] = valueOfKindOrNot( StringKind, &g_geometrySources );
			}
			if( integer( 0, 3 ) )
			{
				parameters["gl:fragmentSource"] = valueOfKindOrNot( StringKind, &g_fragmentSources );
			}
			const int numUniforms = integer( 0, 3 );
			for( int u = 0; u < numUniforms; ++u )
			{
				const std::string &uniform = pick( g_uniformNames );
				// "texture" usually gets a file name. The others get a value of any kind, so its
				// type is seldom checked against the GLSL declaration by the decoder; mismatches
				// are left to the renderer.
				parameters[uniform] = uniform == "texture" ? valueOfKindOrNot( StringKind, &g_textureNames ) : value( anyKind(), &g_names );
			}
			return [=]( VorcelScene::Renderer *r ) { r->shader( type, name, parameters ); };
		}

		// The resolution is decided with care because it sizes real buffers; the remaining
		// parameters are optional and often of the wrong type.
		Call camera()
		{
			Vorcel::CompoundDataMap parameters;
			// Always a picture of a few pixels: a camera without a resolution would have a large one.
			if( integer( 0, 7 ) )
			{
				const int x = integer( 1, g_maxSide ), y = integer( 1, g_maxSide );
				parameters["resolution"] = new Vorcel::V2iData( Imath::V2i( x, y ) );
			}
			else if( boolean() )
			{
				// Sizes the camera refuses.
				const int x = integer( -1, 1 ), y = integer( -1, 1 );
				parameters["resolution"] = new Vorcel::V2iData( Imath::V2i( x, y ) );
			}
			else
			{
				// Of another type: refused too. A V2i of any size could be a picture of gigabytes.
				Kind kind = anyKind();
				// A V2i from value() may hold any ints, so that one kind is swapped for a string.
				parameters["resolution"] = value( kind == V2iKind ? StringKind : kind );
			}
			if( boolean() )
			{
				parameters["projection"] = valueOfKindOrNot( StringKind, &g_projections );
			}
			if( boolean() )
			{
				parameters["screenWindow"] = valueOfKindOrNot( Box2fKind );
			}
			if( boolean() )
			{
				parameters["clippingPlanes"] = valueOfKindOrNot( V2fKind );
			}
			if( integer( 0, 3 ) == 0 )
			{
				parameters["projection:fov"] = valueOfKindOrNot( FloatKind );
			}
			const std::string name = pick( g_names );
			return [=]( VorcelScene::Renderer *r ) { r->camera( name, parameters ); };
		}

		// Half of the displays are named for a file in the scratch directory, with the type as its
		// extension even when that type is unknown: type "bogus" gives display.bogus.
		Call display()
		{
			const std::string type = pick( g_displayTypes );
			const std::string data = pick( g_displayData );
			std::string name;
			switch( integer( 0, 3 ) )
			{
				case 0 :
					// Nothing here creates this subdirectory, so it gives the renderer a path
					// whose parent does not exist.
					name = ( scratchDirectory() / "missing" / "display.exr" ).string();
					break;
				case 1 :
					name = "";
					break;
				default :
					name = ( scratchDirectory() / ( "display." + ( type.empty() ? std::string( "none" ) : type ) ) ).string();
			}
			Vorcel::CompoundDataMap parameters;
			if( boolean() )
			{
				parameters["quantize"] = value( anyKind() );
			}
			return [=]( VorcelScene::Renderer *r ) { r->display( name, type, data, parameters ); };
		}

		Call setOption()
		{
			struct Option
			{
				const char *name;
				Kind kind;
				const std::vector<std::string> *strings;
			};
			// These lists are static because the table below keeps pointers to them, and they copy
			// the directory globals once, on the first call.
			static const std::vector<std::string> fontPaths = { g_fontDirectory, "", "/nonexistent", scratchDirectory().string() };
			static const std::vector<std::string> includePaths = { g_glslDirectory, "", "/nonexistent", g_glslDirectory + ":/nonexistent" };
			static const std::vector<std::string> paths = { "", "/nonexistent", scratchDirectory().string() };
			static const Option options[] = {
				{ "gl:mode", StringKind, &g_modes },
				{ "shutter", V2fKind, nullptr },
				{ "searchPath:font", StringKind, &fontPaths },
				{ "gl:searchPath:shader", StringKind, &paths },
				{ "searchPath:shader", StringKind, &paths },
				{ "gl:searchPath:shaderInclude", StringKind, &includePaths },
				{ "searchPath:shaderInclude", StringKind, &includePaths },
				{ "gl:searchPath:texture", StringKind, &paths },
				{ "searchPath:texture", StringKind, &paths },
				{ "gl:drawCoordinateSystems", BoolKind, nullptr },
				{ "user:a", IntKind, nullptr },
				{ "user:b", StringKind, &g_names },
				{ "gl:unknown", FloatKind, nullptr },
				{ "unknown", FloatKind, nullptr },
				{ "ri:other", FloatKind, nullptr },
			};
			// The number of entries comes from the array itself, so a row can be added without
			// touching this line. Fifteen rows give indices 0 to 14.
			const Option &option = options[integer( 0, sizeof( options ) / sizeof( options[0] ) - 1 )];
			const std::string name = option.name;
			// Decoded even when the call turns out to be getOption(), so that setting and getting
			// consume the same input.
			Vorcel::ConstDataPtr v = valueOfKindOrNot( option.kind, option.strings );
			if( boolean() )
			{
				return [=]( VorcelScene::Renderer *r ) { r->setOption( name, v ); };
			}
			return [=]( VorcelScene::Renderer *r ) { r->getOption( name ); };
		}

		// Works like setOption(), from a table that pairs each name with the kind it expects, but
		// sets three times in four and reads back otherwise.
		Call setAttribute()
		{
			struct Attribute
			{
				const char *name;
				Kind kind;
				const std::vector<std::string> *strings;
			};
			static const Attribute attributes[] = {
				{ "gl:primitive:wireframe", BoolKind, nullptr },
				{ "gl:primitive:wireframeWidth", FloatKind, nullptr },
				{ "gl:primitive:bound", BoolKind, nullptr },
				{ "gl:primitive:solid", BoolKind, nullptr },
				{ "gl:primitive:outline", BoolKind, nullptr },
				{ "gl:primitive:outlineWidth", FloatKind, nullptr },
				{ "gl:primitive:points", BoolKind, nullptr },
				{ "gl:primitive:pointWidth", FloatKind, nullptr },
				{ "gl:primitive:sortForTransparency", BoolKind, nullptr },
				{ "gl:primitive:wireframeColor", Color4fKind, nullptr },
				{ "gl:primitive:boundColor", Color4fKind, nullptr },
				{ "gl:primitive:outlineColor", Color4fKind, nullptr },
				{ "gl:primitive:pointColor", Color4fKind, nullptr },
				{ "gl:primitive:selectable", BoolKind, nullptr },
				{ "gl:color", Color4fKind, nullptr },
				{ "color", Color3fKind, nullptr },
				{ "opacity", Color3fKind, nullptr },
				{ "gl:blend:color", Color4fKind, nullptr },
				{ "gl:blend:srcFactor", StringKind, &g_blendFactors },
				{ "gl:blend:dstFactor", StringKind, &g_blendFactors },
				{ "gl:blend:equation", StringKind, &g_blendEquations },
				{ "gl:shade:transparent", BoolKind, nullptr },
				{ "gl:pointsPrimitive:useGLPoints", StringKind, &g_glPoints },
				{ "gl:pointsPrimitive:glPointWidth", FloatKind, nullptr },
				{ "name", StringKind, &g_names },
				{ "doubleSided", BoolKind, nullptr },
				{ "rightHandedOrientation", BoolKind, nullptr },
				{ "gl:curvesPrimitive:useGLLines", BoolKind, nullptr },
				{ "gl:curvesPrimitive:glLineWidth", FloatKind, nullptr },
				{ "gl:curvesPrimitive:ignoreBasis", BoolKind, nullptr },
				{ "gl:smoothing:points", BoolKind, nullptr },
				{ "gl:smoothing:lines", BoolKind, nullptr },
				{ "gl:smoothing:polygons", BoolKind, nullptr },
				{ "gl:textPrimitive:type", StringKind, &g_textTypes },
				{ "gl:cullingSpace", StringKind, &g_cullingSpaces },
				{ "gl:cullingBox", Box3fKind, nullptr },
				{ "gl:procedural:reentrant", BoolKind, nullptr },
				{ "gl:visibility:camera", BoolKind, nullptr },
				{ "gl:depthTest", BoolKind, nullptr },
				{ "gl:depthMask", BoolKind, nullptr },
				{ "gl:alphaTest", BoolKind, nullptr },
				{ "gl:alphaTest:mode", StringKind, &g_alphaFuncs },
				{ "gl:alphaTest:value", FloatKind, nullptr },
				{ "automaticInstancing", BoolKind, nullptr },
				{ "gl:automaticInstancing", BoolKind, nullptr },
				{ "user:a", IntKind, nullptr },
				{ "user:b", StringKind, &g_names },
				{ "unknown", FloatKind, nullptr },
				{ "gl:unknown", FloatKind, nullptr },
				{ "ri:other", FloatKind, nullptr },
			};
			const Attribute &attribute = attributes[integer( 0, sizeof( attributes ) / sizeof( attributes[0] ) - 1 )];
			const std::string name = attribute.name;
			Vorcel::ConstDataPtr v = valueOfKindOrNot( attribute.kind, attribute.strings );
			if( integer( 0, 3 ) )
			{
				return [=]( VorcelScene::Renderer *r ) {
					if( g_trace )
					{
						// The name and type are printed here because the lambda's own name, which
						// trace() prints, is the same for every attribute.
						std::cerr << "setAttribute \"" << name << "\" " << ( v ? v->typeName() : "null" ) << std::endl;
					}
					r->setAttribute( name, v );
				};
			}
			return [=]( VorcelScene::Renderer *r ) { r->getAttribute( name ); };
		}

		// The "name" parameter comes from the same list as the "name" attribute, so edits and
		// removals often refer to something that was drawn under that name.
		Call command()
		{
			static const std::vector<std::string> commands = { "editBegin", "editEnd", "editQuery", "removeObject", "gl:unknown", "ri:other" };
			const std::string name = pick( commands );
			Vorcel::CompoundDataMap parameters;
			if( integer( 0, 3 ) )
			{
				parameters["name"] = valueOfKindOrNot( StringKind, &g_names );
			}
			return [=]( VorcelScene::Renderer *r ) { r->command( name, parameters ); };
		}

		// The nested script is decoded at once, while the input is at hand, and the procedural
		// built from it is captured. Repeated runs of this call therefore give the renderer the
		// same object.
		Call procedural( int depth )
		{
			const Imath::Box3f bound = integer( 0, 1 ) ? VorcelScene::Renderer::Procedural::noBound : box3f();
			if( integer( 0, 7 ) == 0 )
			{
				// Drawn as its box, never loaded.
				const std::string fileName = ( scratchDirectory() / "missing.so" ).string();
				return [=]( VorcelScene::Renderer *r ) {
					r->procedural( new VorcelScene::Renderer::ExternalProcedural( fileName, bound, Vorcel::CompoundDataMap() ) );
				};
			}
			// Stops the recursion through script(), which would otherwise be limited by the total
			// number of calls alone. The renderer still receives a procedural, with nothing in it.
			if( depth >= g_maxProceduralDepth )
			{
				return [=]( VorcelScene::Renderer *r ) { r->procedural( new ScriptProcedural( bound, Script(), depth + 1 ) ); };
			}
			const size_t length = size_t( integer( 0, int( g_maxProceduralCalls ) ) );
			// The nested script may come out shorter than length, when the input or the shared
			// count of calls runs out first.
			VorcelScene::Renderer::ProceduralPtr procedural = new ScriptProcedural( bound, script( depth + 1, length ), depth + 1 );
			return [=]( VorcelScene::Renderer *r ) { r->procedural( procedural ); };
		}

		// Calls with fixed arguments. Where a lambda makes two, the second is reached only if the
		// first returns instead of throwing.
		Call unimplemented()
		{
			switch( integer( 0, 7 ) )
			{
				case 0 :
					return []( VorcelScene::Renderer *r ) { r->motionBegin( { 0.0f, 1.0f } ); };
				case 1 :
					return []( VorcelScene::Renderer *r ) { r->motionEnd(); };
				case 2 :
					return []( VorcelScene::Renderer *r ) { r->light( "pointlight", "l", Vorcel::CompoundDataMap() ); r->illuminate( "l", true ); };
				case 3 :
					return []( VorcelScene::Renderer *r ) { r->geometry( "teapot", Vorcel::CompoundDataMap(), PrimitiveVariableMap() ); };
				case 4 :
					return []( VorcelScene::Renderer *r ) { r->setTransform( "world" ); r->getTransform( "camera" ); };
				case 5 :
					return []( VorcelScene::Renderer *r ) {
						r->nurbs( 2, new Vorcel::FloatVectorData( { 0, 0, 1, 1 } ), 0, 1, 2, new Vorcel::FloatVectorData( { 0, 0, 1, 1 } ), 0, 1, PrimitiveVariableMap() );
					};
				case 6 :
					return []( VorcelScene::Renderer *r ) {
						r->patchMesh( Vorcel::CubicBasisf::bezier(), Vorcel::CubicBasisf::bezier(), 4, false, 4, false, PrimitiveVariableMap() );
					};
				default :
					return []( VorcelScene::Renderer *r ) { r->editBegin( "attribute", Vorcel::CompoundDataMap() ); r->editEnd(); };
			}
		}

		// Repeated case labels are weights: of 34 numbers, setAttribute() has three, worldBegin()
		// two and worldEnd() one. Begins and ends are drawn independently, so blocks may be left
		// open or closed in the wrong order.
		Call call( int depth )
		{
			switch( integer( 0, 33 ) )
			{
				case 0 :
				case 1 :
					return []( VorcelScene::Renderer *r ) { r->worldBegin(); };
				case 2 :
					return []( VorcelScene::Renderer *r ) { r->worldEnd(); };
				case 3 :
				case 4 :
					return []( VorcelScene::Renderer *r ) { r->attributeBegin(); };
				case 5 :
				case 6 :
					return []( VorcelScene::Renderer *r ) { r->attributeEnd(); };
				case 7 :
					return []( VorcelScene::Renderer *r ) { r->transformBegin(); };
				case 8 :
					return []( VorcelScene::Renderer *r ) { r->transformEnd(); };
				case 9 :
				{
					const std::string name = pick( g_instanceNames );
					return [name]( VorcelScene::Renderer *r ) { r->instanceBegin( name, Vorcel::CompoundDataMap() ); };
				}
				case 10 :
					return []( VorcelScene::Renderer *r ) { r->instanceEnd(); };
				case 11 :
				{
					const std::string name = pick( g_instanceNames );
					return [name]( VorcelScene::Renderer *r ) { r->instance( name ); };
				}
				case 12 :
					return command();
				case 13 :
				case 14 :
					return setOption();
				case 15 :
				case 16 :
				case 17 :
					return setAttribute();
				case 18 :
					return camera();
				case 19 :
					return display();
				case 20 :
				{
					// Read before choosing among the three calls, so getTransform() consumes a
					// matrix as well.
					const Imath::M44f m = matrix();
					switch( integer( 0, 2 ) )
					{
						case 0 :
							return [m]( VorcelScene::Renderer *r ) { r->setTransform( m ); };
						case 1 :
							return [m]( VorcelScene::Renderer *r ) { r->concatTransform( m ); };
						default :
							return []( VorcelScene::Renderer *r ) { r->getTransform(); };
					}
				}
				case 21 :
				case 22 :
					return mesh();
				case 23 :
					return points();
				case 24 :
					return curves();
				case 25 :
					return analytic();
				case 26 :
					return text();
				case 27 :
					return image();
				case 28 :
					return shader();
				case 29 :
				case 30 :
					return procedural( depth );
				case 31 :
				{
					const std::string name = pick( g_names );
					return [name]( VorcelScene::Renderer *r ) { r->coordinateSystem( name ); };
				}
				case 32 :
					// Limited to procedurals: thrown at the top level, the exception would go
					// straight to attempt() without passing through the renderer.
					if( depth > 0 && integer( 0, 3 ) == 0 )
					{
						// A procedural that fails: its exception must reach the host, with the
						// renderer left usable.
						return []( VorcelScene::Renderer * ) { throw Vorcel::Exception( "The procedural failed." ); };
					}
					return unimplemented();
				default :
				{
					// The mode can thus be set again at any point in the script, inside a world
					// too, so the mode the input starts with need not be the one a later world
					// uses.
					const std::string mode = pick( g_modes );
					return [mode]( VorcelScene::Renderer *r ) { r->setOption( "gl:mode", new Vorcel::StringData( mode ) ); };
				}
			}
		}

	private :

		FuzzedDataProvider &m_input;
		// Calls decoded so far at all depths together; script() compares it with g_maxCalls.
		size_t m_calls;

};

/// The host's own GL objects, made once: a frame buffer to be drawn into and a program to be
/// current, both things the renderer must leave as they were.
struct HostObjects
{
	GLuint frameBuffer = 0;
	GLuint colorBuffer = 0;
	GLuint depthBuffer = 0;
	GLuint program = 0;
};

// One instance for the process, filled by makeHostObjects() and read by each HostileState.
HostObjects &hostObjects()
{
	static HostObjects objects;
	return objects;
}

// Needs a current GL context, and runs once. The objects are kept for later inputs, so nothing
// here deletes them.
void makeHostObjects()
{
	HostObjects &o = hostObjects();
	glGenRenderbuffers( 1, &o.colorBuffer );
	glBindRenderbuffer( GL_RENDERBUFFER, o.colorBuffer );
	glRenderbufferStorage( GL_RENDERBUFFER, GL_RGBA8, g_maxSide, g_maxSide );
	glGenRenderbuffers( 1, &o.depthBuffer );
	glBindRenderbuffer( GL_RENDERBUFFER, o.depthBuffer );
	glRenderbufferStorage( GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, g_maxSide, g_maxSide );
	glBindRenderbuffer( GL_RENDERBUFFER, 0 );
	glGenFramebuffers( 1, &o.frameBuffer );
	glBindFramebuffer( GL_FRAMEBUFFER, o.frameBuffer );
	glFramebufferRenderbuffer( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, o.colorBuffer );
	glFramebufferRenderbuffer( GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, o.depthBuffer );
	// Drawing into an incomplete frame buffer raises a GL error, which the later checks would
	// blame on the renderer.
	if( glCheckFramebufferStatus( GL_FRAMEBUFFER ) != GL_FRAMEBUFFER_COMPLETE )
	{
		std::cerr << "The host's frame buffer is incomplete" << std::endl;
		std::abort();
	}
	glBindFramebuffer( GL_FRAMEBUFFER, 0 );

	const char *source = "void main() { gl_FragColor = vec4( 1, 0, 1, 1 ); }";
	// A fragment shader alone is enough: in the compatibility profile the fixed pipeline then
	// handles the vertices.
	const GLuint shader = glCreateShader( GL_FRAGMENT_SHADER );
	glShaderSource( shader, 1, &source, nullptr );
	glCompileShader( shader );
	o.program = glCreateProgram();
	glAttachShader( o.program, shader );
	glLinkProgram( o.program );
	// The shader is attached to the program, so this marks it for deletion and GL keeps it as long
	// as the program needs it.
	glDeleteShader( shader );
	GLint linked = GL_FALSE;
	glGetProgramiv( o.program, GL_LINK_STATUS, &linked );
	if( !linked )
	{
		std::cerr << "The host's program does not link" << std::endl;
		std::abort();
	}
	// An error left pending here would surface at the first check of the first input and point at
	// the wrong call.
	expectNoGLError();
}

/// Legal GL state a host may have when it calls the renderer, chosen by the input's first bytes;
/// all of it is undone at the end of the scope, after the checks.
class HostileState
{

	public :

		// Bits 0 to 10 switch the items below on one by one, and the bits from 12 up set the
		// viewport's width. Whatever is changed here must be covered by the pushes at the top or
		// undone by hand in the destructor.
		explicit HostileState( uint32_t bits )
		{
			// Covers enables, masks, viewport, scissor, matrix mode and active texture unit. The
			// program, the frame buffer bindings and the contents of the matrices are not part of
			// it, so they are handled separately.
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			// The pixel-store settings are client state, which the server's attribute stack does
			// not save.
			glPushClientAttrib( GL_CLIENT_ALL_ATTRIB_BITS );
			for( GLenum mode : { GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE } )
			{
				glMatrixMode( mode );
				glPushMatrix();
			}
			const HostObjects &objects = hostObjects();
			// This binding sets both the drawing and the reading target, so bit 1 has an effect
			// only when bit 0 is clear.
			if( bits & 1 )
			{
				glBindFramebuffer( GL_FRAMEBUFFER, objects.frameBuffer );
			}
			else if( bits & 2 )
			{
				// Drawing and reading apart.
				glBindFramebuffer( GL_DRAW_FRAMEBUFFER, objects.frameBuffer );
			}
			if( bits & 4 )
			{
				glUseProgram( objects.program );
			}
			if( bits & 8 )
			{
				glEnable( GL_SCISSOR_TEST );
				glScissor( 1, 2, 3, 4 );
			}
			if( bits & 16 )
			{
				glColorMask( GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE );
				glDepthMask( GL_FALSE );
			}
			if( bits & 32 )
			{
				// These change the memory layout of pixel transfers. Reading RGBA bytes with a row
				// length of 13 spaces the rows at 52 bytes, rounded up to 56 by the alignment of
				// 8, so code that assumes tight rows would write past its buffer.
				glPixelStorei( GL_PACK_ALIGNMENT, 8 );
				glPixelStorei( GL_PACK_ROW_LENGTH, 13 );
				glPixelStorei( GL_UNPACK_ALIGNMENT, 2 );
			}
			// The host's bits are 16 wide, so the shift leaves 0 to 15 and the width is between 17
			// and 32.
			glViewport( 3, 5, 17 + int( bits >> 12 ), 11 );
			// The loop above ended on the texture matrix, so the mode is set again before anything
			// is loaded.
			glMatrixMode( GL_MODELVIEW );
			if( bits & 64 )
			{
				glLoadMatrixf( Imath::M44f().setTranslation( Imath::V3f( 0.25f, -3.0f, 7.0f ) ).getValue() );
				glPushMatrix();
				// Tells the destructor about the additional level on this stack; missing that pop
				// would leave it one deeper after each such input.
				m_pushedModelView = true;
			}
			if( bits & 128 )
			{
				// The matrix mode is left on the projection, unless bit 8 then moves it to the
				// texture matrix.
				glMatrixMode( GL_PROJECTION );
				glLoadMatrixf( Imath::M44f().setScale( Imath::V3f( 0.5f, 2.0f, -1.0f ) ).getValue() );
			}
			if( bits & 256 )
			{
				glMatrixMode( GL_TEXTURE );
			}
			if( bits & 512 )
			{
				glEnable( GL_BLEND );
				glEnable( GL_CULL_FACE );
				glDisable( GL_DEPTH_TEST );
				glPolygonMode( GL_FRONT_AND_BACK, GL_LINE );
			}
			if( bits & 1024 )
			{
				// Comes last because each unit has its own texture matrix stack, and the push
				// above was made with unit 0 active.
				glActiveTexture( GL_TEXTURE2 );
			}
		}

		// Undoes the constructor by hand first, matrices, program and bindings, and pops the
		// attribute stacks at the end, which brings back the matrix mode and active unit that the
		// loops here change.
		~HostileState()
		{
			// The texture matrix pushed is unit 0's.
			glActiveTexture( GL_TEXTURE0 );
			if( m_pushedModelView )
			{
				glMatrixMode( GL_MODELVIEW );
				glPopMatrix();
			}
			for( GLenum mode : { GL_MODELVIEW, GL_PROJECTION, GL_TEXTURE } )
			{
				glMatrixMode( mode );
				glPopMatrix();
			}
			glUseProgram( 0 );
			glBindFramebuffer( GL_FRAMEBUFFER, 0 );
			glPopClientAttrib();
			glPopAttrib();
			// A stack popped too often by the renderer shows up here as an underflow. The process
			// aborts, since a broken host state would carry over into the next input.
			if( glGetError() != GL_NO_ERROR )
			{
				std::cerr << "The harness could not undo the host's state" << std::endl;
				std::abort();
			}
		}

	private :

		bool m_pushedModelView = false;

};

/// True while a world or an edit is open: only then may the host's GL state differ.
bool inWorld( VorcelGL::Renderer &renderer )
{
	// The attribute is expected to be null when no world or edit is open. This runs outside
	// attempt(), so an exception from it would end the process instead of being accepted.
	return bool( renderer.getAttribute( "gl:color" ) );
}

// Runs one step and accepts either outcome, a return or a standard exception. Anything else that
// is thrown passes through and terminates the process. GL state is left for the caller to check.
template<typename F>
void attempt( F f )
{
	try
	{
		f();
	}
	catch( const std::exception &e )
	{
		// Vorcel::Exception and VorcelGL::Exception are standard exceptions too.
		expectText( e.what() );
		if( g_trace )
		{
			std::cerr << "exception: " << e.what() << std::endl;
		}
	}
}

/// A camera of a few pixels, so that a world left without one does not draw a large picture.
void smallCamera( VorcelGL::Renderer &renderer, FuzzedDataProvider &input )
{
	// The resolution is read here, ahead of the script, so these two numbers are part of the
	// input's layout. Exhausted input gives a picture of one pixel.
	Vorcel::CompoundDataMap parameters;
	const int x = input.ConsumeIntegralInRange<int>( 1, g_maxSide ), y = input.ConsumeIntegralInRange<int>( 1, g_maxSide );
	parameters["resolution"] = new Vorcel::V2iData( Imath::V2i( x, y ) );
	parameters["projection"] = new Vorcel::StringData( "orthographic" );
	parameters["screenWindow"] = new Vorcel::Box2fData( Imath::Box2f( Imath::V2f( -2 ), Imath::V2f( 2 ) ) );
	// The camera takes its place from the current transform, so the move comes before camera().
	// The block around both keeps the offset of 5 from moving what the script draws later.
	renderer.transformBegin();
	renderer.concatTransform( Imath::M44f().setTranslation( Imath::V3f( 0, 0, 5 ) ) );
	renderer.camera( "main", parameters );
	renderer.transformEnd();
}

} // namespace

// Called once by libFuzzer before the first input. The directories are set and the empty font
// written before the GL context is made, and the context exists before the host's objects.
extern "C" int LLVMFuzzerInitialize( int *, char *** )
{
	if( !g_trace )
	{
		silenceMessages();
	}
	// The GLSL library the built-in shaders include sits beside this file in the source tree. Set
	// for the process before any renderer exists, so that the shared loaders find it and keep
	// their programs from one input to the next.
	const std::string source = __FILE__;
	// Cuts the path at its last "/fuzz/": a source at /src/fuzz/RendererFuzzer.cpp gives
	// /src/glsl.
	g_glslDirectory = source.substr( 0, source.rfind( "/fuzz/" ) ) + "/glsl";
	// The final 1 overwrites a value inherited from the environment, so runs do not depend on the
	// user's own settings.
	setenv( "VORCELGL_SHADER_INCLUDE_PATHS", g_glslDirectory.c_str(), 1 );
	setenv( "VORCEL_FONT_PATHS", ( g_fontDirectory + ":" + scratchDirectory().string() ).c_str(), 1 );
	setenv( "VORCELGL_TEXTURE_PATHS", scratchDirectory().string().c_str(), 1 );
	writeFile( scratchDirectory() / "empty.ttf", "", 0 );
	initGL();
	makeHostObjects();
	return 0;
}

// The input is read in a fixed order: mode, host state, first camera, then the script. Adding or
// moving a read changes the meaning of every input already collected.
extern "C" int LLVMFuzzerTestOneInput( const uint8_t *data, size_t size )
{
	FuzzedDataProvider input( data, size );
	const bool deferred = input.ConsumeBool();
	const uint32_t hostBits = input.ConsumeIntegral<uint16_t>();
	// Declared before the snapshot and the renderer so that it is destroyed after them, once the
	// last check has been made.
	HostileState hostile( hostBits );
	// Taken after the hostile state is in place, since that is the state the renderer must give
	// back.
	const HostGLState before;

	{
		// The inner block ends the renderer's life before the last two checks, which are about its
		// destructor.
		VorcelGL::Renderer renderer;
		attempt( [&] {
			renderer.setOption( "gl:mode", new Vorcel::StringData( deferred ? "deferred" : "immediate" ) );
			smallCamera( renderer, input );
		} );
		expectHostGLState( before, "the renderer's construction" );

		Decoder decoder( input );
		// Decoded completely before the first call runs, so what the renderer does cannot affect
		// how the input is read.
		const Script script = decoder.script( 0, g_maxCalls );
		for( size_t i = 0; i < script.size(); ++i )
		{
			trace( script[i], 0 );
			// The checks that follow apply whether the call returned or threw, so a failing call
			// must clean up after itself too.
			attempt( [&] { script[i]( &renderer ); } );
			expectNoGLError();
			if( !inWorld( renderer ) )
			{
				expectHostGLState( before, "a call with no world open" );
			}
		}

		// The host draws the last deferred world, as it would. The scene's camera loads its
		// matrices for the host to draw with, so the host keeps its own around the draw.
		if( VorcelGL::ScenePtr scene = renderer.scene() )
		{
			// Saved because the pushes below change the matrix mode. It is put back before
			// drawing, so the scene starts from the mode the host chose, and again after the pops.
			GLint matrixMode = 0;
			glGetIntegerv( GL_MATRIX_MODE, &matrixMode );
			for( GLenum mode : { GL_PROJECTION, GL_MODELVIEW } )
			{
				glMatrixMode( mode );
				glPushMatrix();
			}
			glMatrixMode( matrixMode );
			attempt( [&] { scene->bound(); scene->render(); } );
			expectNoGLError();
			// And picks from it, in the mode the top bits of the host's choose.
			if( const int mode = int( hostBits >> 13 ) & 3 )
			{
				// The mode comes from bits 13 and 14, and zero means no picking. Bit 15 is masked
				// off: 0xE000 shifted down is 7, which leaves mode 3.
				attempt( [&] {
					std::vector<VorcelGL::HitRecord> hits;
					// The region is the middle of the view, from a quarter to three quarters in
					// each direction. The hits are discarded, as only errors and state matter
					// here.
					scene->select( VorcelGL::Selector::Mode( mode ), Imath::Box2f( Imath::V2f( 0.25f ), Imath::V2f( 0.75f ) ), hits );
				} );
				expectNoGLError();
			}
			for( GLenum mode : { GL_PROJECTION, GL_MODELVIEW } )
			{
				glMatrixMode( mode );
				glPopMatrix();
			}
			glMatrixMode( matrixMode );
			expectNoGLError();
			// Made after the pops, so that the matrices the scene's camera loaded are not taken
			// for a change the renderer failed to undo.
			expectHostGLState( before, "drawing the deferred scene" );
		}
		// The renderer goes with a world perhaps still open, which must give the state back too.
	}
	// The script, the scene and the renderer are gone by now, so this also covers whatever GL work
	// their release caused.
	expectNoGLError();
	expectHostGLState( before, "the renderer's destruction" );
	return 0;
}
