#ifndef VORCELGL_DEFERREDGLSTATE_H
#define VORCELGL_DEFERREDGLSTATE_H

#include "VorcelGL/GL.h"
#include "VorcelGL/UniformFunctions.h"

#include "boost/noncopyable.hpp"

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

namespace VorcelGL
{

namespace Detail
{

/// What a scene's drawing keeps from GL instead of issuing it. Inside a scene every binding ends by
/// putting back what it replaced, and the next binding replaces most of it again at once: the
/// current program, the primitives' uniforms and arrays, the current colour, the depth mask. While
/// a scene draws, set-ups, colour and depth-mask components and primitives record here what they
/// want GL to hold, and what GL holds is changed only where it differs, just before something reads
/// it: a draw, an attribute push, a renderable of the host's, the end of the scene. Whatever reads
/// GL then finds exactly what the bindings made one by one would have left.
///
/// One per scene draw, on the drawing thread; none while a selector is current (picking keeps its
/// own path) and none in a scene drawn inside another's renderable. Code that issues GL of its own
/// inside a scene does so while the state is suspended, after everything was issued, and calls
/// `forget` afterwards unless it is known to leave GL as it found it.
class DeferredGLState : boost::noncopyable
{

	public :

		/// Installed on this thread for the length of its scope, unless a selector is current or
		/// another scene is drawing on this thread already; read the program, the array-buffer
		/// binding and the model-view stack's depth.
		DeferredGLState();
		/// Issues what is still pending (`issueAll`).
		~DeferredGLState();

		/// The state of the scene drawing on this thread, null when there is none or it is suspended.
		static DeferredGLState *active()
		{
			DeferredGLState *s = g_installed;
			return s && !s->m_suspended ? s : nullptr;
		}

		/// Issues everything pending, for GL code that reads GL beyond the draws of library
		/// primitives: a host's renderable, an attribute push, the scene's end.
		void issueAll();
		/// Issues what a library draw reads: the program, the uniforms of that program, the arrays,
		/// the depth mask, and the current colour when the program reads it.
		void issueForDraw();

		/// After GL code of unknown effect (run while suspended, after `issueAll`): what GL holds is
		/// read again where needed. With `foreign` the program and the matrix depth are asked again too.
		void forget( bool foreign );

		/// Suspends the state for the length of a scope, so that bindings made meanwhile go to GL at
		/// once; the caller has issued everything first.
		class Suspension : boost::noncopyable
		{
			public :
				explicit Suspension( DeferredGLState &state ) : m_state( state ), m_was( state.m_suspended ) { m_state.m_suspended = true; }
				~Suspension() { m_state.m_suspended = m_was; }
			private :
				DeferredGLState &m_state;
				bool m_was;
		};

		/// Runs the drawing of a renderable that is neither a group nor one of the library's
		/// primitives, whose own GL it issues and reads: it sees GL exactly as it would without
		/// deferral.
		void renderForeign( const std::function<void ()> &drawing );

		// Program
		// =======

		GLuint program() const { return m_wantedProgram; }
		void useProgram( GLuint program ) { m_wantedProgram = program; }
		/// Issues the program alone, for a value that writes a uniform of the current program itself.
		void issueProgram()
		{
			if( m_heldProgram != m_wantedProgram )
			{
				glUseProgram( m_wantedProgram );
				m_heldProgram = m_wantedProgram;
			}
		}

		// Uniforms of one element
		// =======================

		enum class UniformKind : unsigned char
		{
			Float,
			Integer,
			Matrix
		};

		/// Where a value remembers its slot, valid for one scene draw.
		struct SlotCache
		{
			unsigned long generation = 0;
			unsigned index = 0;
		};

		/// The slot of one uniform of one program, made on first use, when its contents are read
		/// from GL. `columns` is the component count of vectors.
		unsigned uniformSlot( GLuint program, GLint location, UniformKind kind, unsigned char columns, unsigned char rows, SlotCache &cache )
		{
			if( cache.generation == m_generation )
			{
				UniformSlot &s = m_uniforms[cache.index];
				if( !s.known )
				{
					read( s );
				}
				return cache.index;
			}
			cache.index = findUniformSlot( program, location, kind, columns, rows );
			cache.generation = m_generation;
			return cache.index;
		}

