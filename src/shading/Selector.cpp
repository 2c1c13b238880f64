#include "VorcelGL/Selector.h"

#include "KeptPrograms.h"
#include "SelectorPass.h"
#include "StateValue.h"
#include "../resources/ExceptionDetail.h"
#include "../resources/GLScopes.h"

#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Exception.h"
#include "VorcelGL/FrameBuffer.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"
#include "VorcelGL/UIntTexture.h"
#include "VorcelGL/VorcelGL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/Exception.h"
#include "Vorcel/MessageHandler.h"
#include "Vorcel/TypedData.h"

#include "boost/noncopyable.hpp"

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <optional>

using namespace VorcelGL;

namespace
{

// Each one-name record takes 4 GLuints, so the buffer holds 5000 records.
const GLsizei g_selectBufferSize = 20000;
const unsigned g_idBufferSize = 128;

const char *g_endContext = "VorcelGL::Selector end";
const char *g_selectEndContext = "VorcelGL::Selector::end";

// Without a current context some drivers report an error on every call of glGetError.
const int g_maxReportedErrors = 64;

const std::string &idFragmentSource()
{
	static const std::string source = R"glsl(#version 330

uniform uint vorcelGLNameIn;

layout( location = 0 ) out uint vorcelGLNameOut;

void main()
{
	vorcelGLNameOut = vorcelGLNameIn;
}
)glsl";
	return source;
}

// Forces depth testing off for the whole of an occlusion-query pass.
StateComponentPtr depthTestOff()
{
	static const StateComponentPtr component = new DepthTestStateComponent( false );
	return component;
}

void reportPendingErrors()
{
	for( int i = 0; i < g_maxReportedErrors; ++i )
	{
		const GLenum error = glGetError();
		if( error == GL_NO_ERROR )
		{
			break;
		}
		const GLubyte *text = gluErrorString( error );
		Vorcel::msg( Vorcel::Msg::Error, g_endContext, text ? reinterpret_cast<const char *>( text ) : "Unknown error" );
	}
}

// Numbers the passes, so that what refers to one pass is not taken for a later one.
unsigned long g_lastPass = 0;
unsigned long g_currentPass = 0;

//////////////////////////////////////////////////////////////////////////
// ID shaders
//////////////////////////////////////////////////////////////////////////

/// The shaders that write the current name into the ID target, innermost on top. The one on top is
/// bound as the program, loaded with the current name.
class IDShaderStack : boost::noncopyable
{

	public :

		/// Binds `shader` unless it is the one bound already, and puts it on top. One without the
		/// ID shader's uniform or output throws and is not pushed.
		void push( const Shader *shader, GLuint currentName )
		{
			if( !shader )
			{
				throw Vorcel::InvalidArgumentException( "VorcelGL::Selector::pushIDShader : null shader" );
			}
			if( shader != m_bound.get() )
			{
				bind( shader, currentName );
			}
			m_stack.push_back( shader );
		}

		/// Takes the top off and binds the one below, unless it is bound already. An unmatched pop,
		/// which would take an entry of the pass's own, does nothing.
		void pop( GLuint currentName )
		{
			if( m_stack.size() <= m_ownEntries )
			{
				return;
			}
			m_stack.pop_back();
			if( m_stack.empty() || m_stack.back() == m_bound )
			{
				return;
			}
			bind( m_stack.back().get(), currentName );
		}

		/// The entries pushed so far are the pass's own: pops never take them.
		void keepEntries()
		{
			m_ownEntries = m_stack.size();
		}

		void clear()
		{
			m_stack.clear();
			m_bound = nullptr;
		}

		GLint nameUniformLocation() const
		{
			return m_nameUniformLocation;
		}

	private :

		void bind( const Shader *shader, GLuint currentName )
		{
			const Shader::Parameter *nameIn = shader->uniformParameter( "vorcelGLNameIn" );
			if( !nameIn )
			{
				throw Vorcel::Exception( "ID shader does not have an vorcelGLNameIn parameter" );
			}
			const GLint output = glGetFragDataLocation( shader->program(), "vorcelGLNameOut" );
			if( output < 0 )
			{
				throw Vorcel::Exception( "ID shader does not have an vorcelGLNameOut output" );
			}

			m_nameUniformLocation = nameIn->location;
			m_bound = shader;
			glUseProgram( shader->program() );

			// Output `output` writes the ID texture; every other output is discarded.
			std::vector<GLenum> drawBuffers( output + 1, GL_NONE );
			drawBuffers.back() = GL_COLOR_ATTACHMENT0;
			glDrawBuffers( output + 1, drawBuffers.data() );

			try
			{
				Exception::throwIfError();
			}
			catch( ... )
			{
				// Which program is bound now is up to the caller's undoing, so the next push or pop
				// binds again rather than trusting this one.
				m_bound = nullptr;
				m_nameUniformLocation = -1;
				throw;
			}

			glUniform1ui( m_nameUniformLocation, currentName );
		}

