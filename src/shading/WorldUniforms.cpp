/*
 * Each entry pairs the numbers GL last held for a uniform with those it should hold; bind and
 * unbind change the second, and a kept entry's setter is called only where the two differ. Ending
 * a binding just records the old numbers, so a following one that wants what GL still holds sets
 * nothing. What is owed is paid by issueForDraw or issueAll, while the program still exists.
 */
#include "WorldUniforms.h"

#include <cstring>

using namespace VorcelGL;
using namespace VorcelGL::Detail;

__thread WorldUniforms *WorldUniforms::g_offered = nullptr;

namespace
{

// Compares bit patterns, not float values: 0.0f and -0.0f count as different, and a NaN equals an
// identical NaN.
bool equal( const GLuint *a, const GLuint *b, unsigned count )
{
	bool same = true;
	for( unsigned i = 0; i < count; ++i )
	{
		same = same && a[i] == b[i];
	}
	return same;
}

void copy( GLuint *to, const void *from, unsigned count )
{
	std::memcpy( to, from, count * sizeof( GLuint ) );
}

} // namespace

WorldUniforms::WorldUniforms()
	:	m_program( 0 )
{
	m_entries.reserve( 8 );
}

void WorldUniforms::setProgram( GLuint program )
{
	if( program != m_program )
	{
		// Must come before the new name is stored: issueAll makes m_program current, and the
		// entries' locations belong to that program.
		issueAll();
		m_program = program;
	}
}

WorldUniforms::Entry *WorldUniforms::find( GLint location )
{
	for( Entry &e : m_entries )
	{
		if( e.location == location )
		{
			return &e;
		}
	}
	return nullptr;
}

void WorldUniforms::read( const Entry &entry, GLuint *numbers ) const
{
	// GL writes every component of the element, which is never more than four.
	GLuint element[4] = { 0, 0, 0, 0 };
	if( entry.setter.integer )
	{
		glGetUniformiv( m_program, entry.location, reinterpret_cast<GLint *>( element ) );
	}
	else
	{
		glGetUniformfv( m_program, entry.location, reinterpret_cast<GLfloat *>( element ) );
	}
	copy( numbers, element, entry.count );
}

void WorldUniforms::issue( Entry &entry )
{
	if( entry.setter.integer )
	{
		entry.setter.i( entry.location, 1, reinterpret_cast<const GLint *>( entry.wanted ) );
	}
	else
	{
		entry.setter.f( entry.location, 1, reinterpret_cast<const GLfloat *>( entry.wanted ) );
	}
	copy( entry.held, entry.wanted, entry.count );
}

void WorldUniforms::bind( GLint location, const Setter &setter, unsigned count, const void *numbers, void *previous )
{
	Entry *entry = find( location );
	if( !entry )
	{
		m_entries.push_back( Entry{ location, setter, count, {}, {} } );
		entry = &m_entries.back();
		read( *entry, entry->held );
		copy( entry->wanted, entry->held, count );
	}
	else
	{
		GLuint actual[4];
		read( *entry, actual );
		if( !equal( actual, entry->held, count ) )
		{
			// Set by someone else since: what it holds now is what this binding found, and nothing
			// kept before is owed any more.
			copy( entry->held, actual, count );
			copy( entry->wanted, actual, count );
		}
	}

	// Taken from wanted, not held, and before wanted is overwritten. Say a flag was 0, a call set
	// it to 1 and its unbind owes 0: held is 1, wanted 0. The next binding to 1 gets 0 to give
	// back and issues nothing.
	std::memcpy( previous, entry->wanted, count * sizeof( GLuint ) );
	copy( entry->wanted, numbers, count );
	if( !equal( entry->held, entry->wanted, count ) )
	{
		issue( *entry );
	}
}

void WorldUniforms::unbind( GLint location, const Setter &setter, unsigned count, const void *previous )
{
	if( Entry *entry = find( location ) )
	{
		copy( entry->wanted, previous, count );
		return;
	}
	// Issued and forgotten since the binding began: given back at once, as without the world.
	Entry given{ location, setter, count, {}, {} };
	copy( given.wanted, previous, count );
	issue( given );
}

bool WorldUniforms::owes() const
{
	for( const Entry &e : m_entries )
	{
		if( !equal( e.held, e.wanted, e.count ) )
		{
			return true;
		}
	}
	return false;
}

void WorldUniforms::issueOwed()
{
	for( Entry &e : m_entries )
	{
		if( !equal( e.held, e.wanted, e.count ) )
		{
			issue( e );
		}
	}
}

void WorldUniforms::issueForDraw( GLuint program )
{
	// A draw reads the uniforms of its own program alone.
	if( program == m_program )
	{
		issueOwed();
	}
}

void WorldUniforms::issueAll()
{
	if( owes() )
	{
		GLint current = 0;
		glGetIntegerv( GL_CURRENT_PROGRAM, &current );
		if( GLuint( current ) != m_program )
		{
			glUseProgram( m_program );
		}
		issueOwed();
		if( GLuint( current ) != m_program )
		{
			glUseProgram( GLuint( current ) );
		}
	}
	// Dropped even when nothing was owed. A binding still open then finds no entry in unbind,
	// which sets its uniform at once.
	m_entries.clear();
}
