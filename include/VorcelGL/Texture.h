#ifndef VORCELGL_TEXTURE_H
#define VORCELGL_TEXTURE_H

#include "VorcelGL/Bindable.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"

#include "VorcelImage/ImagePrimitive.h"

#include "boost/noncopyable.hpp"

namespace VorcelGL
{

class FrameBuffer;

namespace Detail
{

struct TextureTransfer;

} // namespace Detail

/// Owns one GL 2-D texture. Framework images hold their rows top row first and GL textures bottom
/// row first, so every upload and read-back of the kinds reverses the rows.
class VORCELGL_API Texture : public Bindable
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

		/// A parameter of level 0 (GL_TEXTURE_INTERNAL_FORMAT, say), 0 when GL gives none.
		GLint levelParameter( GLenum parameter ) const;

	private :

		friend class FrameBuffer; // attaches the GL name
		// The kinds fill and read the texture through one upload and one read-back, written once
		// inside the library for every format.
		friend struct Detail::TextureTransfer;

		GLuint m_texture;

};

VORCEL_DECLAREPTR( Texture )

} // namespace VorcelGL

#endif // VORCELGL_TEXTURE_H