		ConstShaderPtr m_bound;
		std::deque<ConstShaderPtr> m_stack;
		GLint m_nameUniformLocation = -1;
		size_t m_ownEntries = 0;

};

//////////////////////////////////////////////////////////////////////////
// Mechanisms
//////////////////////////////////////////////////////////////////////////

/// The picking mechanism of one mode. Its constructor sets the mechanism up, and its members'
/// scopes give back what that changed, so that a constructor that fails part-way leaves GL as it
/// found it. This base sets nothing up: it serves a mode that names no mechanism.
class Mechanism : boost::noncopyable
{

	public :

		virtual ~Mechanism() = default;

		/// Makes the name the GL name of what is drawn next.
		virtual void loadName( GLuint )
		{
		}

		/// Gives back what the set-up changed and writes what was hit into `hits`. May throw: the
		/// selector reports what it throws.
		virtual void end( std::vector<HitRecord> & )
		{
		}

};

/// GL's selection mode, with the name stack holding one name and a buffer of records.
class GLSelectMechanism : public Mechanism
{

	public :

		GLSelectMechanism()
			:	m_buffer( g_selectBufferSize, 0 )
		{
			glSelectBuffer( g_selectBufferSize, m_buffer.data() );
			glRenderMode( GL_SELECT );
			glInitNames();
			glPushName( 0 );
		}

		~GLSelectMechanism() override
		{
			// A pass that did not end leaves selection mode here: GL must not write into the buffer
			// once it is freed.
			GLint renderMode = GL_RENDER;
			glGetIntegerv( GL_RENDER_MODE, &renderMode );
			if( renderMode == GL_SELECT )
			{
				glRenderMode( GL_RENDER );
			}
		}

		void loadName( GLuint name ) override
		{
			glLoadName( name );
		}

		void end( std::vector<HitRecord> &hits ) override
		{
			const GLint numRecords = glRenderMode( GL_RENDER );
			// After an overflow GL gives a negative number that need not be the record count (Mesa
			// gives -1), but it has filled the buffer: every whole record in it is read.
			const bool overflowed = numRecords < 0;
			if( overflowed )
			{
				Vorcel::msg( Vorcel::Msg::Warning, g_selectEndContext, "Selection buffer overflow." );
			}

			const GLuint *buffer = m_buffer.data();
			const size_t size = m_buffer.size();
			size_t offset = 0;
			for( GLint record = 0; overflowed || record < numRecords; ++record )
			{
				// A record is its name count, the two depths and the names; one cut short by the end
				// of the buffer is not read.
				if( size - offset < 3 || size - offset - 3 < buffer[offset] )
				{
					break;
				}
				const size_t length = 3 + size_t( buffer[offset] );
				try
				{
					hits.push_back( HitRecord( buffer + offset ) );
				}
				catch( const Vorcel::Exception &e )
				{
					Vorcel::msg( Vorcel::Msg::Error, g_selectEndContext, e.what() );
				}
				offset += length;
			}
		}

	private :

		std::vector<GLuint> m_buffer;

};

/// One samples-passed query per name loaded, with depth testing forced off in the pass's state.
class OcclusionQueryMechanism : public Mechanism
{

	public :

