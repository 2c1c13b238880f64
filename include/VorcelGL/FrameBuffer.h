#ifndef VORCELGL_FRAMEBUFFER_H
#define VORCELGL_FRAMEBUFFER_H

#include "VorcelGL/DepthTexture.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Texture.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/RunTimeTyped.h"

#include "boost/noncopyable.hpp"

#include <memory>

namespace VorcelGL
{

/// Owns one GL frame-buffer object and holds the textures attached to it (a GL attachment alone
/// would not keep a texture object alive): any number of colour attachments and one depth attachment.
class VORCELGL_API FrameBuffer : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( FrameBuffer, FrameBufferTypeId, "VorcelGL::FrameBuffer", Vorcel::RunTimeTyped )

		FrameBuffer();
		~FrameBuffer() override;

		GLuint frameBuffer() const;

		/// GL_MAX_COLOR_ATTACHMENTS.
		static unsigned int maxColors();

		/// Attaches level 0 of the texture as colour attachment `index`, keeping a reference; slots
		/// below a new highest index stay null. A null texture detaches the slot. Throws
		/// Vorcel::Exception for an index at or past `maxColors()`.
		void setColor( TexturePtr texture, unsigned int index );
		/// Null for an unset slot or an index past the end.
		TexturePtr getColor( unsigned int index );
		ConstTexturePtr getColor( unsigned int index ) const;

		/// Attaches level 0 of the texture as the depth attachment, replacing any earlier one; null detaches.
		void setDepth( DepthTexturePtr texture );
		DepthTexturePtr getDepth();
		ConstDepthTexturePtr getDepth() const;

		/// Throws VorcelGL::Exception naming the reason when the frame buffer is not complete.
		void validate() const;

		/// Binds the frame buffer to GL_DRAW_FRAMEBUFFER, GL_READ_FRAMEBUFFER or both (GL_FRAMEBUFFER)
		/// for the length of a scope, then rebinds the draw and read frame buffers it replaced. Any
		/// other target throws Vorcel::Exception before anything is bound.
		class ScopedBinding : boost::noncopyable
		{

			public :

				ScopedBinding( const FrameBuffer &frameBuffer, GLenum target );
				~ScopedBinding();

			private :

				GLenum m_target;
				GLint m_prevDrawBuffer;
				GLint m_prevReadBuffer;

		};

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( FrameBuffer )

} // namespace VorcelGL

#endif // VORCELGL_FRAMEBUFFER_H
