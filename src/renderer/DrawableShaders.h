#ifndef VORCELGL_DRAWABLESHADERS_H
#define VORCELGL_DRAWABLESHADERS_H

#include "VorcelGL/ShaderStateComponent.h"

#include <map>
#include <mutex>

namespace VorcelGL
{

/// Makes the component's set-up, which compiles its shader and turns its texture parameters into
/// textures. True when that works; otherwise a Warning of the reason under `context`, and false.
/// Needs the GL thread.
bool makeShaderSetup( const ShaderStateComponent *component, const char *context );

/// Which shader components can be drawn with. A component whose set-up cannot be made (sources
/// that do not compile or link, a texture parameter that does not convert) would throw at every
/// draw under it, and try the compile again each time: it is tried once, reported once, and what
/// lies under it is left out. Internal to the renderer.
class DrawableShaders
{

	public :

		DrawableShaders();

		/// Tries the component the first time. Needs the GL thread.
		bool drawable( const ShaderStateComponent *component );

		/// The context a failure of the component is reported under, instead of "Renderer::shader":
		/// for components that a call could not try itself, away from the GL thread. Safe from
		/// any thread.
		void reportAs( const ShaderStateComponent *component, const char *context );

	private :

		const char *context( const ShaderStateComponent *component );

		// Counted, so that a component that has gone cannot leave its address to a new one.
		std::map<ConstStateComponentPtr, bool> m_tried;
		// The component most draws are under, answered without a lookup.
		const ShaderStateComponent *m_lastDrawable;

		std::mutex m_contextsMutex;
		std::map<ConstStateComponentPtr, const char *> m_contexts;

};

} // namespace VorcelGL

#endif // VORCELGL_DRAWABLESHADERS_H
