#ifndef VORCELGL_TEST_HOSTILEHOSTSTATE_H
#define VORCELGL_TEST_HOSTILEHOSTSTATE_H

#include "VorcelGL/GL.h"
#include "VorcelGL/Shader.h"

#include "Imath/ImathColor.h"

#include "gtest/gtest.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace VorcelGLTest
{

/// The GL state a host may leave set when it calls the library, read piece by piece under the
/// name of each piece: all that `HostileHostState` sets, and what the library's passes change on
/// the way (the polygon mode and offsets, the attribute stacks).
struct HostStateSnapshot
{

	HostStateSnapshot() // reads the current state
	{
		for( const Piece &piece : pieces() )
		{
			values.emplace_back( piece.name, piece.read() );
		}
	}

	/// One failure per piece that differs from `expected`, naming it. The library's texture
	/// uploads set the unpack alignment to 1 and leave it so, by design: 1 is taken for it too.
	void expectEqual( const HostStateSnapshot &expected, const std::string &context ) const
	{
		for( size_t i = 0; i < values.size() && i < expected.values.size(); ++i )
		{
			if( values[i].first == "GL_UNPACK_ALIGNMENT" && values[i].second == std::vector<double>( 1, 1.0 ) )
			{
				continue;
			}
			EXPECT_EQ( values[i].second, expected.values[i].second ) << values[i].first << " " << context;
		}
	}

	std::vector<std::pair<std::string, std::vector<double>>> values;

	private :

		struct Piece
		{
			std::string name;
			std::function<std::vector<double> ()> read;
		};

		static std::vector<double> integers( GLenum query, int count )
		{
			GLint v[4] = { 0, 0, 0, 0 };
			glGetIntegerv( query, v );
			return std::vector<double>( v, v + count );
		}

		static std::vector<double> floats( GLenum query, int count )
		{
			GLfloat v[4] = { 0, 0, 0, 0 };
			glGetFloatv( query, v );
			return std::vector<double>( v, v + count );
		}

		static std::vector<double> booleans( GLenum query, int count )
		{
			GLboolean v[4] = { GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE };
			glGetBooleanv( query, v );
			return std::vector<double>( v, v + count );
		}

		// Per-unit state belongs to the active unit: read for the unit given, whichever is active.
		static std::vector<double> onUnit( GLenum unit, const std::function<std::vector<double> ()> &read )
		{
			GLint active = GL_TEXTURE0;
			glGetIntegerv( GL_ACTIVE_TEXTURE, &active );
			glActiveTexture( unit );
			const std::vector<double> result = read();
			glActiveTexture( active );
			return result;
		}

		static const std::vector<Piece> &pieces()
		{
			static const std::vector<Piece> g_pieces = [] {
				std::vector<Piece> p;
				const auto add = [&p]( const std::string &name, std::function<std::vector<double> ()> read ) {
					p.push_back( { name, std::move( read ) } );
				};
				const auto integer = [&]( const char *name, GLenum query, int count = 1 ) {
					add( name, [query, count] { return integers( query, count ); } );
				};
				const auto real = [&]( const char *name, GLenum query, int count = 1 ) {
					add( name, [query, count] { return floats( query, count ); } );
				};
				const auto boolean = [&]( const char *name, GLenum query, int count = 1 ) {
					add( name, [query, count] { return booleans( query, count ); } );
				};
				const auto enabled = [&]( const char *name, GLenum capability ) {
					add( name, [capability] { return std::vector<double>( 1, glIsEnabled( capability ) ); } );
				};

				// Where the host's own drawing lands.
				enabled( "GL_SCISSOR_TEST", GL_SCISSOR_TEST );
				integer( "GL_SCISSOR_BOX", GL_SCISSOR_BOX, 4 );
				boolean( "GL_COLOR_WRITEMASK", GL_COLOR_WRITEMASK, 4 );
				boolean( "GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK );
				integer( "GL_STENCIL_WRITEMASK", GL_STENCIL_WRITEMASK );
				integer( "GL_STENCIL_BACK_WRITEMASK", GL_STENCIL_BACK_WRITEMASK );
				enabled( "GL_STENCIL_TEST", GL_STENCIL_TEST );
				integer( "GL_STENCIL_FUNC", GL_STENCIL_FUNC );
				enabled( "GL_BLEND", GL_BLEND );
				integer( "GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB );
				integer( "GL_BLEND_DST_RGB", GL_BLEND_DST_RGB );
				integer( "GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA );
				integer( "GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA );
				enabled( "GL_COLOR_LOGIC_OP", GL_COLOR_LOGIC_OP );
				integer( "GL_LOGIC_OP_MODE", GL_LOGIC_OP_MODE );

				// Pixel transfers.
				for( const auto &query : pixelStoreQueries() )
				{
					integer( query.first, query.second );
				}
				for( const auto &query : pixelTransferQueries() )
				{
					real( query.first, query.second );
				}
				integer( "GL_CLAMP_READ_COLOR", GL_CLAMP_READ_COLOR );

				// Bindings.
				integer( "GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM );
				integer( "GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING );
				integer( "GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING );
				integer( "GL_PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING );
				integer( "GL_PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING );
				integer( "GL_ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE );
				add( "GL_TEXTURE_BINDING_2D of the host's unit", [] { return onUnit( hostTextureUnit(), [] { return integers( GL_TEXTURE_BINDING_2D, 1 ); } ); } );
				add( "GL_TEXTURE_2D of the host's unit", [] { return onUnit( hostTextureUnit(), [] { return std::vector<double>( 1, glIsEnabled( GL_TEXTURE_2D ) ); } ); } );

				// Current vertex values.
				real( "GL_CURRENT_COLOR", GL_CURRENT_COLOR, 4 );
				add( "GL_CURRENT_TEXTURE_COORDS of unit 0", [] { return onUnit( GL_TEXTURE0, [] { return floats( GL_CURRENT_TEXTURE_COORDS, 4 ); } ); } );
				add( "the current values of the generic attributes", [] {
					std::vector<double> result;
					for( GLint i = 1; i < maxVertexAttributes(); ++i )
					{
						GLfloat v[4];
						glGetVertexAttribfv( GLuint( i ), GL_CURRENT_VERTEX_ATTRIB, v );
						result.insert( result.end(), v, v + 4 );
					}
					return result;
				} );

				// Rasterisation, which the library's passes set for themselves.
				real( "GL_LINE_WIDTH", GL_LINE_WIDTH );
				real( "GL_POINT_SIZE", GL_POINT_SIZE );
				integer( "GL_POLYGON_MODE", GL_POLYGON_MODE, 2 );
				real( "GL_POLYGON_OFFSET_FACTOR", GL_POLYGON_OFFSET_FACTOR );
				real( "GL_POLYGON_OFFSET_UNITS", GL_POLYGON_OFFSET_UNITS );
				enabled( "GL_POLYGON_OFFSET_FILL", GL_POLYGON_OFFSET_FILL );
				enabled( "GL_POLYGON_OFFSET_LINE", GL_POLYGON_OFFSET_LINE );
				enabled( "GL_POLYGON_OFFSET_POINT", GL_POLYGON_OFFSET_POINT );

				integer( "GL_ATTRIB_STACK_DEPTH", GL_ATTRIB_STACK_DEPTH );
				integer( "GL_CLIENT_ATTRIB_STACK_DEPTH", GL_CLIENT_ATTRIB_STACK_DEPTH );
				return p;
			}();
			return g_pieces;
		}

	public :

		/// The unit the hostile host leaves active, with a texture of its own bound.
		static GLenum hostTextureUnit()
		{
			return GL_TEXTURE3;
		}

		static GLint maxVertexAttributes()
		{
			GLint count = 0;
			glGetIntegerv( GL_MAX_VERTEX_ATTRIBS, &count );
			return count;
		}

		typedef std::vector<std::pair<const char *, GLenum>> Queries;

		static const Queries &pixelStoreQueries()
		{
			static const Queries g_queries = {
				{ "GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT }, { "GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT },
				{ "GL_PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH }, { "GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH },
				{ "GL_PACK_SKIP_ROWS", GL_PACK_SKIP_ROWS }, { "GL_UNPACK_SKIP_ROWS", GL_UNPACK_SKIP_ROWS },
				{ "GL_PACK_SKIP_PIXELS", GL_PACK_SKIP_PIXELS }, { "GL_UNPACK_SKIP_PIXELS", GL_UNPACK_SKIP_PIXELS },
				{ "GL_PACK_SWAP_BYTES", GL_PACK_SWAP_BYTES }, { "GL_UNPACK_SWAP_BYTES", GL_UNPACK_SWAP_BYTES },
			};
			return g_queries;
		}

		static const Queries &pixelTransferQueries()
		{
			static const Queries g_queries = {
				{ "GL_RED_SCALE", GL_RED_SCALE }, { "GL_GREEN_BIAS", GL_GREEN_BIAS },
				{ "GL_ALPHA_SCALE", GL_ALPHA_SCALE }, { "GL_DEPTH_SCALE", GL_DEPTH_SCALE },
			};
			return g_queries;
		}

};

/// Legal GL state that a host may well leave set when it calls the library, none of it what the
/// library wants, all of it set for the scope and put back at its end: a scissor box in a corner,
/// colour, depth and stencil writes off, a stencil test that passes nothing, blending and a logic
/// op that keep nothing drawn, a pixel store and pixel transfer that would scramble every upload
/// and read-back, read clamping on, pixel buffers bound for both, other buffers bound for vertices
/// and indices (with data that would draw nonsense if used), another program current, another
/// texture unit active with a texture bound, wide lines and points, a polygon offset, a faint
/// current colour, odd texture coordinates and generic attributes whose current value is 3 (what
/// an unbound attribute reads).
///
/// Where the host's own drawing lands (the scissor box, the masks, stencil, blending and logic op)
/// is for the host to set up: a `RenderTarget` sets it up as a host does for its own frame, so a
/// hostile state made before a drawing into one leaves its other settings in force for it. Made
/// within the drawing, all of it faces the call: as it must for the calls that set up a frame of
/// their own, the selector's passes and the renderer's immediate worlds.
///
/// `expectUntouched` checks that everything set is still there.
class HostileHostState
{

	public :

		HostileHostState()
		{
			glGetIntegerv( GL_CURRENT_PROGRAM, &m_previous.program );
			glGetIntegerv( GL_ACTIVE_TEXTURE, &m_previous.activeTexture );
			for( size_t i = 0; i < g_numBufferTargets; ++i )
			{
				glGetIntegerv( bufferTargets()[i].second, &m_previous.buffers[i] );
			}
			glActiveTexture( HostStateSnapshot::hostTextureUnit() );
			glGetIntegerv( GL_TEXTURE_BINDING_2D, &m_previous.texture );
			glActiveTexture( m_previous.activeTexture );
			for( GLint i = 1; i < HostStateSnapshot::maxVertexAttributes(); ++i )
			{
				std::array<GLfloat, 4> value;
				glGetVertexAttribfv( GLuint( i ), GL_CURRENT_VERTEX_ATTRIB, value.data() );
				m_previous.attributes.push_back( value );
			}
			glPushAttrib( GL_ALL_ATTRIB_BITS );
			glPushClientAttrib( GL_CLIENT_ALL_ATTRIB_BITS );

			glEnable( GL_SCISSOR_TEST );
			glScissor( 0, 0, 3, 3 );
			glColorMask( GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE );
			glDepthMask( GL_FALSE );
			glStencilMask( 0 );
			glEnable( GL_STENCIL_TEST );
			glStencilFunc( GL_NEVER, 0, 0 );
			glEnable( GL_BLEND );
			glBlendFunc( GL_ZERO, GL_ONE );
			glEnable( GL_COLOR_LOGIC_OP );
			glLogicOp( GL_NOOP );

			const GLint pixelStore[] = { 8, 8, 13, 13, 2, 2, 3, 3, GL_TRUE, GL_TRUE };
			static_assert( sizeof( pixelStore ) / sizeof( pixelStore[0] ) == 10, "one value per pixel-store query" );
			for( size_t i = 0; i < HostStateSnapshot::pixelStoreQueries().size(); ++i )
			{
				glPixelStorei( HostStateSnapshot::pixelStoreQueries()[i].second, pixelStore[i] );
			}
			const GLfloat pixelTransfer[] = { 0.5f, 0.25f, 0.5f, 0.5f };
			for( size_t i = 0; i < HostStateSnapshot::pixelTransferQueries().size(); ++i )
			{
				glPixelTransferf( HostStateSnapshot::pixelTransferQueries()[i].second, pixelTransfer[i] );
			}
			glClampColor( GL_CLAMP_READ_COLOR, GL_TRUE );

			// Filled with a value that would put any vertex read from them far outside the view,
			// and any index far past the arrays.
			const std::vector<float> junk( 4096, 1e6f );
			glGenBuffers( GLsizei( g_numBufferTargets ), m_buffers );
			for( size_t i = 0; i < g_numBufferTargets; ++i )
			{
				glBindBuffer( bufferTargets()[i].first, m_buffers[i] );
				glBufferData( bufferTargets()[i].first, junk.size() * sizeof( float ), junk.data(), GL_STATIC_DRAW );
			}
			glUseProgram( VorcelGL::Shader::facingRatio()->program() );
			glActiveTexture( HostStateSnapshot::hostTextureUnit() );
			glGenTextures( 1, &m_texture );
			glBindTexture( GL_TEXTURE_2D, m_texture );

			glLineWidth( 7 );
			glPointSize( 9 );
			glPolygonOffset( 30, 30 );
			for( GLint i = 1; i < HostStateSnapshot::maxVertexAttributes(); ++i )
			{
				glVertexAttrib4f( GLuint( i ), 3, 3, 3, 3 );
			}
			glColor4fv( hostColor().getValue() );
			glMultiTexCoord4f( GL_TEXTURE0, 0.7f, 0.2f, 0.5f, 2.0f );
			// Read back at once: Mesa credits a current value to the attribute level open when it
			// reaches the context, and a push of the test's own may come first, whose pop would then
			// keep this level's pop from putting the test's colour back.
			GLfloat color[4];
			glGetFloatv( GL_CURRENT_COLOR, color );

			m_set = HostStateSnapshot();
		}

		~HostileHostState()
		{
			glPopClientAttrib();
			glPopAttrib();
			glUseProgram( m_previous.program );
			for( size_t i = 0; i < g_numBufferTargets; ++i )
			{
				glBindBuffer( bufferTargets()[i].first, m_previous.buffers[i] );
			}
			glActiveTexture( HostStateSnapshot::hostTextureUnit() );
			glBindTexture( GL_TEXTURE_2D, m_previous.texture );
			glActiveTexture( m_previous.activeTexture );
			for( size_t i = 0; i < m_previous.attributes.size(); ++i )
			{
				glVertexAttrib4fv( GLuint( i + 1 ), m_previous.attributes[i].data() );
			}
			glDeleteTextures( 1, &m_texture );
			glDeleteBuffers( GLsizei( g_numBufferTargets ), m_buffers );
		}

		HostileHostState( const HostileHostState & ) = delete;
		HostileHostState &operator=( const HostileHostState & ) = delete;

		/// The current colour the host leaves.
		static const Imath::Color4f &hostColor()
		{
			static const Imath::Color4f c( 0.3f, 0.9f, 0.1f, 0.25f );
			return c;
		}

		/// One failure for each piece of the state that is not as this set it.
		void expectUntouched() const
		{
			HostStateSnapshot().expectEqual( m_set, "is not as the host left it" );
		}

	private :

		static const size_t g_numBufferTargets = 4;

		// Each target with the query of its binding.
		static const std::pair<GLenum, GLenum> *bufferTargets()
		{
			static const std::pair<GLenum, GLenum> g_targets[g_numBufferTargets] = {
				{ GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING },
				{ GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING },
				{ GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING },
				{ GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING },
			};
			return g_targets;
		}

		// What the attribute pushes do not put back.
		struct Previous
		{
			GLint program = 0;
			GLint activeTexture = GL_TEXTURE0;
			GLint buffers[g_numBufferTargets] = {};
			GLint texture = 0;
			std::vector<std::array<GLfloat, 4>> attributes;
		};

		Previous m_previous;
		GLuint m_buffers[g_numBufferTargets] = {};
		GLuint m_texture = 0;
		HostStateSnapshot m_set;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_HOSTILEHOSTSTATE_H
