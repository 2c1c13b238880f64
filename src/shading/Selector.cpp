#include "VorcelGL/Selector.h"

#include "KeptPrograms.h"
#include "SelectorPass.h"
#include "../resources/CurrentVertexState.h"
#include "../resources/ExceptionDetail.h"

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

#include <algorithm>
#include <deque>
#include <exception>
#include <limits>
#include <map>
#include <memory>

using namespace VorcelGL;

namespace
{

// Each one-name record takes 4 GLuints, so the buffer holds 5000 records.
const GLsizei g_selectBufferSize = 20000;
const unsigned g_idBufferSize = 128;
// The twenty attribute groups from GL_CURRENT_BIT to GL_SCISSOR_BIT.
const GLbitfield g_passAttributes = 0xFFFFF;

const char *g_endContext = "VorcelGL::Selector end";
const char *g_selectEndContext = "VorcelGL::Selector::end";

// Without a current context some drivers report an error on every call of glGetError.
const int g_maxReportedErrors = 64;

const std::string &idFragmentSource()
{
	static const std::string source =
		"#version 330\n"
		"\n"
		"uniform uint vorcelGLNameIn;\n"
		"\n"
		"layout( location = 0 ) out uint vorcelGLNameOut;\n"
		"\n"
		"void main()\n"
		"{\n"
		"	vorcelGLNameOut = vorcelGLNameIn;\n"
		"}\n";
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

/// Sets clear values for the length of a scope.
class ScopedClearValues : boost::noncopyable
{

	public :

		ScopedClearValues( const GLfloat *color, GLdouble depth )
		{
			glGetFloatv( GL_COLOR_CLEAR_VALUE, m_color );
			glGetDoublev( GL_DEPTH_CLEAR_VALUE, &m_depth );
			glClearColor( color[0], color[1], color[2], color[3] );
			glClearDepth( depth );
		}

		~ScopedClearValues()
		{
			glClearColor( m_color[0], m_color[1], m_color[2], m_color[3] );
			glClearDepth( m_depth );
		}

	private :

		GLfloat m_color[4];
		GLdouble m_depth;

};

} // namespace

//////////////////////////////////////////////////////////////////////////
// Implementation
//////////////////////////////////////////////////////////////////////////

class Selector::Implementation : public Vorcel::RefCounted
{

	public :

		Implementation( Mode mode, std::vector<HitRecord> &hits )
			:	mode( mode ), hits( hits ), baseState( new State( true ) ), currentName( 0 ), nextGeneratedName( 1 ),
				previousProgram( 0 ), previousViewport{ 0, 0, 0, 0 }, nameUniformLocation( -1 ),
				ownIDShaderEntries( 0 ), viewportSaved( false ), programSaved( false ), writeStateSaved( false ),
				previousScissorTest( GL_FALSE ), previousLogicOp( GL_FALSE )
		{
		}

		Mode mode;
		Imath::M44d postProjectionMatrix;
		std::vector<HitRecord> &hits;
		StatePtr baseState;
		GLuint currentName;
		GLuint nextGeneratedName;
		std::vector<GLuint> selectBuffer;
		FrameBufferPtr frameBuffer;
		// Released before the frame buffer, which it keeps bound.
		std::shared_ptr<FrameBuffer::ScopedBinding> frameBufferBinding;
		GLint previousProgram;
		ConstShaderPtr currentIDShader;
		std::deque<ConstShaderPtr> idShaderStack;
		GLint previousViewport[4];
		GLint nameUniformLocation;
		std::vector<GLuint> queries;
		std::vector<GLuint> queryNames;

		// The bottom entries of the stack that the selector pushed itself; pops never take them.
		size_t ownIDShaderEntries;
		// What ID rendering has changed so far, for undoing a beginning that fails.
		bool viewportSaved;
		bool programSaved;
		bool writeStateSaved;
		// The host's scissor test, colour masks (one per draw buffer) and logic op, which would
		// otherwise clip, mask or mangle the IDs: given back at the end.
		GLboolean previousScissorTest;
		GLboolean previousLogicOp;
		std::vector<GLboolean> previousColorMasks;

