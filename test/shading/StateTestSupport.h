#ifndef VORCELGL_TEST_SHADING_STATETESTSUPPORT_H
#define VORCELGL_TEST_SHADING_STATETESTSUPPORT_H

#include "GLTestFixture.h"

#include "VorcelGL/GL.h"
#include "VorcelGL/StateComponent.h"

#include "Vorcel/Exception.h"

#include <string>
#include <utility>
#include <vector>

namespace VorcelGLTest
{

/// One piece of GL state that a state component can change: a capability read with glIsEnabled,
/// or `count` values read with glGetFloatv (enums and booleans read exactly as floats).
struct GLQuery
{
	const char *name;
	GLenum pname;
	bool capability;
	int count;
};

inline std::vector<float> readGL( const GLQuery &query )
{
	if( query.capability )
	{
		return { glIsEnabled( query.pname ) ? 1.0f : 0.0f };
	}
	float values[16] = { 0 };
	glGetFloatv( query.pname, values );
	return std::vector<float>( values, values + query.count );
}

/// Everything the library's typed components change when bound.
inline const std::vector<GLQuery> &componentGLQueries()
{
	static const std::vector<GLQuery> queries = {
		{ "GL_CURRENT_COLOR", GL_CURRENT_COLOR, false, 4 },
		{ "GL_BLEND_COLOR", GL_BLEND_COLOR, false, 4 },
		{ "GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB, false, 1 },
		{ "GL_BLEND_DST_RGB", GL_BLEND_DST_RGB, false, 1 },
		{ "GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA, false, 1 },
		{ "GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA, false, 1 },
		{ "GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB, false, 1 },
		{ "GL_ALPHA_TEST_FUNC", GL_ALPHA_TEST_FUNC, false, 1 },
		{ "GL_ALPHA_TEST_REF", GL_ALPHA_TEST_REF, false, 1 },
		{ "GL_FRONT_FACE", GL_FRONT_FACE, false, 1 },
		{ "GL_DEPTH_WRITEMASK", GL_DEPTH_WRITEMASK, false, 1 },
		{ "GL_ALPHA_TEST", GL_ALPHA_TEST, true, 1 },
		{ "GL_CULL_FACE", GL_CULL_FACE, true, 1 },
		{ "GL_POINT_SMOOTH", GL_POINT_SMOOTH, true, 1 },
		{ "GL_LINE_SMOOTH", GL_LINE_SMOOTH, true, 1 },
		{ "GL_POLYGON_SMOOTH", GL_POLYGON_SMOOTH, true, 1 },
		{ "GL_DEPTH_TEST", GL_DEPTH_TEST, true, 1 },
	};
	return queries;
}

typedef std::vector<std::pair<std::string, std::vector<float>>> GLValues;

inline GLValues componentGLState()
{
	GLValues result;
	for( const GLQuery &query : componentGLQueries() )
	{
		result.emplace_back( query.name, readGL( query ) );
	}
	return result;
}

/// Leaves the GL state that components change as it found it, whatever the test binds.
class StateGLTest : public GLTest
{

	protected :

		void SetUp() override
		{
			GLTest::SetUp();
			if( !HasFatalFailure() )
			{
				glPushAttrib( GL_ALL_ATTRIB_BITS );
				m_pushed = true;
			}
		}

		void TearDown() override
		{
			if( m_pushed )
			{
				glPopAttrib();
			}
			GLTest::TearDown();
		}

	private :

		bool m_pushed = false;

};

/// A component of any type id, defined only here: it records its binds in a log and can throw
/// from its bind.
class TestComponent : public VorcelGL::StateComponent
{

	public :

		TestComponent( int typeId, const std::string &label, std::vector<std::string> *log = nullptr, bool throws = false )
			:	m_typeId( typeId ), m_label( label ), m_log( log ), m_throws( throws )
		{
		}

		Vorcel::TypeId typeId() const override
		{
			return Vorcel::TypeId( m_typeId );
		}

		void bind() const override
		{
			if( m_log )
			{
				m_log->push_back( m_label );
			}
			if( m_throws )
			{
				throw Vorcel::Exception( "TestComponent " + m_label + " cannot be bound" );
			}
		}

	private :

		int m_typeId;
		std::string m_label;
		std::vector<std::string> *m_log;
		bool m_throws;

};

/// Type ids outside the library's range, so that they sort after every library component.
const int g_testTypeId = 105900;

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_SHADING_STATETESTSUPPORT_H
