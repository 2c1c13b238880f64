#ifndef VORCELGL_FRAMEBUFFERDETAIL_H
#define VORCELGL_FRAMEBUFFERDETAIL_H

#include "TestSeam.h"

#include "VorcelGL/GL.h"

namespace VorcelGL
{

namespace Detail
{

/// The text `FrameBuffer::validate` throws for a status of `glCheckFramebufferStatus`.
VORCELGL_TEST_SEAM const char *frameBufferStatusText( GLenum status );

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_FRAMEBUFFERDETAIL_H
