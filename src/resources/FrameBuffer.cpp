/*
 * Wraps a GL frame buffer object and holds references to the textures attached to it. An
 * attachment goes to GL first, under a ScopedBinding that then puts the earlier bindings back, and
 * after that into MemberData, from which the getters answer without asking GL. Attaching does not
 * check completeness, so callers attach what they need and then call validate, which throws unless
 * GL finds the whole complete.
 */
#include "VorcelGL/FrameBuffer.h"

#include "ExceptionDetail.h"
#include "FrameBufferDetail.h"

#include "VorcelGL/Exception.h"

#include "Vorcel/Exception.h"

#include <algorithm>
#include <vector>

using namespace VorcelGL;

VORCEL_DEFINE_RUNTIMETYPED( FrameBuffer )

namespace
{

struct Status
{
	GLenum status;
	const char *text;
};

const Status g_statuses[] = {
	{ GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT, "Framebuffer incomplete - incomplete attachment." },
	{ GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT, "Framebuffer incomplete - missing attachment." },
	{ GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER, "Framebuffer incomplete - missing draw buffer." },
	{ GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER, "Framebuffer incomplete - missing read buffer." },
	{ GL_FRAMEBUFFER_UNSUPPORTED, "Unsupported framebuffer format." },
};

} // namespace

const char *VorcelGL::Detail::frameBufferStatusText( GLenum status )
{
	for( const auto &s : g_statuses )
	{
		if( s.status == status )
		{
			return s.text;
		}
	}
	// Also 0, which GL returns after an error of its own.
	return "Unknown framebuffer error.";
}

// The pointers keep attached textures alive while the frame buffer uses them. Entries of `colors`
// may be null: setting index 2 first makes three entries, with 0 and 1 null.
struct FrameBuffer::MemberData
{
	GLuint frameBuffer = 0;
	std::vector<TexturePtr> colors;
	DepthTexturePtr depth;
};

FrameBuffer::FrameBuffer()
	:	m_data( new MemberData )
{
	// Throwing here leaves no GL name behind; the destructor does not run for a constructor that
	// throws.
	Detail::checkEntryPoints( glGenFramebuffers, glBindFramebuffer, glFramebufferTexture2D, glCheckFramebufferStatus, glDeleteFramebuffers );
	glGenFramebuffers( 1, &m_data->frameBuffer );
}

FrameBuffer::~FrameBuffer()
{
	// The GL object goes first; the textures follow as the member data dies.
	glDeleteFramebuffers( 1, &m_data->frameBuffer );
}

GLuint FrameBuffer::frameBuffer() const
{
	return m_data->frameBuffer;
}

unsigned int FrameBuffer::maxColors()
{
	GLint maxAttachments = 0;
	glGetIntegerv( GL_MAX_COLOR_ATTACHMENTS, &maxAttachments );
	// A negative answer would turn into a huge unsigned limit, so it counts as 0, with which
	// setColor refuses every index.
	return static_cast<unsigned int>( std::max( maxAttachments, 0 ) );
}

void FrameBuffer::setColor( TexturePtr texture, unsigned int index )
{
	if( index >= maxColors() )
	{
		throw Vorcel::Exception( "Attachment index exceeds GL_MAX_COLOR_ATTACHMENTS." );
	}

	{
		ScopedBinding binding( *this, GL_FRAMEBUFFER );
		// Texture name 0 detaches, so a null pointer clears the attachment.
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D, texture ? texture->m_texture : 0, 0 );
	}

	if( m_data->colors.size() < index + 1 )
	{
		m_data->colors.resize( index + 1 );
	}
	m_data->colors[index] = texture;
}

TexturePtr FrameBuffer::getColor( unsigned int index )
{
	// An index past the stored entries gives null, even one that setColor would refuse.
	return index < m_data->colors.size() ? m_data->colors[index] : nullptr;
}

ConstTexturePtr FrameBuffer::getColor( unsigned int index ) const
{
	return index < m_data->colors.size() ? m_data->colors[index] : nullptr;
}

void FrameBuffer::setDepth( DepthTexturePtr texture )
{
	{
		ScopedBinding binding( *this, GL_FRAMEBUFFER );
		glFramebufferTexture2D( GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture ? texture->m_texture : 0, 0 );
	}
	m_data->depth = texture;
}

DepthTexturePtr FrameBuffer::getDepth()
{
	return m_data->depth;
}

ConstDepthTexturePtr FrameBuffer::getDepth() const
{
	return m_data->depth;
}

void FrameBuffer::validate() const
{
	GLenum status = 0;
	{
		ScopedBinding binding( *this, GL_FRAMEBUFFER );
		status = glCheckFramebufferStatus( GL_FRAMEBUFFER );
	}
	if( status != GL_FRAMEBUFFER_COMPLETE )
	{
		throw Exception( std::string( Detail::frameBufferStatusText( status ) ) );
	}
}

// The value -1 marks a binding that was not saved. 0 could not, since it names the default frame
// buffer, which must be restored like any other.
FrameBuffer::ScopedBinding::ScopedBinding( const FrameBuffer &frameBuffer, GLenum target )
	:	m_target( target ), m_prevDrawBuffer( -1 ), m_prevReadBuffer( -1 )
{
	switch( target )
	{
		case GL_DRAW_FRAMEBUFFER :
			glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &m_prevDrawBuffer );
			break;
		// GL_FRAMEBUFFER binds both the draw and the read point, which may have held different
		// frame buffers, so each is saved and restored by itself.
		case GL_FRAMEBUFFER :
			glGetIntegerv( GL_DRAW_FRAMEBUFFER_BINDING, &m_prevDrawBuffer );
			glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &m_prevReadBuffer );
			break;
		case GL_READ_FRAMEBUFFER :
			glGetIntegerv( GL_READ_FRAMEBUFFER_BINDING, &m_prevReadBuffer );
			break;
		default :
			// Thrown before anything is bound, so there is nothing to undo.
			throw Vorcel::Exception( "VorcelGL::FrameBuffer::ScopedBinding : Unknown target type" );
	}
	glBindFramebuffer( m_target, frameBuffer.m_data->frameBuffer );
}

FrameBuffer::ScopedBinding::~ScopedBinding()
{
	if( m_prevDrawBuffer != -1 )
	{
		glBindFramebuffer( GL_DRAW_FRAMEBUFFER, m_prevDrawBuffer );
	}
	if( m_prevReadBuffer != -1 )
	{
		glBindFramebuffer( GL_READ_FRAMEBUFFER, m_prevReadBuffer );
	}
}