		static Selector *g_currentSelector;

		/// Everything of the beginning after the selector became the active one. If it throws, the GL
		/// state is as it was before.
		void begin( const Imath::Box2f &region )
		{
			// A colour the host set just before belongs to the host's attribute level, not to the
			// levels the pass pushes below.
			Detail::flushCurrentVertexState();

			GLint matrixMode = GL_MODELVIEW;
			glGetIntegerv( GL_MATRIX_MODE, &matrixMode );
			Imath::M44d projection;
			glGetDoublev( GL_PROJECTION_MATRIX, projection.getValue() );
			GLint viewport[4] = { 0, 0, 0, 0 };
			glGetIntegerv( GL_VIEWPORT, viewport );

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

			if( mode == IDRender && glslVersion() < 330 )
			{
				mode = GLSelect;
			}

			try
			{
				switch( mode )
				{
					case GLSelect :
						selectBuffer.assign( g_selectBufferSize, 0 );
						glSelectBuffer( g_selectBufferSize, selectBuffer.data() );
						glRenderMode( GL_SELECT );
						glInitNames();
						glPushName( 0 );
						break;
					case OcclusionQuery :
					{
						Detail::checkEntryPoints( glGenQueries, glBeginQuery, glEndQuery, glGetQueryObjectuiv, glDeleteQueries );
						queries.clear();
						queryNames.clear();
						{
							const GLfloat black[4] = { 0.0f, 0.0f, 0.0f, 1.0f };
							ScopedClearValues clearValues( black, 1.0 );
							glClear( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
						}
						baseState->add( depthTestOff(), true );
						break;
					}
					case IDRender :
						Detail::checkEntryPoints( glUseProgram, glDrawBuffers, glClearBufferuiv, glClearBufferfv, glGetFragDataLocation, glUniform1ui );
						beginIDRender();
						break;
					default :
						break;
				}
			}
			catch( ... )
			{
				abandon();
				glMatrixMode( GL_PROJECTION );
				glLoadMatrixd( projection.getValue() );
				glMatrixMode( matrixMode );
				throw;
			}

			// The settings above lie outside this push, so the end's pop does not undo them.
			glPushAttrib( g_passAttributes );
		}

		void beginIDRender()
		{
			frameBuffer = new FrameBuffer;
			frameBuffer->setColor( new UIntTexture( g_idBufferSize, g_idBufferSize ), 0 );
			frameBuffer->setDepth( new DepthTexture( g_idBufferSize, g_idBufferSize, nullptr ) );
			frameBuffer->validate();
			// The unsigned-integer target leaves the errors of making it to us.
			Exception::throwIfError();

			frameBufferBinding = std::make_shared<FrameBuffer::ScopedBinding>( *frameBuffer, GL_FRAMEBUFFER );

			glGetIntegerv( GL_VIEWPORT, previousViewport );
			viewportSaved = true;
			glViewport( 0, 0, g_idBufferSize, g_idBufferSize );

			openIDWrites();

			clearIDTargets();

			glGetIntegerv( GL_CURRENT_PROGRAM, &previousProgram );
			programSaved = true;
			pushIDShader( defaultIDShader() );
			ownIDShaderEntries = idShaderStack.size();
		}

		// Every pixel's ID starts at 0, which names nothing. An integer colour buffer can only be
		// cleared with glClearBufferuiv (glClear leaves it undefined). The host's scissor test and
		// write masks would otherwise keep IDs and depths from an earlier pass.
		void clearIDTargets()
		{
			glPushAttrib( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_SCISSOR_BIT );
			glDisable( GL_SCISSOR_TEST );
			glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
			glDepthMask( GL_TRUE );
			const GLuint noName[4] = { 0, 0, 0, 0 };
			glClearBufferuiv( GL_COLOR, 0, noName );
			const GLfloat farthest = 1.0f;
			glClearBufferfv( GL_DEPTH, 0, &farthest );
			glPopAttrib();
		}

		// The pass picks in the whole of its own buffer, whatever panel the host's scissor box
		// outlines, and every ID must land unmasked and unchanged. Set outside the pass's attribute
		// push, so the end gives the host's settings back explicitly.
		void openIDWrites()
		{
			GLint numDrawBuffers = 1;
			glGetIntegerv( GL_MAX_DRAW_BUFFERS, &numDrawBuffers );
			previousColorMasks.assign( 4 * size_t( std::max( numDrawBuffers, 1 ) ), GL_TRUE );
			for( GLint i = 0; i < numDrawBuffers; ++i )
			{
				glGetBooleani_v( GL_COLOR_WRITEMASK, GLuint( i ), &previousColorMasks[4 * i] );
			}
			previousScissorTest = glIsEnabled( GL_SCISSOR_TEST );
			previousLogicOp = glIsEnabled( GL_COLOR_LOGIC_OP );
			writeStateSaved = true;

			glDisable( GL_SCISSOR_TEST );
			glDisable( GL_COLOR_LOGIC_OP );
			glColorMask( GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE );
		}

		void restoreIDWrites()
		{
			if( !writeStateSaved )
			{
				return;
			}
			writeStateSaved = false;
			for( size_t i = 0; i < previousColorMasks.size() / 4; ++i )
			{
				const GLboolean *mask = &previousColorMasks[4 * i];
				glColorMaski( GLuint( i ), mask[0], mask[1], mask[2], mask[3] );
			}
			previousScissorTest ? glEnable( GL_SCISSOR_TEST ) : glDisable( GL_SCISSOR_TEST );
			previousLogicOp ? glEnable( GL_COLOR_LOGIC_OP ) : glDisable( GL_COLOR_LOGIC_OP );
		}

		/// Undoes the mode set-up of a beginning that failed.
		void abandon()
		{
			GLint renderMode = GL_RENDER;
			glGetIntegerv( GL_RENDER_MODE, &renderMode );
			if( mode == GLSelect && renderMode == GL_SELECT )
			{
				glRenderMode( GL_RENDER );
			}
			if( mode == IDRender )
			{
				restoreAfterIDRender();
				frameBuffer = nullptr;
			}
		}

		/// Gives back the program, the viewport and the host's frame buffers.
		void restoreAfterIDRender()
		{
			if( programSaved )
			{
				// glUseProgram fails while transform feedback is active, even for the current program.
				GLint current = 0;
				glGetIntegerv( GL_CURRENT_PROGRAM, &current );
				if( current != previousProgram )
				{
					glUseProgram( previousProgram );
				}
			}
			if( viewportSaved )
			{
				glViewport( previousViewport[0], previousViewport[1], previousViewport[2], previousViewport[3] );
			}
			restoreIDWrites();
			frameBufferBinding.reset();
			idShaderStack.clear();
			currentIDShader = nullptr;
		}

		void bindIDShader( const Shader *shader )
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

			nameUniformLocation = nameIn->location;
			currentIDShader = shader;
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
				currentIDShader = nullptr;
				nameUniformLocation = -1;
				throw;
			}

