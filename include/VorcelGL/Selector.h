#ifndef VORCELGL_SELECTOR_H
#define VORCELGL_SELECTOR_H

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
class Selector : boost::noncopyable
{

	public :

		enum Mode
		{
			GLSelect = 1,
			OcclusionQuery = 2,
			IDRender = 3
		};

		/// The region is in raster coordinates of the viewport scaled to 0 to 1, y down. The vector
		/// must outlive the selector.
		Selector( const Imath::Box2f &region, Mode mode, std::vector<HitRecord> &hits );
		/// Ends the pass and writes the hits; never throws.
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
