#ifndef VORCELGL_TEST_SHADING_SELECTORTESTSUPPORT_H
#define VORCELGL_TEST_SHADING_SELECTORTESTSUPPORT_H

#include "GLTestFixture.h"
#include "ShadingTestSupport.h"
#include "ThrownText.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/Shader.h"

#include "Vorcel/TypedData.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

namespace VorcelGLTest
{

/// An axis-aligned rectangle in normalised device coordinates at one window depth (0 to 1), drawn
/// with identity matrices.
struct Rectangle
{
	float x0, y0, x1, y1;
	float depth;
};

inline float ndcDepth( float depth )
{
	return depth * 2.0f - 1.0f;
}

/// With the fixed-function pipeline, as the GL selection and occlusion-query passes can draw.
inline void drawFixedFunction( const Rectangle &r )
{
	const float z = ndcDepth( r.depth );
	glBegin( GL_QUADS );
	glVertex3f( r.x0, r.y0, z );
	glVertex3f( r.x1, r.y0, z );
	glVertex3f( r.x1, r.y1, z );
	glVertex3f( r.x0, r.y1, z );
	glEnd();
}

/// Rectangles held in one vertex buffer of a set-up of `shader` (the default ID shader unless
/// given), as the library's primitives draw while rendering IDs: bind the set-up, then `draw` each.
class IDRectangles
{

	public :

		explicit IDRectangles( const std::vector<Rectangle> &rectangles, const VorcelGL::Shader *shader = nullptr )
			:	m_setup( new VorcelGL::Shader::Setup( VorcelGL::ConstShaderPtr( shader ? shader : VorcelGL::Selector::defaultIDShader() ) ) )
		{
			Vorcel::V3fVectorDataPtr p = new Vorcel::V3fVectorData;
			std::vector<Imath::V3f> &points = p->writable();
			for( const Rectangle &r : rectangles )
			{
				const float z = ndcDepth( r.depth );
				const Imath::V3f corners[4] = { { r.x0, r.y0, z }, { r.x1, r.y0, z }, { r.x1, r.y1, z }, { r.x0, r.y1, z } };
				for( int i : { 0, 1, 2, 0, 2, 3 } )
				{
					points.push_back( corners[i] );
				}
			}
			m_setup->addVertexAttribute( "vertexP", p );
		}

		const VorcelGL::Shader::Setup &setup() const
		{
			return *m_setup;
		}

		/// Call while `setup()` is bound.
		void draw( size_t index ) const
		{
			glDrawArrays( GL_TRIANGLES, GLint( index * 6 ), 6 );
		}

	private :

		VorcelGL::Shader::SetupPtr m_setup;

};

/// Picking tests draw with identity matrices into whatever the test binds; everything they change
/// is put back by the end of the test, the projection matrix the selector leaves behind included.
class SelectorTestBase : public GLTest
{

	protected :

		void SetUp() override
		{
			GLTest::SetUp();
			if( HasFatalFailure() )
			{
				return;
			}
			m_identity.reset( new ScopedGLRestore( GL_ALL_ATTRIB_BITS, Imath::M44f() ) );
			glEnable( GL_DEPTH_TEST );
			glDepthFunc( GL_LESS );
			glDisable( GL_CULL_FACE );
		}

		void TearDown() override
		{
			m_identity.reset();
			// No pass may outlive a test.
			EXPECT_EQ( VorcelGL::Selector::currentSelector(), nullptr );
			GLTest::TearDown();
		}

	private :

		std::unique_ptr<ScopedGLRestore> m_identity;

};

struct ExpectedHit
{
	GLuint name;
	float depthMin;
	float depthMax;
};

/// Exact names and order; depths to within what a 24-bit depth buffer keeps.
inline void expectHits( const std::vector<VorcelGL::HitRecord> &hits, const std::vector<ExpectedHit> &expected, float tolerance = 1e-6f )
{
	ASSERT_EQ( hits.size(), expected.size() );
	for( size_t i = 0; i < hits.size(); ++i )
	{
		EXPECT_EQ( hits[i].name, expected[i].name ) << "record " << i;
		EXPECT_NEAR( hits[i].depthMin, expected[i].depthMin, tolerance ) << "record " << i;
		EXPECT_NEAR( hits[i].depthMax, expected[i].depthMax, tolerance ) << "record " << i;
	}
}

inline std::vector<GLuint> hitNames( const std::vector<VorcelGL::HitRecord> &hits )
{
	std::vector<GLuint> result;
	for( const VorcelGL::HitRecord &hit : hits )
	{
		result.push_back( hit.name );
	}
	return result;
}

/// The whole viewport.
inline Imath::Box2f wholeRegion()
{
	return Imath::Box2f( Imath::V2f( 0 ), Imath::V2f( 1 ) );
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_SHADING_SELECTORTESTSUPPORT_H