		/// The same without a value's cache: the slot found last is looked at first, since a leaf's
		/// colour goes to the uniform the leaf before set.
		unsigned uniformSlot( GLuint program, GLint location, UniformKind kind, unsigned char columns, unsigned char rows )
		{
			if( m_lastFoundSlot < m_uniforms.size() )
			{
				const UniformSlot &s = m_uniforms[m_lastFoundSlot];
				if( s.program == program && s.location == location && s.known )
				{
					return m_lastFoundSlot;
				}
			}
			m_lastFoundSlot = findUniformSlot( program, location, kind, columns, rows );
			return m_lastFoundSlot;
		}

		/// The numbers (floats or ints, as the kind) the uniform is to hold.
		const void *wanted( unsigned slot ) const
		{
			return m_uniforms[slot].wanted;
		}
		unsigned numbers( unsigned slot ) const
		{
			return m_uniforms[slot].numbers;
		}
		void want( unsigned slot, const void *numbers )
		{
			UniformSlot &s = m_uniforms[slot];
			// A few numbers: a loop, not a call.
			const GLuint *n = static_cast<const GLuint *>( numbers );
			for( unsigned i = 0; i < s.numbers; ++i )
			{
				s.wanted[i] = n[i];
			}
			if( !s.dirty )
			{
				s.dirty = true;
				m_dirtyUniforms.push_back( slot );
			}
		}

		// Vertex arrays
		// =============

		struct ArrayPointer
		{
			GLuint buffer;
			GLenum type;
			GLint size;
			bool integer;

			bool operator==( const ArrayPointer &o ) const
			{
				return buffer == o.buffer && type == o.type && size == o.size && integer == o.integer;
			}
		};

		/// Locations at and beyond this go to GL at once.
		static const GLuint maxArrays = 32;

		void enableArray( GLuint location, const ArrayPointer &pointer, GLuint divisor )
		{
			ArraySlot &a = m_arrays[location];
			a.wantedPointer = pointer;
			a.wantedPointerSet = true;
			a.wantedEnabled = true;
			a.wantedDivisor = divisor;
			markArray( location );
		}

		void disableArray( GLuint location )
		{
			ArraySlot &a = m_arrays[location];
			a.wantedEnabled = false;
			a.wantedDivisor = 0;
			markArray( location );
		}

		// Current colour and depth mask
		// =============================

		void color( const GLfloat *rgba )
		{
			std::memcpy( m_wantedColor, rgba, sizeof( m_wantedColor ) );
			m_colorDirty = true;
		}

		/// What the depth mask is to be, read from GL the first time.
		bool depthMask()
		{
			if( !m_depthMaskKnown )
			{
				GLboolean mask = GL_TRUE;
				glGetBooleanv( GL_DEPTH_WRITEMASK, &mask );
				m_heldDepthMask = m_wantedDepthMask = mask;
				m_depthMaskKnown = true;
			}
			return m_wantedDepthMask;
		}

		void depthMask( bool mask )
		{
			depthMask();
			m_wantedDepthMask = mask;
		}

		// Model-view stack
		// ================

		/// Counted instead of asked: groups push and pop it here, and whatever else draws inside a
		/// scene leaves it as it found it. With the matrices kept here it counts the levels that
		/// groups would have pushed, whatever GL's stack holds meanwhile.
		GLint &modelViewDepth()
		{
			return m_modelViewDepth;
		}

		/// True when groups give their transforms here rather than to GL: the model-view matrix was
		/// the current one when the scene began. A draw then gets the product of the transforms
		/// above it as one loaded matrix, in place of a push, a multiplication and a pop per group.
		bool keepsMatrices() const
		{
			return m_keepsMatrices;
		}

		/// A level on top of the current one holding its matrix times `transform`, computed as GL
		/// computes a multiplication, so that what is loaded is the matrix GL would have made.
		/// `pushed` tells whether GL's stack would have had a level for it, or the matrix would
		/// have been saved beside it (a stack without room).
		void pushMatrix( const float *transform, bool pushed )
		{
			const size_t parent = m_matrices.size() - 1;
			m_matrices.emplace_back();
			MatrixLevel &level = m_matrices.back();
			multiplyAsGL( m_matrices[parent].matrix, transform, level.matrix );
			level.serial = ++m_matrixSerials;
			level.pushed = pushed;
		}

		void popMatrix()
		{
			m_matrices.pop_back();
		}