		explicit OcclusionQueryMechanism( State &baseState )
			:	m_baseState( baseState )
		{
			Detail::checkEntryPoints( glGenQueries, glBeginQuery, glEndQuery, glGetQueryObjectuiv, glDeleteQueries );
			{
				const GLfloat black[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
				Detail::ScopedClearValues clearValues( black, 1.0 );
				glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
			}
			m_baseState.add( depthTestOff(), true );
			m_openSamples.emplace();
		}

		~OcclusionQueryMechanism() override
		{
			// The queries of a pass that did not end.
			if( !m_queries.empty() )
			{
				glEndQuery( GL_SAMPLES_PASSED );
				glDeleteQueries( GLsizei( m_queries.size() ), m_queries.data() );
			}
		}

		void loadName( GLuint name ) override
		{
			if( !m_queries.empty() )
			{
				glEndQuery( GL_SAMPLES_PASSED );
			}
			m_queries.push_back( 0 );
			m_queryNames.push_back( name );
			glGenQueries( 1, &m_queries.back() );
			glBeginQuery( GL_SAMPLES_PASSED, m_queries.back() );
		}

		void end( std::vector<HitRecord> &hits ) override
		{
			m_openSamples.reset();
			std::vector<GLuint> results( m_queries.size(), 0 );
			if( !m_queries.empty() )
			{
				glEndQuery( GL_SAMPLES_PASSED );
				for( size_t i = 0; i < m_queries.size(); ++i )
				{
					glGetQueryObjectuiv( m_queries[i], GL_QUERY_RESULT, &results[i] );
				}
				glDeleteQueries( GLsizei( m_queries.size() ), m_queries.data() );
			}
			m_queries.clear();
			m_baseState.add( Detail::stateComponent<DepthTestStateComponent>( State::defaultState().get() ), false );

			for( size_t i = 0; i < results.size(); ++i )
			{
				if( results[i] )
				{
					hits.push_back( HitRecord( 0.0f, 0.0f, m_queryNames[i] ) );
				}
			}
			m_queryNames.clear();
		}

	private :

		// The pass maps the region onto the whole viewport, so a scissor box or a stencil test the
		// host set for its own view would keep the region's samples from the queries. Set outside
		// the pass's attribute push, so its pop does not give the host's settings back: these do.
		struct OpenSamples
		{

			OpenSamples()
				:	scissorTest( GL_SCISSOR_TEST, false ), stencilTest( GL_STENCIL_TEST, false )
			{
			}

			Detail::ScopedCapability scissorTest;
			Detail::ScopedCapability stencilTest;

		};

		State &m_baseState;
		std::optional<OpenSamples> m_openSamples;
		std::vector<GLuint> m_queries;
		// The name loaded when each query began, index for index.
		std::vector<GLuint> m_queryNames;

};

/// The region drawn into a target of its own through ID shaders, which write the current name into
/// every fragment; the names and depths are read back at the end.
class IDRenderMechanism : public Mechanism
{

	public :

		IDRenderMechanism( IDShaderStack &idShaders, GLuint currentName )
			:	m_idShaders( idShaders )
		{
			Detail::checkEntryPoints( glUseProgram, glDrawBuffers, glClearBufferuiv, glClearBufferfv, glGetFragDataLocation, glUniform1ui );
			m_frameBuffer = new FrameBuffer;
			m_frameBuffer->setColor( new UIntTexture( g_idBufferSize, g_idBufferSize ), 0 );
			m_frameBuffer->setDepth( new DepthTexture( g_idBufferSize, g_idBufferSize, nullptr ) );
			m_frameBuffer->validate();
			// The unsigned-integer target leaves the errors of making it to us.
			Exception::throwIfError();

			m_target.emplace( *m_frameBuffer );
			m_idShaders.push( Selector::defaultIDShader(), currentName );
			m_idShaders.keepEntries();
		}

		void loadName( GLuint name ) override
		{
			Exception::throwIfError();
			glUniform1ui( m_idShaders.nameUniformLocation(), name );
		}

		void end( std::vector<HitRecord> &hits ) override
		{
			m_target.reset();
			m_idShaders.clear();

			// Cleared first, so that a read-back that fails leaves no stale hits behind.
			hits.clear();

			VorcelImage::ConstImagePrimitivePtr idImage = m_frameBuffer->getColor( 0 )->imagePrimitive();
			VorcelImage::ConstImagePrimitivePtr depthImage = m_frameBuffer->getDepth()->imagePrimitive();
			const Vorcel::UIntVectorData *idData = idImage->getChannel<unsigned int>( "Y" );
			const Vorcel::FloatVectorData *depthData = depthImage->getChannel<float>( "Z" );
			if( !idData || !depthData )
			{
				return;
			}

			const std::vector<unsigned int> &ids = idData->readable();
			const std::vector<float> &depths = depthData->readable();
			const size_t numPixels = std::min( ids.size(), depths.size() );

			std::map<GLuint, std::pair<float, float>> ranges;
			for( size_t i = 0; i < numPixels; ++i )
			{
				if( !ids[i] )
				{
					continue;
				}
				auto it = ranges.find( ids[i] );
				if( it == ranges.end() )
				{
					it = ranges.emplace( ids[i], std::make_pair( std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() ) ).first;
				}
				it->second.first = std::min( it->second.first, depths[i] );
				it->second.second = std::max( it->second.second, depths[i] );
			}

			hits.reserve( ranges.size() );
			for( const auto &range : ranges )
			{
				hits.push_back( HitRecord( range.second.first, range.second.second, range.first ) );
			}
		}

