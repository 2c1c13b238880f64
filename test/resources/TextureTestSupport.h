#ifndef VORCELGL_TEST_TEXTURETESTSUPPORT_H
#define VORCELGL_TEST_TEXTURETESTSUPPORT_H

#include "VorcelGL/GL.h"
#include "VorcelGL/Texture.h"

#include "VorcelImage/ImagePrimitive.h"

#include "Vorcel/TypedData.h"

#include <set>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// Vector data of T holding the values given.
template<typename T>
boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> vectorData( const std::vector<float> &values )
{
	boost::intrusive_ptr<Vorcel::TypedData<std::vector<T>>> result = new Vorcel::TypedData<std::vector<T>>;
	for( float v : values )
	{
		result->writable().push_back( T( v ) );
	}
	return result;
}

/// An image of `width` x `height` pixels whose data and display windows start at the origin.
inline VorcelImage::ImagePrimitivePtr image( int width, int height )
{
	const Imath::Box2i window( Imath::V2i( 0 ), Imath::V2i( width - 1, height - 1 ) );
	return new VorcelImage::ImagePrimitive( window, window );
}

/// The names of the image's channels.
std::set<std::string> channelNames( const VorcelImage::ImagePrimitive &image );

/// The values of float, half or unsigned-int vector data; empty for anything else.
std::vector<double> values( const Vorcel::Data *data );

/// Level `level` of the texture as GL holds it (bottom row first), read with the plain pixel-store
/// layout whatever the current one is.
std::vector<double> rawLevel( const VorcelGL::Texture &texture, GLenum format, GLenum type, unsigned components, GLint level = 0 );

/// A parameter of the texture's level `level`, read without changing the texture binding.
GLint levelParameter( const VorcelGL::Texture &texture, GLenum parameter, GLint level = 0 );
GLint textureParameter( const VorcelGL::Texture &texture, GLenum parameter );

/// Sets the plain pixel-store layout and unbinds the pixel buffers for the test's own transfers,
/// putting the previous state back at the end.
class RawTransferState
{

	public :

		RawTransferState();
		~RawTransferState();

		RawTransferState( const RawTransferState & ) = delete;
		RawTransferState &operator=( const RawTransferState & ) = delete;

	private :

		GLint m_packBuffer;
		GLint m_unpackBuffer;

};

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_TEXTURETESTSUPPORT_H