		/// GL's product of two column-major matrices, a times b: each element summed left to right
		/// in the order GL's own multiplication takes, without fused operations.
		static void multiplyAsGL( const float *a, const float *b, float *product );

	private :

		struct UniformSlot
		{
			GLuint program;
			GLint location;
			UniformKind kind;
			unsigned char columns;
			unsigned char rows;
			unsigned char numbers;
			bool known;
			bool dirty;
			// The setter of its kind and shape, looked up once.
			UniformFloatFunction floatSetter;
			UniformIntFunction intSetter;
			UniformMatrixFunction matrixSetter;
			// Floats or ints, bit for bit: a uniform is issued only where these differ.
			GLuint held[16];
			GLuint wanted[16];
		};

		struct ArraySlot
		{
			bool heldKnown = false;
			bool heldPointerKnown = false;
			bool heldEnabled = false;
			bool wantedEnabled = false;
			bool wantedPointerSet = false;
			bool dirty = false;
			GLuint heldDivisor = 0;
			GLuint wantedDivisor = 0;
			ArrayPointer heldPointer = {};
			ArrayPointer wantedPointer = {};
		};

		unsigned findUniformSlot( GLuint program, GLint location, UniformKind kind, unsigned char columns, unsigned char rows );
		/// Takes the program, the array buffer and the model-view depth as GL holds them.
		void readHeldBindings();
		void read( UniformSlot &slot );
		void issue( const UniformSlot &slot );
		void issueUniforms( bool all );
		void issueArrays();
		void issueColor( bool settle );
		void issueDepthMask();
		/// Asked at every draw after a colour was bound, mostly of the program asked last.
		bool programReadsColor( GLuint program )
		{
			if( m_colorReaders.empty() || m_colorReaders.back().first != program )
			{
				return findColorReader( program );
			}
			return m_colorReaders.back().second;
		}
		bool findColorReader( GLuint program );
		/// Makes GL's top matrix the current level's, at the depth where the scene began.
		void issueMatrix()
		{
			if( m_keepsMatrices && m_heldMatrixSerial != m_matrices.back().serial )
			{
				glLoadMatrixf( m_matrices.back().matrix );
				m_heldMatrixSerial = m_matrices.back().serial;
			}
		}
		/// Gives GL's stack the levels and matrices that groups pushing their own would have left,
		/// for drawing that reads them, and takes them away again.
		void pushHeldMatrices();
		void popHeldMatrices( bool thrown );

		struct MatrixLevel
		{
			float matrix[16];
			// Tells a level from the one that took its place after a pop and a push.
			unsigned long serial;
			bool pushed;
		};

		void markArray( GLuint location )
		{
			ArraySlot &a = m_arrays[location];
			if( !a.dirty )
			{
				a.dirty = true;
				m_dirtyArrays.push_back( location );
			}
		}

		// GNU's thread-local storage rather than C++'s: no initialisation wrapper to call at every
		// access, and the initial-exec model, since it is asked several times per leaf.
		static __thread DeferredGLState *g_installed __attribute__(( tls_model( "initial-exec" ) ));

		bool m_installed;
		bool m_suspended;
		unsigned long m_generation;

		GLuint m_heldProgram;
		GLuint m_wantedProgram;

		std::vector<UniformSlot> m_uniforms;
		unsigned m_lastFoundSlot = ~0u;
		std::vector<unsigned> m_dirtyUniforms;

		ArraySlot m_arrays[maxArrays];
		std::vector<GLuint> m_dirtyArrays;
		GLint m_arrayBuffer;
		GLint m_heldArrayBuffer;

		// Programs drawn with so far, and whether each reads the current colour (gl_Color).
		std::vector<std::pair<GLuint, bool>> m_colorReaders;

		GLfloat m_wantedColor[4];
		GLfloat m_heldColor[4];
		bool m_colorDirty;
		bool m_colorKnown;

		bool m_depthMaskKnown;
		bool m_heldDepthMask;
		bool m_wantedDepthMask;

		GLint m_modelViewDepth;

		bool m_keepsMatrices;
		// The first is GL's matrix where the scene began; GL's stack keeps that depth meanwhile.
		std::vector<MatrixLevel> m_matrices;
		unsigned long m_matrixSerials;
		// The level whose matrix GL's top holds.
		unsigned long m_heldMatrixSerial;

};

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_DEFERREDGLSTATE_H
