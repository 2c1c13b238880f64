#ifndef VORCELGL_TEST_RENDERABLES_SCENETESTSUPPORT_H
#define VORCELGL_TEST_RENDERABLES_SCENETESTSUPPORT_H

#include "FlatState.h"
#include "FrameworkCube.h"
#include "GLTestFixture.h"
#include "HostileHostState.h"
#include "RenderTarget.h"

#include "VorcelGL/Camera.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/NameStateComponent.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/State.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/MeshPrimitive.h"

#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathColor.h"
#include "Imath/ImathMatrix.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// Helpers of the group, scene, camera and points tests, apart from the other suites' helpers of
/// the same binary.
namespace SceneTesting
{

/// What a probe saw each time it was drawn.
struct ProbeVisit
{
	const VorcelGL::State *state;
	Imath::Color4f color; // of the current state's Color component
	Imath::M44f modelView;
	Imath::M44f projection;
	GLint modelViewStackDepth;
};

/// A renderable that draws a known quad, the rectangle x0..x1, y0..y1 at height z of its object
/// space, and records every draw. It draws with the fixed-function pipeline in the current colour
/// (which the Color component sets), and with a set-up of the ID shader while a selector renders
/// IDs, as primitives do.
class ProbeQuad : public VorcelGL::Renderable
{

	public :

		ProbeQuad( float x0, float y0, float x1, float y1, float z = 0 )
			:	m_box( Imath::V3f( x0, y0, z ), Imath::V3f( x1, y1, z ) )
		{
		}

		void render( VorcelGL::State *currentState ) const override
		{
			const VorcelGL::Color *color = static_cast<const VorcelGL::Color *>( currentState->get( VorcelGL::Color::staticTypeId() ) );
			GLint depth = 0;
			glGetIntegerv( GL_MODELVIEW_STACK_DEPTH, &depth );
			m_visits.push_back( {
				currentState, color ? color->value() : Imath::Color4f( -1 ),
				VorcelGL::Camera::matrix(), VorcelGL::Camera::projectionMatrix(), depth
			} );

			const VorcelGL::Selector *selector = VorcelGL::Selector::currentSelector();
			if( selector && selector->mode() == VorcelGL::Selector::IDRender )
			{
				VorcelGL::Shader::Setup::ScopedBinding binding( idSetup() );
				glDrawArrays( GL_TRIANGLE_FAN, 0, 4 );
			}
			else
			{
				// Fixed-function, whatever program the host or the state left current.
				GLint program = 0;
				glGetIntegerv( GL_CURRENT_PROGRAM, &program );
				glUseProgram( 0 );
				glBegin( GL_QUADS );
				for( const Imath::V3f &p : corners() )
				{
					glVertex3f( p.x, p.y, p.z );
				}
				glEnd();
				glUseProgram( program );
			}
		}

		Imath::Box3f bound() const override
		{
			return m_box;
		}

		const std::vector<ProbeVisit> &visits() const
		{
			return m_visits;
		}

	private :

		std::vector<Imath::V3f> corners() const
		{
			const Imath::V3f &a = m_box.min;
			const Imath::V3f &b = m_box.max;
			return { Imath::V3f( a.x, a.y, a.z ), Imath::V3f( b.x, a.y, a.z ), Imath::V3f( b.x, b.y, a.z ), Imath::V3f( a.x, b.y, a.z ) };
		}

		const VorcelGL::Shader::Setup &idSetup() const
		{
			if( !m_idSetup )
			{
				m_idSetup = new VorcelGL::Shader::Setup( VorcelGL::ConstShaderPtr( VorcelGL::Selector::defaultIDShader() ) );
				m_idSetup->addVertexAttribute( "vertexP", new Vorcel::V3fVectorData( corners() ) );
			}
			return *m_idSetup;
		}

		Imath::Box3f m_box;
		mutable std::vector<ProbeVisit> m_visits;
		mutable VorcelGL::Shader::SetupPtr m_idSetup;

};

VORCEL_DECLAREPTR( ProbeQuad )

/// Changes GL state that no renderable may leave behind (program, an enable, both matrices, the
/// matrix mode) without putting it back, then throws or not, as a badly behaved child might.
class VandalRenderable : public VorcelGL::Renderable
{

	public :

		VandalRenderable( bool throws )
			:	m_throws( throws )
		{
		}

