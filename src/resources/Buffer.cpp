#include "VorcelGL/Buffer.h"

#include "ExceptionDetail.h"

#include "VorcelGL/Exception.h"

#include "Vorcel/Exception.h"

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( Buffer )

namespace
{

struct TargetBinding
{
	GLenum target;
	GLenum bindingQuery;
};

const TargetBinding g_targetBindings[] = {
	{ GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING },
	{ GL_ELEMENT_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER_BINDING },
	{ GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING },
	{ GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING },
};

GLenum bindingQuery( GLenum target )
{
	for( const auto &b : g_targetBindings )
	{
		if( b.target == target )
		{
			return b.bindingQuery;
		}
	}
	throw Vorcel::Exception( "VorcelGL::Buffer::ScopedBinding : Unknown target type" );
}

} // namespace

Buffer::Buffer( GLuint buffer )
	:	m_buffer( 0 )
{
	// The destructor deletes the adopted name through an entry point past GL 1.1.
	Detail::checkEntryPoints( glBindBuffer, glDeleteBuffers, glGetBufferParameteri64v );
	m_buffer = buffer;
}

Buffer::Buffer( const void *data, size_t sizeInBytes, GLenum target, GLenum usage )
	:	m_buffer( 0 )
{
	Detail::checkEntryPoints( glGenBuffers, glBindBuffer, glBufferData, glDeleteBuffers, glGetBufferParameteri64v );
	// Refuse the target before a GL name exists that nothing could reach afterwards.
	bindingQuery( target );

	glGenBuffers( 1, &m_buffer );
	ScopedBinding binding( *this, target );
	glBufferData( target, sizeInBytes, data, usage );
}

Buffer::~Buffer()
{
	glDeleteBuffers( 1, &m_buffer );
}

size_t Buffer::size() const
{
	// Any buffer may be bound here, whatever target it was filled through.
	ScopedBinding binding( *this, GL_ARRAY_BUFFER );
	// The 64-bit query: a store past 2 GiB does not fit the GLint of glGetBufferParameteriv.
	GLint64 result = 0;
	glGetBufferParameteri64v( GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &result );
	return static_cast<size_t>( result );
}

Buffer::ScopedBinding::ScopedBinding( const Buffer &buffer, GLenum target )
	:	m_target( target ), m_buffer( buffer.m_buffer ), m_previous( 0 )
{
	// The lookup throws for an unlisted target before anything is bound.
	glGetIntegerv( bindingQuery( target ), &m_previous );
	glBindBuffer( m_target, m_buffer );
}

Buffer::ScopedBinding::~ScopedBinding()
{
	glBindBuffer( m_target, m_previous );
}
