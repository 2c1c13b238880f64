/*
 * Reads images, typed data and GL textures back as plain sets and vectors of doubles, so that
 * tests can compare them directly. rawLevel() sizes its memory with levelParameter(), then holds a
 * RawTransferState and a texture binding while GL copies the level out. The functions that query
 * GL work on GL_TEXTURE_2D and need a current context.
 */
#include "TextureTestSupport.h"

using namespace VorcelGLTest;

std::set<std::string> VorcelGLTest::channelNames( const VorcelImage::ImagePrimitive &image )
{
	std::set<std::string> result;
	for( const auto &c : image.channels )
	{
		result.insert( c.first );
	}
	return result;
}

std::vector<double> VorcelGLTest::values( const Vorcel::Data *data )
{
	std::vector<double> result;
	if( auto f = Vorcel::runTimeCast<const Vorcel::FloatVectorData>( data ) )
	{
		result.assign( f->readable().begin(), f->readable().end() );
	}
	else if( auto h = Vorcel::runTimeCast<const Vorcel::HalfVectorData>( data ) )
	{
		// Each half goes through float, which holds every half exactly.
		for( Imath::half v : h->readable() )
		{
			result.push_back( float( v ) );
		}
	}
	else if( auto u = Vorcel::runTimeCast<const Vorcel::UIntVectorData>( data ) )
	{
		result.assign( u->readable().begin(), u->readable().end() );
	}
	return result;
}

RawTransferState::RawTransferState()
	:	m_packBuffer( 0 ), m_unpackBuffer( 0 )
{
	// The names are read before zero is bound below, since the destructor binds them again.
	glGetIntegerv( GL_PIXEL_PACK_BUFFER_BINDING, &m_packBuffer );
	glGetIntegerv( GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer );
	glPushClientAttrib( GL_CLIENT_PIXEL_STORE_BIT );
	// With a pack buffer bound, glGetTexImage would take its pointer as an offset into that buffer
	// and not write to client memory.
	glBindBuffer( GL_PIXEL_PACK_BUFFER, 0 );
	glBindBuffer( GL_PIXEL_UNPACK_BUFFER, 0 );
	// Alignment 1 and row length 0 leave no padding: a row of 3 one-byte pixels takes 3 bytes,
	// where alignment 4 would make it 4.
	const GLenum plain[][2] = {
		{ GL_PACK_ALIGNMENT, 1 }, { GL_PACK_ROW_LENGTH, 0 }, { GL_PACK_SKIP_ROWS, 0 }, { GL_PACK_SKIP_PIXELS, 0 }, { GL_PACK_SWAP_BYTES, 0 },
		{ GL_UNPACK_ALIGNMENT, 1 }, { GL_UNPACK_ROW_LENGTH, 0 }, { GL_UNPACK_SKIP_ROWS, 0 }, { GL_UNPACK_SKIP_PIXELS, 0 }, { GL_UNPACK_SWAP_BYTES, 0 },
	};
	for( const auto &p : plain )
	{
		glPixelStorei( p[0], p[1] );
	}
}

RawTransferState::~RawTransferState()
{
	glPopClientAttrib();
	// Bound after the pop, so the saved names hold whatever the pop restored.
	glBindBuffer( GL_PIXEL_PACK_BUFFER, m_packBuffer );
	glBindBuffer( GL_PIXEL_UNPACK_BUFFER, m_unpackBuffer );
}

std::vector<double> VorcelGLTest::rawLevel( const VorcelGL::Texture &texture, GLenum format, GLenum type, unsigned components, GLint level )
{
	const GLint width = levelParameter( texture, GL_TEXTURE_WIDTH, level );
	const GLint height = levelParameter( texture, GL_TEXTURE_HEIGHT, level );
	// A 2 x 3 level with 4 components needs 24 values. The caller's components must match format,
	// because GL writes as many values as format asks for and does not know the vector's size.
	const size_t count = size_t( width ) * size_t( height ) * components;

	RawTransferState plain;
	VorcelGL::Texture::ScopedBinding binding( texture );
	std::vector<double> result;
	// Unsigned ints are read as such because a float cannot hold every integer above 2^24. For any
	// other type the transfer is done in GL_FLOAT, whatever type says.
	if( type == GL_UNSIGNED_INT )
	{
		std::vector<GLuint> pixels( count );
		glGetTexImage( GL_TEXTURE_2D, level, format, type, pixels.data() );
		result.assign( pixels.begin(), pixels.end() );
	}
	else
	{
		std::vector<GLfloat> pixels( count );
		glGetTexImage( GL_TEXTURE_2D, level, format, GL_FLOAT, pixels.data() );
		result.assign( pixels.begin(), pixels.end() );
	}
	return result;
}

GLint VorcelGLTest::levelParameter( const VorcelGL::Texture &texture, GLenum parameter, GLint level )
{
	VorcelGL::Texture::ScopedBinding binding( texture );
	// Stays 0 if GL rejects the query, as a failed query writes nothing.
	GLint value = 0;
	glGetTexLevelParameteriv( GL_TEXTURE_2D, level, parameter, &value );
	return value;
}

GLint VorcelGLTest::textureParameter( const VorcelGL::Texture &texture, GLenum parameter )
{
	VorcelGL::Texture::ScopedBinding binding( texture );
	GLint value = 0;
	glGetTexParameteriv( GL_TEXTURE_2D, parameter, &value );
	return value;
}
