#include "DeferredGLState.h"

#include "../resources/GLScopes.h"

#include "VorcelGL/Selector.h"

#include <algorithm>
#include <atomic>

using namespace VorcelGL;
using namespace VorcelGL::Detail;

__thread DeferredGLState *DeferredGLState::g_installed = nullptr;

namespace
{

std::atomic<unsigned long> g_generations( 0 );

} // namespace

DeferredGLState::DeferredGLState()
	:	m_installed( !g_installed && !Selector::currentSelector() ), m_suspended( false ),
		m_generation( ++g_generations ), m_heldProgram( 0 ), m_wantedProgram( 0 ),
		m_arrayBuffer( 0 ), m_heldArrayBuffer( 0 ), m_colorDirty( false ), m_colorKnown( false ),
		m_depthMaskKnown( false ), m_heldDepthMask( true ), m_wantedDepthMask( true ), m_modelViewDepth( 0 )
{
	if( !m_installed )
	{
		return;
	}

	readHeldBindings();
	m_uniforms.reserve( 16 );
	m_dirtyUniforms.reserve( 16 );
	m_dirtyArrays.reserve( maxArrays );
	g_installed = this;
}

DeferredGLState::~DeferredGLState()
{
	if( !m_installed )
	{
		return;
	}
	issueAll();
	g_installed = nullptr;
}

void DeferredGLState::issueAll()
{
	issueUniforms( true );
	issueProgram();
	issueArrays();
	issueColor( true );
	issueDepthMask();
}

void DeferredGLState::issueForDraw()
{
	issueProgram();
	issueUniforms( false );
	issueArrays();
	// Setting the current colour makes Mesa revalidate at the next draw, and most programs never
	// read it: it waits for one that does, or for whatever else may read it.
	if( m_colorDirty && programReadsColor( m_wantedProgram ) )
	{
		issueColor( false );
	}
	issueDepthMask();
}

void DeferredGLState::forget( bool foreign )
{
	for( UniformSlot &s : m_uniforms )
	{
		s.known = false;
	}
	for( ArraySlot &a : m_arrays )
	{
		a.heldKnown = false;
		a.heldPointerKnown = false;
	}
	m_colorKnown = false;
	m_depthMaskKnown = false;
	if( foreign )
	{
		readHeldBindings();
	}
}

void DeferredGLState::renderForeign( const std::function<void ()> &drawing )
{
	issueAll();
	try
	{
		Suspension suspension( *this );
		drawing();
	}
	catch( ... )
	{
		// What the scene's end still issues must go by what GL holds now.
		forget( true );
		throw;
	}
	forget( true );
}

void DeferredGLState::readHeldBindings()
{
	GLint program = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &program );
	m_heldProgram = m_wantedProgram = GLuint( program );
	glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer );
	m_heldArrayBuffer = m_arrayBuffer;
	glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &m_modelViewDepth );
}

unsigned DeferredGLState::findUniformSlot( GLuint program, GLint location, UniformKind kind, unsigned char columns, unsigned char rows )
{
	for( unsigned i = 0; i < m_uniforms.size(); ++i )
	{
		UniformSlot &s = m_uniforms[i];
		if( s.program == program && s.location == location )
		{
			if( !s.known )
			{
				read( s );
			}
			return i;
		}
	}

	UniformSlot s;
	s.program = program;
	s.location = location;
	s.kind = kind;
	s.columns = columns;
	s.rows = rows;
	s.numbers = kind == UniformKind::Matrix ? columns * rows : columns;
	s.known = false;
	s.dirty = false;
	s.floatSetter = kind == UniformKind::Float ? uniformFloatFunctions().at( columns ) : nullptr;
	s.intSetter = kind == UniformKind::Integer ? uniformIntFunctions().at( columns ) : nullptr;
	s.matrixSetter = kind == UniformKind::Matrix ? uniformMatrixFunctions().at( columns ).at( rows ) : nullptr;
	read( s );
	m_uniforms.push_back( s );
	return unsigned( m_uniforms.size() - 1 );
}

void DeferredGLState::read( UniformSlot &s )
{
	// Whatever is not yet issued for it, nothing is: a slot is forgotten only once all was issued.
	std::memset( s.held, 0, sizeof( s.held ) );
	if( s.kind == UniformKind::Integer )
	{
		glGetUniformiv( s.program, s.location, reinterpret_cast<GLint *>( s.held ) );
	}
	else
	{
		glGetUniformfv( s.program, s.location, reinterpret_cast<GLfloat *>( s.held ) );
	}
	std::memcpy( s.wanted, s.held, sizeof( s.held ) );
	s.known = true;
}

void DeferredGLState::issue( const UniformSlot &s )
{
	switch( s.kind )
	{
		case UniformKind::Float :
			s.floatSetter( s.location, 1, reinterpret_cast<const GLfloat *>( s.wanted ) );
			break;
		case UniformKind::Integer :
			s.intSetter( s.location, 1, reinterpret_cast<const GLint *>( s.wanted ) );
			break;
		case UniformKind::Matrix :
			s.matrixSetter( s.location, 1, GL_FALSE, reinterpret_cast<const GLfloat *>( s.wanted ) );
			break;
	}
}

