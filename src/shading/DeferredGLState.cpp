#include "DeferredGLState.h"

#include "../resources/GLScopes.h"

#include "VorcelGL/Selector.h"

#include <algorithm>
#include <atomic>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
		m_depthMaskKnown( false ), m_heldDepthMask( true ), m_wantedDepthMask( true ), m_modelViewDepth( 0 ),
		m_keepsMatrices( false ), m_matrixSerials( 0 ), m_heldMatrixSerial( 0 )
{
	if( !m_installed )
	{
		return;
	}

	readHeldBindings();
	glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &m_modelViewDepth );
	// Groups multiply whatever matrix is current: only the model-view one is kept here.
	GLint matrixMode = 0;
	glGetIntegerv( GL_MATRIX_MODE, &matrixMode );
	m_keepsMatrices = matrixMode == GL_MODELVIEW;
	if( m_keepsMatrices )
	{
		m_matrices.reserve( 32 );
		m_matrices.emplace_back();
		glGetFloatv( GL_MODELVIEW_MATRIX, m_matrices.back().matrix );
		m_matrices.back().serial = m_heldMatrixSerial = ++m_matrixSerials;
		m_matrices.back().pushed = false;
	}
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
	issueMatrix();
}

void DeferredGLState::issueForDraw()
{
	issueMatrix();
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
	pushHeldMatrices();
	try
	{
		Suspension suspension( *this );
		drawing();
	}
	catch( ... )
	{
		popHeldMatrices( true );
		// What the scene's end still issues must go by what GL holds now.
		forget( true );
		throw;
	}
	popHeldMatrices( false );
	forget( true );
}

void DeferredGLState::pushHeldMatrices()
{
	if( !m_keepsMatrices )
	{
		return;
	}
	// Level by level, as the groups would have left them, the levels beneath included.
	if( m_heldMatrixSerial != m_matrices.front().serial )
	{
		glLoadMatrixf( m_matrices.front().matrix );
	}
	for( size_t i = 1; i < m_matrices.size(); ++i )
	{
		if( m_matrices[i].pushed )
		{
			glPushMatrix();
		}
		glLoadMatrixf( m_matrices[i].matrix );
	}
	m_heldMatrixSerial = m_matrices.back().serial;
}

void DeferredGLState::popHeldMatrices( bool thrown )
{
	if( !m_keepsMatrices )
	{
		return;
	}
	// Drawing that throws may have left another matrix mode current.
	if( thrown )
	{
		glMatrixMode( GL_MODELVIEW );
	}
	// Levels saved beside the stack share the depth of the one beneath them: where the scene began
	// that is the matrix loaded there last.
	unsigned long atBase = m_matrices.front().serial;
	bool anyPushed = false;
	for( size_t i = 1; i < m_matrices.size(); ++i )
	{
		if( m_matrices[i].pushed )
		{
			glPopMatrix();
			anyPushed = true;
		}
		else if( !anyPushed )
		{
			atBase = m_matrices[i].serial;
		}
	}
	m_heldMatrixSerial = atBase;
}

// A fused multiply-add rounds once where GL rounds twice.
#if defined( __GNUC__ ) && !defined( __clang__ )
__attribute__(( optimize( "fp-contract=off" ) ))
#endif
void DeferredGLState::multiplyAsGL( const float *a, const float *b, float *product )
{
#if defined( __clang__ )
#pragma clang fp contract( off )
#endif
	// Element (i, j) at j * 4 + i is row i of a times column j of b, each product rounded on its
	// own, then added from the first to the last. Four lanes do four rows at once, each lane the
	// same operations in the same order.
#ifdef __SSE2__
	const __m128 a0 = _mm_loadu_ps( a ), a1 = _mm_loadu_ps( a + 4 ), a2 = _mm_loadu_ps( a + 8 ), a3 = _mm_loadu_ps( a + 12 );
	for( int j = 0; j < 4; ++j )
	{
		const float *bj = b + j * 4;
		__m128 sum = _mm_mul_ps( a0, _mm_set1_ps( bj[0] ) );
		sum = _mm_add_ps( sum, _mm_mul_ps( a1, _mm_set1_ps( bj[1] ) ) );
		sum = _mm_add_ps( sum, _mm_mul_ps( a2, _mm_set1_ps( bj[2] ) ) );
		sum = _mm_add_ps( sum, _mm_mul_ps( a3, _mm_set1_ps( bj[3] ) ) );
		_mm_storeu_ps( product + j * 4, sum );
	}
#else
	for( int i = 0; i < 4; ++i )
	{
		const float ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
		for( int j = 0; j < 4; ++j )
		{
			const float *bj = b + j * 4;
			float sum = ai0 * bj[0];
			sum = sum + ai1 * bj[1];
			sum = sum + ai2 * bj[2];
			sum = sum + ai3 * bj[3];
			product[j * 4 + i] = sum;
		}
	}
#endif
}

void DeferredGLState::readHeldBindings()
{
	GLint program = 0;
	glGetIntegerv( GL_CURRENT_PROGRAM, &program );
	m_heldProgram = m_wantedProgram = GLuint( program );
	glGetIntegerv( GL_ARRAY_BUFFER_BINDING, &m_arrayBuffer );
	m_heldArrayBuffer = m_arrayBuffer;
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

bool DeferredGLState::findColorReader( GLuint program )
{
	for( auto &reader : m_colorReaders )
	{
		if( reader.first == program )
		{
			// Last, where the next draw's question looks first.
			std::swap( reader, m_colorReaders.back() );
			return m_colorReaders.back().second;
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
