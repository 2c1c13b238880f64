#ifndef VORCELGL_BUFFER_H
#define VORCELGL_BUFFER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/TypeIds.h"

#include "Vorcel/RunTimeTyped.h"

#include "boost/noncopyable.hpp"

#include <cstddef>

namespace VorcelGL
{

/// Owns one GL buffer object (vertex data or indices).
class VORCELGL_API Buffer : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Buffer, BufferTypeId, "Buffer", Vorcel::RunTimeTyped )

		/// Adopts an existing GL buffer name, deleting it when this object dies.
		explicit Buffer( GLuint buffer );
		/// Makes a buffer and fills it with `glBufferData`. The target must be GL_ARRAY_BUFFER,
		/// GL_ELEMENT_ARRAY_BUFFER, GL_PIXEL_PACK_BUFFER or GL_PIXEL_UNPACK_BUFFER; its previous
		/// binding is back when the constructor returns.
		Buffer( const void *data, size_t sizeInBytes, GLenum target, GLenum usage );
		~Buffer() override;

		/// The size of the buffer's store in bytes.
		size_t size() const;

		/// Binds a buffer to one of the four targets above for the length of a scope, then rebinds
		/// whatever was bound to that target before. Any other target throws Vorcel::Exception
		/// before anything is bound.
		class ScopedBinding : boost::noncopyable
		{

			public :

				ScopedBinding( const Buffer &buffer, GLenum target );
				~ScopedBinding();

			private :

				GLenum m_target;
				GLuint m_buffer;
				GLint m_previous;

		};

	private :

		GLuint m_buffer;

};

VORCEL_DECLAREPTR( Buffer )

} // namespace VorcelGL

#endif // VORCELGL_BUFFER_H