	private :

		/// The ID target bound for drawing and reading, in the whole of its area, and what the ID
		/// shaders change: all given back in the reverse order when the pass ends.
		struct Target
		{

			explicit Target( FrameBuffer &frameBuffer )
				:	binding( frameBuffer, GL_FRAMEBUFFER ), viewport( 0, 0, g_idBufferSize, g_idBufferSize ),
					scissorTest( GL_SCISSOR_TEST, false ), logicOp( GL_COLOR_LOGIC_OP, false )
			{
				// Every pixel's ID starts at 0, which names nothing. An integer colour buffer can only
				// be cleared with glClearBufferuiv (glClear leaves it undefined). The host's depth
				// mask would otherwise keep the depths of an earlier pass; the members below have
				// opened the colour masks and the scissor test already.
				Detail::ScopedAttributes attributes( GL_DEPTH_BUFFER_BIT );
				glDepthMask( GL_TRUE );
				const GLuint noName[4] = { 0, 0, 0, 0 };
				glClearBufferuiv( GL_COLOR, 0, noName );
				const GLfloat farthest = 1.0f;
				glClearBufferfv( GL_DEPTH, 0, &farthest );
			}

			FrameBuffer::ScopedBinding binding;
			Detail::ScopedViewport viewport;
			// The pass picks in the whole of its own buffer, whatever panel the host's scissor box
			// outlines, and every ID must land unmasked and unchanged. Set outside the pass's
			// attribute push, so its pop does not give the host's settings back: these do.
			Detail::ScopedOpenColorMasks colorMasks;
			Detail::ScopedCapability scissorTest;
			Detail::ScopedCapability logicOp;
			Detail::ScopedProgram program;

		};

		IDShaderStack &m_idShaders;
		FrameBufferPtr m_frameBuffer;
		std::optional<Target> m_target;

};

std::unique_ptr<Mechanism> makeMechanism( Selector::Mode mode, State &baseState, IDShaderStack &idShaders, GLuint currentName )
{
	switch( mode )
	{
		case Selector::GLSelect :
			return std::make_unique<GLSelectMechanism>();
		case Selector::OcclusionQuery :
			return std::make_unique<OcclusionQueryMechanism>( baseState );
		case Selector::IDRender :
			return std::make_unique<IDRenderMechanism>( idShaders, currentName );
		default :
			return std::make_unique<Mechanism>();
	}
}

/// ID rendering needs GLSL 3.30; below it GL selection picks instead.
Selector::Mode modeInEffect( Selector::Mode mode )
{
	return mode == Selector::IDRender && glslVersion() < 330 ? Selector::GLSelect : mode;
}

} // namespace

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

class Selector::Implementation : public Vorcel::RefCounted
{

	public :

		/// The beginning of the pass. If it throws, no selector is active and GL is as it was.
		Implementation( Selector *selector, const Imath::Box2f &region, Mode requestedMode, std::vector<HitRecord> &hits )
			:	mode( modeInEffect( requestedMode ) ), hits( hits ), baseState( new State( true ) ), currentName( 0 ), nextGeneratedName( 1 ),
				m_activePass( std::in_place, selector )
		{
			Imath::M44d projection;
			glGetDoublev( GL_PROJECTION_MATRIX, projection.getValue() );
			GLint viewport[4] = { 0, 0, 0, 0 };
			glGetIntegerv( GL_VIEWPORT, viewport );

			m_mechanism = makeMechanism( mode, *baseState, idShaders, currentName );

			// Loaded once the mechanism is set up, so that one whose set-up fails leaves the
			// projection as it was.
			loadPickMatrix( region, viewport, projection );

			// The mechanism's settings lie outside this push, so the end's pop does not undo them.
			m_attributes.emplace( Detail::allAttributeGroups );
		}

		/// The end of the pass. Never throws: problems are reported.
		void end()
		{
			reportPendingErrors();
			m_activePass.reset();
			m_attributes.reset();
			try
			{
				m_mechanism->end( hits );
			}
			catch( const std::exception &e )
			{
				Vorcel::msg( Vorcel::Msg::Error, g_endContext, e.what() );
			}
			catch( ... )
			{
				Vorcel::msg( Vorcel::Msg::Error, g_endContext, "Unknown exception" );
			}
		}

