#ifndef VORCELGL_TEXTURE_H
#define VORCELGL_TEXTURE_H

#include "VorcelGL/Bindable.h"
#include "VorcelGL/GL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "boost/noncopyable.hpp"

namespace VorcelGL
{

class FrameBuffer;

namespace Detail
{

struct UploadFormat;
struct ChannelSource;
struct ReadBackFormat;

} // namespace Detail

/// Owns one GL 2-D texture. Framework images hold their rows top row first and GL textures bottom
/// row first, so every upload and read-back of the kinds reverses the rows.
class Texture : public Bindable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Texture, TextureTypeId, "VorcelGL::Texture", Bindable )

		Texture();
		/// Adopts an existing GL texture name, deleting it when this object dies.
		explicit Texture( GLuint texture );
		~Texture() override;

		/// Binds the texture to GL_TEXTURE_2D of the active texture unit.
		void bind() const override;

		/// The texture's level 0 as an image; null for the base class.
		virtual VorcelImage::ImagePrimitivePtr imagePrimitive() const;

		/// Binds a texture to GL_TEXTURE_2D of the active unit for the length of a scope, then
		/// rebinds the texture that was bound there before.
		class ScopedBinding : boost::noncopyable
		{

			public :

				explicit ScopedBinding( const Texture &texture );
				~ScopedBinding();

			private :

				GLint m_previous;

		};

	protected :

		/// Generates the GL name and fills it as the format says: its sampler settings, then level 0
		/// from the channels (top row first, so reversed on the way; null leaves the store undefined,
		/// as render targets want), then the mipmap levels when asked. With `defineImage` false no
		/// storage is made at all. Runs under the plain pixel-store layout whatever the host has set.
		void upload( const Detail::UploadFormat &format, unsigned width, unsigned height, const Detail::ChannelSource *pixels, bool mipMap, bool defineImage = true );

		/// Level 0 read back as an image of the format's channels, rows top row first.
		VorcelImage::ImagePrimitivePtr readBack( const Detail::ReadBackFormat &format ) const;

		/// A parameter of level 0 (GL_TEXTURE_INTERNAL_FORMAT, say), 0 when GL gives none.
		GLint levelParameter( GLenum parameter ) const;

	private :

		friend class FrameBuffer; // attaches the GL name

		GLuint m_texture;

};

VORCEL_DECLAREPTR( Texture )

} // namespace VorcelGL

#endif // VORCELGL_TEXTURE_H
