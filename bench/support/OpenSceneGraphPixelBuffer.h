#ifndef VORCELGL_BENCH_OPENSCENEGRAPHPIXELBUFFER_H
#define VORCELGL_BENCH_OPENSCENEGRAPHPIXELBUFFER_H

// An OpenSceneGraph viewer drawing into a square pixel buffer of its own, for benchmarks that
// compare the library with it on the same scene. Include only where VORCELGL_HAVE_OPENSCENEGRAPH
// is defined (bench/CMakeLists.txt links OpenSceneGraph and GLX to such benchmarks).

#include "VorcelGL/GL.h"

#include "GL/glx.h"

#include "osgViewer/Viewer"

#include <vector>

namespace VorcelGLBench
{

/// The context current when it was made, to go back to after a viewer has made its own current.
struct GLXCurrent
{

	GLXCurrent()
		:	display( glXGetCurrentDisplay() ), draw( glXGetCurrentDrawable() ), read( glXGetCurrentReadDrawable() ), context( glXGetCurrentContext() )
	{
	}

	void makeCurrent() const
	{
		glXMakeContextCurrent( display, draw, read, context );
	}

	Display *display;
	GLXDrawable draw;
	GLXDrawable read;
	GLXContext context;

};

/// A single-threaded viewer whose camera draws into a size x size pixel buffer, cleared to
/// transparent black, with no near and far planes of its own choosing and no small-feature culling.
/// `context` is null when no pixel buffer could be made. The caller sets the camera's matrices and
/// the scene, then calls `realize`. The viewer's frames leave its own context current; `restore`
/// (and the destructor, since closing the viewer leaves no context current at all) make the
/// context current again that was current when the pixel buffer was made.
class OpenSceneGraphPixelBuffer
{

	public :

		explicit OpenSceneGraphPixelBuffer( int size )
			:	m_size( size ), m_viewer( new osgViewer::Viewer )
		{
			osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
			// A pixel buffer on this machine still needs the display the traits read from DISPLAY.
			traits->readDISPLAY();
			traits->x = 0;
			traits->y = 0;
			traits->width = size;
			traits->height = size;
			traits->red = traits->green = traits->blue = traits->alpha = 8;
			traits->depth = 24;
			traits->pbuffer = true;
			traits->doubleBuffer = false;
			traits->windowDecoration = false;
			m_context = osg::GraphicsContext::createGraphicsContext( traits.get() );
			if( !m_context )
			{
				return;
			}

			osg::Camera *camera = m_viewer->getCamera();
			camera->setGraphicsContext( m_context.get() );
			camera->setViewport( 0, 0, size, size );
			camera->setComputeNearFarMode( osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR );
			camera->setCullingMode( camera->getCullingMode() & ~osg::CullSettings::SMALL_FEATURE_CULLING );
			camera->setClearColor( osg::Vec4( 0, 0, 0, 0 ) );
			camera->setClearMask( GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT );
			camera->setDrawBuffer( GL_FRONT );
			camera->setReadBuffer( GL_FRONT );
			m_viewer->setThreadingModel( osgViewer::Viewer::SingleThreaded );
		}

		~OpenSceneGraphPixelBuffer()
		{
			m_viewer = nullptr;
			m_context = nullptr;
			restore();
		}

		bool valid() const
		{
			return m_context.valid();
		}

		osgViewer::Viewer &viewer()
		{
			return *m_viewer;
		}

		/// Draws one frame and waits for GL to finish it.
		void frame()
		{
			m_viewer->frame();
			m_context->makeCurrent();
			glFinish();
		}

		/// The pixel buffer's RGBA bytes, bottom row first.
		std::vector<unsigned char> read()
		{
			std::vector<unsigned char> pixels( m_size * m_size * 4 );
			m_context->makeCurrent();
			glPixelStorei( GL_PACK_ALIGNMENT, 1 );
			glReadPixels( 0, 0, m_size, m_size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data() );
			return pixels;
		}

		void restore() const
		{
			m_previous.makeCurrent();
		}

	private :

		const GLXCurrent m_previous;
		const int m_size;
		osg::ref_ptr<osgViewer::Viewer> m_viewer;
		osg::ref_ptr<osg::GraphicsContext> m_context;

};

} // namespace VorcelGLBench

#endif // VORCELGL_BENCH_OPENSCENEGRAPHPIXELBUFFER_H