		void loadName( GLuint name )
		{
			m_mechanism->loadName( name );
			currentName = name;
		}

		const Mode mode;
		Imath::M44d postProjectionMatrix;
		std::vector<HitRecord> &hits;
		StatePtr baseState;
		GLuint currentName;
		GLuint nextGeneratedName;
		IDShaderStack idShaders;

		static Selector *g_currentSelector;

	private :

		/// Makes a selector the active one, with a pass number of its own, for the length of a scope.
		class ScopedActivePass : boost::noncopyable
		{

			public :

				explicit ScopedActivePass( Selector *selector )
					:	m_selector( selector )
				{
					// A GL error pending from earlier work fails the pass before it becomes active.
					Exception::throwIfError();
					if( g_currentSelector )
					{
						throw Vorcel::Exception( "Another Selector is already active" );
					}
					g_currentSelector = m_selector;
					g_currentPass = ++g_lastPass;
				}

				~ScopedActivePass()
				{
					if( g_currentSelector == m_selector )
					{
						g_currentSelector = nullptr;
						g_currentPass = 0;
					}
				}

			private :

				Selector *m_selector;

		};

		/// Puts the pick matrix of the region in front of the projection, which then maps the region
		/// onto the whole viewport.
		void loadPickMatrix( const Imath::Box2f &region, GLint viewport[4], const Imath::M44d &projection )
		{
			// The region's y runs downwards, GL's upwards.
			float width = 0.0f;
			float height = 0.0f;
			if( !region.isEmpty() )
			{
				width = ( region.max.x - region.min.x ) * float( viewport[2] );
				height = ( region.max.y - region.min.y ) * float( viewport[3] );
			}
			const float centreX = float( viewport[0] ) + ( region.min.x + region.max.x ) / 2.0f * float( viewport[2] );
			const float centreY = float( viewport[1] ) + ( 1.0f - ( region.min.y + region.max.y ) / 2.0f ) * float( viewport[3] );

			// GLU leaves the identity for an empty window, so an empty region picks with the
			// projection unchanged.
			glMatrixMode( GL_PROJECTION );
			glLoadIdentity();
			gluPickMatrix( centreX, centreY, width, height, viewport );
			glGetDoublev( GL_PROJECTION_MATRIX, postProjectionMatrix.getValue() );
			glMultMatrixd( projection.getValue() );
			glMatrixMode( GL_MODELVIEW );
		}

		// Cleared first at the end, popped next, and the mechanism ended last.
		std::optional<ScopedActivePass> m_activePass;
		std::unique_ptr<Mechanism> m_mechanism;
		std::optional<Detail::ScopedAttributes> m_attributes;

};

Selector *Selector::Implementation::g_currentSelector = nullptr;

unsigned long VorcelGL::Detail::currentSelectorPass()
{
	return g_currentPass;
}

//////////////////////////////////////////////////////////////////////////
// Selector
//////////////////////////////////////////////////////////////////////////

Selector::Selector( const Imath::Box2f &region, Mode mode, std::vector<HitRecord> &hits )
	:	m_implementation( new Implementation( this, region, mode, hits ) )
{
}

Selector::~Selector()
{
	m_implementation->end();
}

Selector::Mode Selector::mode() const
{
	return m_implementation->mode;
}

void Selector::loadName( GLuint name )
{
	m_implementation->loadName( name );
}

GLuint Selector::loadName()
{
	const GLuint name = m_implementation->nextGeneratedName++;
	m_implementation->loadName( name );
	return name;
}

State *Selector::baseState()
{
	return m_implementation->baseState.get();
}

Selector *Selector::currentSelector()
{
	return Implementation::g_currentSelector;
}

void Selector::pushIDShader( const Shader *idShader )
{
	m_implementation->idShaders.push( idShader, m_implementation->currentName );
}

void Selector::popIDShader()
{
	m_implementation->idShaders.pop( m_implementation->currentName );
}

const Shader *Selector::defaultIDShader()
{
	// Made once, also under concurrent first use; a first call that throws is tried again by the next.
	static const ConstShaderPtr shader = Detail::keptForProcess( new Shader( "", idFragmentSource() ) );
	return shader.get();
}

const Imath::M44d &Selector::postProjectionMatrix() const
{
	return m_implementation->postProjectionMatrix;
}