			glUniform1ui( nameUniformLocation, currentName );
		}

		void pushIDShader( const Shader *shader )
		{
			if( !shader )
			{
				throw Vorcel::InvalidArgumentException( "VorcelGL::Selector::pushIDShader : null shader" );
			}
			if( shader != currentIDShader.get() )
			{
				bindIDShader( shader );
			}
			idShaderStack.push_back( shader );
		}

		void popIDShader()
		{
			// An unmatched pop must not take the selector's own default away.
			if( idShaderStack.size() <= ownIDShaderEntries )
			{
				return;
			}
			idShaderStack.pop_back();
			if( idShaderStack.empty() || idShaderStack.back() == currentIDShader )
			{
				return;
			}
			bindIDShader( idShaderStack.back().get() );
		}

		void loadName( GLuint name )
		{
			switch( mode )
			{
				case OcclusionQuery :
					if( !queries.empty() )
					{
						glEndQuery( GL_SAMPLES_PASSED );
					}
					queries.push_back( 0 );
					queryNames.push_back( name );
					glGenQueries( 1, &queries.back() );
					glBeginQuery( GL_SAMPLES_PASSED, queries.back() );
					break;
				case IDRender :
					Exception::throwIfError();
					glUniform1ui( nameUniformLocation, name );
					break;
				case GLSelect :
					glLoadName( name );
					break;
				default :
					break;
			}
			currentName = name;
		}