		void render( VorcelGL::State *currentState ) const override
		{
			glUseProgram( VorcelGL::Shader::constant()->program() );
			glEnable( GL_SCISSOR_TEST );
			glMatrixMode( GL_MODELVIEW );
			glTranslatef( 5, 6, 7 );
			glMatrixMode( GL_PROJECTION );
			glScalef( 2, 3, 4 );
			if( m_throws )
			{
				throw std::runtime_error( "vandal" );
			}
		}

		Imath::Box3f bound() const override
		{
			return Imath::Box3f();
		}

	private :

		bool m_throws;

};

inline Imath::M44f translation( float x, float y, float z )
{
	return Imath::M44f().setTranslation( Imath::V3f( x, y, z ) );
}

/// Looking down -z from z = 10 at the square -32 to 32: one unit per pixel of a 64 x 64 target.
inline VorcelGL::CameraPtr pixelCamera()
{
	return new VorcelGL::Camera(
		translation( 0, 0, 10 ), true, Imath::V2i( 64 ),
		Imath::Box2f( Imath::V2f( -32 ), Imath::V2f( 32 ) ), Imath::V2f( 0.1f, 100 )
	);
}

inline VorcelGL::StatePtr colorState( const Imath::Color4f &color, bool override = false )
{
	VorcelGL::StatePtr state = new VorcelGL::State( false );
	state->add( new VorcelGL::Color( color ), override );
	return state;
}

/// The library's own GLSL files on the shader include path, as a host sets it: instanced points
/// include them. Read by the default shader loader when it is made, so set before any draw.
inline void useRepositoryShaderIncludes()
{
	setenv( "VORCELGL_SHADER_INCLUDE_PATHS", VORCELGL_SOURCE_DIR "/glsl", 1 );
}

/// The GL fixture with the repository's GLSL include files on the path.
class SceneGLTest : public GLTest
{

	protected :

		static void SetUpTestSuite()
		{
			useRepositoryShaderIncludes();
			GLTest::SetUpTestSuite();
		}

};

/// One unit per pixel, the origin at the centre of a size x size viewport, looking down -z.
inline void loadPixelCamera( int size )
{
	glMatrixMode( GL_PROJECTION );
	glLoadIdentity();
	glOrtho( -size / 2.0, size / 2.0, -size / 2.0, size / 2.0, -100, 100 );
	glMatrixMode( GL_MODELVIEW );
	glLoadIdentity();
}

/// Draws as a host does: base state, then the complete state, then the renderable under it.
inline void drawUnder( const VorcelGL::Renderable &renderable, VorcelGL::State &state )
{
	VorcelGL::State::bindBaseState();
	state.bind();
	renderable.render( &state );
}

/// The pixels of a picture (rows top first) that hold a letter, in GL pixel coordinates (x right,
/// y up), within the columns x0 to x1.
struct PixelBox
{
	int x0 = 1 << 20, y0 = 1 << 20, x1 = -( 1 << 20 ), y1 = -( 1 << 20 );
	int count = 0;

	bool empty() const { return count == 0; }
	int width() const { return empty() ? 0 : x1 - x0 + 1; }
	int height() const { return empty() ? 0 : y1 - y0 + 1; }
};

inline PixelBox coverage( const std::vector<std::string> &picture, int columnMin = 0, int columnMax = 1 << 20 )
{
	PixelBox box;
	const int size = picture.size();
	for( int row = 0; row < size; ++row )
	{
		for( int x = std::max( columnMin, 0 ); x <= std::min<int>( columnMax, picture[row].size() - 1 ); ++x )
		{
			if( picture[row][x] != '.' )
			{
				const int y = size - 1 - row;
				box.x0 = std::min( box.x0, x );
				box.x1 = std::max( box.x1, x );
				box.y0 = std::min( box.y0, y );
				box.y1 = std::max( box.y1, y );
				++box.count;
			}
		}
	}
	return box;
}

/// The letter at a pixel in GL coordinates.
inline char pixel( const std::vector<std::string> &picture, int x, int y )
{
	return picture[picture.size() - 1 - y][x];
}

/// The names hit, as the host gave them.
inline std::set<std::string> hitNames( const std::vector<VorcelGL::HitRecord> &hits )
{
	std::set<std::string> names;
	for( const VorcelGL::HitRecord &hit : hits )
	{
		names.insert( VorcelGL::NameStateComponent::nameFromGLName( hit.name ) );
	}
	return names;
}

using VorcelGLTest::frameworkCube;

} // namespace SceneTesting

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_RENDERABLES_SCENETESTSUPPORT_H
