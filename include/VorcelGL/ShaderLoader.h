#ifndef VORCELGL_SHADERLOADER_H
#define VORCELGL_SHADERLOADER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Shader.h"

#include "Vorcel/RefCounted.h"
#include "Vorcel/SearchPath.h"

#include <string>

namespace VorcelGL
{

class ShaderLoader;
VORCEL_DECLAREPTR( ShaderLoader )

/// Finds GLSL sources by name (name.vert, name.geom, name.frag) on a search path and compiles
/// them into shaders. Given an include search path it runs every source through a C
/// preprocessor first, so that sources can include GLSL library files found there with
/// #include "..."; #version and #extension lines pass through it untouched. Source texts are
/// remembered per name (misses included) and shaders per source triple, so equal sources share
/// one GL program.
/// Takes no lock: use a loader from one thread at a time, the GL thread for create and clearUnused.
class VORCELGL_API ShaderLoader : public Vorcel::RefCounted
{

	public :

		/// Both paths are copied. Preprocessing is on exactly when `includeSearchPath` is given,
		/// even when it holds no directory; includes are then looked for on it and, last, in the
		/// library's own GLSL directory (installed beside the library, or the source tree's glsl/).
		ShaderLoader( const Vorcel::SearchPath &searchPath, const Vorcel::SearchPath *includeSearchPath = nullptr );
		~ShaderLoader() override;

		/// The texts of name.vert, name.geom and name.frag found on the search path, each empty
		/// when its file is absent or unreadable; an Error is reported when none of the three
		/// exists. The answer for a name is remembered, so later calls neither read nor report.
		void loadSource( const std::string &name, std::string &vertexSource, std::string &geometrySource, std::string &fragmentSource );

		/// The shader of the three texts, compiled once per distinct triple. An empty vertex or
		/// fragment text means the built-in default stage, an empty geometry text no geometry
		/// stage. Compiling a new triple first destroys the cached shaders nothing else holds.
		/// Throws Vorcel::Exception for a preprocessing error and VorcelGL::Exception for a
		/// compile or link error, caching nothing. Needs a current context.
		ShaderPtr create( const std::string &vertexSource, const std::string &geometrySource, const std::string &fragmentSource );

		/// create() with the texts loadSource() gives for the name.
		ShaderPtr load( const std::string &name );

		/// Forgets every source text and every shader.
		void clear();

		/// Destroys the cached shaders that nothing but this loader holds.
		void clearUnused();

		/// The process-wide loader: it searches `VORCELGL_SHADER_PATHS` and always preprocesses,
		/// with `VORCELGL_SHADER_INCLUDE_PATHS` followed by the library's GLSL directory as include
		/// search path, both variables read at first use. Safe against concurrent first use.
		static ShaderLoaderPtr defaultShaderLoader();

	private :

		class Implementation;
		boost::intrusive_ptr<Implementation> m_implementation;

};

} // namespace VorcelGL

#endif // VORCELGL_SHADERLOADER_H
