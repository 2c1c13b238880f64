#ifndef VORCELGL_SELECTOR_H
#define VORCELGL_SELECTOR_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/HitRecord.h"

#include "Vorcel/RefCounted.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"

#include "boost/noncopyable.hpp"

#include <vector>

namespace VorcelGL
{

class Shader;
class State;

/// One picking pass: while it exists whatever is drawn is drawn for picking in a region of the
/// viewport, and its end writes what was hit into the host's vector. At most one is active.
class VORCELGL_API Selector : boost::noncopyable
{

	public :

		enum Mode
		{
			GLSelect = 1,
			OcclusionQuery = 2,
			IDRender = 3
		};

		/// The region is in raster coordinates of the viewport scaled to 0 to 1, y down. The vector
		/// must outlive the selector. IDRender needs GLSL 3.30 and falls back to GLSelect below it.
		/// Throws when another selector is active or a GL error is pending; a constructor that fails
		/// later leaves no active selector and the GL state as it found it.
		Selector( const Imath::Box2f &region, Mode mode, std::vector<HitRecord> &hits );
		/// Ends the pass and writes the hits: GLSelect and OcclusionQuery append to the vector,
		/// IDRender replaces its contents. Never throws; problems are reported.
		virtual ~Selector();

		/// The mode in effect.
		Mode mode() const;

		/// Makes the name the GL name of what is drawn next.
		void loadName( GLuint name );
		/// Loads the next generated name (1, 2, 3 ... per selector) and returns it.
		GLuint loadName();

		/// The complete state to draw with during the pass.
		State *baseState();

		/// The active selector, or null.
		static Selector *currentSelector();

		/// Makes the shader the ID shader for what is drawn next, and goes back to the previous one.
		/// An ID shader has the unsigned-integer uniform "vorcelGLNameIn" and the unsigned-integer
		/// output "vorcelGLNameOut"; one without them throws Vorcel::Exception and is not pushed. A pop
		/// with nothing pushed beyond the selector's own default ID shader does nothing.
		void pushIDShader( const Shader *idShader );
		void popIDShader();

		/// The process-wide ID shader.
		static const Shader *defaultIDShader();

		/// The pick matrix the pass put in front of the projection.
		const Imath::M44d &postProjectionMatrix() const;

	private :

		class Implementation;
		boost::intrusive_ptr<Implementation> m_implementation;

};

} // namespace VorcelGL

#endif // VORCELGL_SELECTOR_H