		/// The ending of the mode in effect. May throw: the destructor reports what it throws.
		void end()
		{
			switch( mode )
			{
				case OcclusionQuery :
					endOcclusionQuery();
					break;
				case IDRender :
					endIDRender();
					break;
				case GLSelect :
					endGLSelect();
					break;
				default :
					break;
			}
		}

		void endOcclusionQuery()
		{
			std::vector<GLuint> results( queries.size(), 0 );
			if( !queries.empty() )
			{
				glEndQuery( GL_SAMPLES_PASSED );
				for( size_t i = 0; i < queries.size(); ++i )
				{
					glGetQueryObjectuiv( queries[i], GL_QUERY_RESULT, &results[i] );
				}
				glDeleteQueries( GLsizei( queries.size() ), queries.data() );
			}
			baseState->add( State::defaultState()->get( DepthTestStateComponent::staticTypeId() ), false );

			for( size_t i = 0; i < results.size(); ++i )
			{
				if( results[i] )
				{
					hits.push_back( HitRecord( 0.0f, 0.0f, queryNames[i] ) );
				}
			}
			queries.clear();
			queryNames.clear();
		}

		void endIDRender()
		{
			restoreAfterIDRender();

			// Cleared first, so that a read-back that fails leaves no stale hits behind.
			hits.clear();

			VorcelImage::ConstImagePrimitivePtr idImage = frameBuffer->getColor( 0 )->imagePrimitive();
			VorcelImage::ConstImagePrimitivePtr depthImage = frameBuffer->getDepth()->imagePrimitive();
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

		void endGLSelect()
		{
			const GLint numRecords = glRenderMode( GL_RENDER );
			// After an overflow GL gives a negative number that need not be the record count (Mesa
			// gives -1), but it has filled the buffer: every whole record in it is read.
			const bool overflowed = numRecords < 0;
			if( overflowed )
			{
				Vorcel::msg( Vorcel::Msg::Warning, g_selectEndContext, "Selection buffer overflow." );
			}

			const GLuint *buffer = selectBuffer.data();
			const size_t size = selectBuffer.size();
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

};

Selector *Selector::Implementation::g_currentSelector = nullptr;

namespace
{

// Numbers the passes, so that what refers to one pass is not taken for a later one.
unsigned long g_lastPass = 0;
unsigned long g_currentPass = 0;

} // namespace

unsigned long VorcelGL::Detail::currentSelectorPass()
{
	return g_currentPass;
}

//////////////////////////////////////////////////////////////////////////
// Selector
//////////////////////////////////////////////////////////////////////////

Selector::Selector( const Imath::Box2f &region, Mode mode, std::vector<HitRecord> &hits )
	:	m_implementation( new Implementation( mode, hits ) )
{
	Exception::throwIfError();

	if( Implementation::g_currentSelector )
	{
		throw Vorcel::Exception( "Another Selector is already active" );
	}
	Implementation::g_currentSelector = this;
	g_currentPass = ++g_lastPass;

	try
	{
		m_implementation->begin( region );
	}
	catch( ... )
	{
		// No destructor runs for a constructor that throws: nothing may reach this selector now.
		Implementation::g_currentSelector = nullptr;
		g_currentPass = 0;
		throw;
	}
}

Selector::~Selector()
{
	reportPendingErrors();

	if( Implementation::g_currentSelector == this )
	{
		Implementation::g_currentSelector = nullptr;
		g_currentPass = 0;
	}

	glPopAttrib();

	try
	{
		m_implementation->end();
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
	m_implementation->pushIDShader( idShader );
}

void Selector::popIDShader()
{
	m_implementation->popIDShader();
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
