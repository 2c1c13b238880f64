#ifndef VORCELGL_WORLDUNIFORMS_H
#define VORCELGL_WORLDUNIFORMS_H

#include "VorcelGL/GL.h"
#include "VorcelGL/UniformFunctions.h"

#include "boost/noncopyable.hpp"

#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// What an immediate world's calls give back to the uniforms of its program, kept until a draw
/// reads them. Every call binds its primitive's set-up, which turns flags such as "vertexNActive"
/// on and gives them back off after the draw, and every change of a uniform costs the driver a
/// revalidation at the next draw: most calls turn the same flags on again at once. Between its
/// calls the world's program is the world's, as its frame buffer is, and its uniforms may hold what
/// the last call set, as long as every draw reads what the bindings one by one would have left
/// and everything is put back before anything else draws or the world ends.
///
/// Offered on the world's thread for the length of a call's draw; set-up bindings of the world's
/// program then go through it, and GL gets a value only where what it holds differs. What GL holds
/// is read again at every binding, so that a value set meanwhile by anyone else is found.
class WorldUniforms : boost::noncopyable
{

	public :

		/// Its destruction issues nothing: the owner issues everything while its program is alive.
		WorldUniforms();

		/// The program current between the world's calls, 0 for none; what is kept for another
		/// program is issued first.
		void setProgram( GLuint program );
		GLuint program() const
		{
			return m_program;
		}

		/// Offers the uniforms to the bindings on this thread for the length of a scope.
		class Offer : boost::noncopyable
		{
			public :
				explicit Offer( WorldUniforms &uniforms ) : m_previous( g_offered ) { g_offered = &uniforms; }
				~Offer() { g_offered = m_previous; }
			private :
				WorldUniforms *m_previous;
		};

		/// The uniforms offered on this thread, null when none are.
		static WorldUniforms *offered()
		{
			return g_offered;
		}

		/// Takes the offer back for the length of a scope, for drawing that binds as it would
		/// without it: everything kept is issued when `issueAll` is called, before that drawing.
		class Withdrawal : boost::noncopyable
		{
			public :
				Withdrawal() : m_offered( g_offered ) { g_offered = nullptr; }
				~Withdrawal() { g_offered = m_offered; }
				/// Issues what the withdrawn offer kept, if any.
				void issueAll() { if( m_offered ) { m_offered->issueAll(); } }
				/// Offers it again, for drawing that may use it after all.
				void restore() { g_offered = m_offered; }
			private :
				WorldUniforms *m_offered;
		};

		/// The setter of a uniform of one element, of either kind.
		struct Setter
		{
			bool integer;
			union
			{
				UniformFloatFunction f;
				UniformIntFunction i;
			};
		};

		/// For a binding of the world's program, which is current: makes the uniform hold `numbers`
		/// (`count` of them, floats or ints bit for bit) and gives the numbers its binding is to
		/// give back.
		void bind( GLint location, const Setter &setter, unsigned count, const void *numbers, void *previous );
		/// The end of such a binding: what the uniform is to hold from now on, issued when it is read.
		void unbind( GLint location, const Setter &setter, unsigned count, const void *previous );

		/// Before a draw with `program` current: the world's program gets everything kept for it.
		void issueForDraw( GLuint program );
		/// Issues everything kept, making the world's program current meanwhile when it is not, and
		/// forgets what GL holds.
		void issueAll();

	private :

		struct Entry
		{
			GLint location;
			Setter setter;
			unsigned count;
			// Ints or floats, bit for bit.
			GLuint held[4];
			GLuint wanted[4];
		};

		Entry *find( GLint location );
		/// True when an entry's wanted numbers are not what GL holds.
		bool owes() const;
		/// Issues those numbers, to the program that is current.
		void issueOwed();
		void read( const Entry &entry, GLuint *numbers ) const;
		static void issue( Entry &entry );

		// GNU's thread-local storage, for the initial-exec model: it is asked at every binding.
		static __thread WorldUniforms *g_offered __attribute__(( tls_model( "initial-exec" ) ));

		GLuint m_program;
		// A few: the uniforms that one primitive's set-ups give values to.
		std::vector<Entry> m_entries;

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_WORLDUNIFORMS_H