void DeferredGLState::issueUniforms( bool all )
{
	size_t kept = 0;
	for( unsigned index : m_dirtyUniforms )
	{
		UniformSlot &s = m_uniforms[index];
		if( !all && s.program != m_wantedProgram )
		{
			// Read by no draw until its program is current again.
			m_dirtyUniforms[kept++] = index;
			continue;
		}
		s.dirty = false;
		bool differs = false;
		for( unsigned i = 0; i < s.numbers; ++i )
		{
			differs = differs || s.held[i] != s.wanted[i];
		}
		if( differs )
		{
			if( m_heldProgram != s.program )
			{
				glUseProgram( s.program );
				m_heldProgram = s.program;
			}
			issue( s );
			for( unsigned i = 0; i < s.numbers; ++i )
			{
				s.held[i] = s.wanted[i];
			}
		}
	}
	m_dirtyUniforms.resize( kept );
}

void DeferredGLState::issueArrays()
{
	for( GLuint location : m_dirtyArrays )
	{
		ArraySlot &a = m_arrays[location];
		a.dirty = false;
		if( a.wantedPointerSet && ( !a.heldPointerKnown || !( a.heldPointer == a.wantedPointer ) ) )
		{
			if( m_heldArrayBuffer != GLint( a.wantedPointer.buffer ) )
			{
				glBindBuffer( GL_ARRAY_BUFFER, a.wantedPointer.buffer );
				m_heldArrayBuffer = a.wantedPointer.buffer;
			}
			// An integer attribute fed through glVertexAttribPointer holds undefined values.
			if( a.wantedPointer.integer )
			{
				glVertexAttribIPointer( location, a.wantedPointer.size, a.wantedPointer.type, 0, nullptr );
			}
			else
			{
				glVertexAttribPointerARB( location, a.wantedPointer.size, a.wantedPointer.type, GL_FALSE, 0, nullptr );
			}
			a.heldPointer = a.wantedPointer;
			a.heldPointerKnown = true;
		}
		if( !a.heldKnown || a.heldEnabled != a.wantedEnabled )
		{
			a.wantedEnabled ? glEnableVertexAttribArrayARB( location ) : glDisableVertexAttribArrayARB( location );
		}
		if( !a.heldKnown || a.heldDivisor != a.wantedDivisor )
		{
			glVertexAttribDivisorARB( location, a.wantedDivisor );
		}
		a.heldEnabled = a.wantedEnabled;
		a.heldDivisor = a.wantedDivisor;
		a.heldKnown = true;
	}
	m_dirtyArrays.clear();

	// The pointers name their buffers; the binding itself goes back at once, as a binding's would.
	if( m_heldArrayBuffer != m_arrayBuffer )
	{
		glBindBuffer( GL_ARRAY_BUFFER, m_arrayBuffer );
		m_heldArrayBuffer = m_arrayBuffer;
	}
}

void DeferredGLState::issueColor( bool settle )
{
	if( !m_colorDirty )
	{
		return;
	}
	m_colorDirty = false;
	if( m_colorKnown && !std::memcmp( m_heldColor, m_wantedColor, sizeof( m_heldColor ) ) )
	{
		return;
	}
	glColor4fv( m_wantedColor );
	std::memcpy( m_heldColor, m_wantedColor, sizeof( m_heldColor ) );
	m_colorKnown = true;
	// A draw applies the colour in the level open now; anything else gets it applied here, as a
	// component's binding would have.
	if( settle )
	{
		flushCurrentVertexState();
	}
}

bool DeferredGLState::programReadsColor( GLuint program )
{
	for( const auto &reader : m_colorReaders )
	{
		if( reader.first == program )
		{
			return reader.second;
		}
	}

	// The colour reaches a program only as the vertex stage's built-in attribute, which GL lists
	// among the active attributes; the program 0 draws with the fixed functions, which read it.
	bool reads = !program;
	GLint count = 0, maxLength = 0;
	if( program )
	{
		glGetProgramiv( program, GL_ACTIVE_ATTRIBUTES, &count );
		glGetProgramiv( program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &maxLength );
	}
	std::vector<GLchar> name( size_t( std::max( maxLength, 1 ) ) + 1, 0 );
	for( GLint i = 0; i < count && !reads; ++i )
	{
		GLint size = 0;
		GLenum type = 0;
		glGetActiveAttrib( program, GLuint( i ), GLsizei( name.size() ), nullptr, &size, &type, name.data() );
		reads = !std::strcmp( name.data(), "gl_Color" );
	}
	m_colorReaders.emplace_back( program, reads );
	return reads;
}

void DeferredGLState::issueDepthMask()
{
	if( m_depthMaskKnown && m_heldDepthMask != m_wantedDepthMask )
	{
		glDepthMask( m_wantedDepthMask ? GL_TRUE : GL_FALSE );
		m_heldDepthMask = m_wantedDepthMask;
	}
}
