#ifndef VORCELGL_RENDERER_H
#define VORCELGL_RENDERER_H

#include "VorcelGL/Export.h"
#include "VorcelGL/TypeIds.h"

#include "VorcelScene/Renderer.h"

#include <memory>

namespace VorcelGL
{

class Scene;
VORCEL_DECLAREPTR( Scene )
class ShaderLoader;
class TextureLoader;

/// The scene-description renderer. Before the world it takes options, cameras, displays and
/// instance definitions; between worldBegin and worldEnd it hands transforms, state and geometry
/// to a drawing mode chosen by the "gl:mode" option: "immediate" draws every primitive at once into
/// an off-screen frame buffer written to the displays at world end, "deferred" builds a Scene that
/// the host takes with `scene()` and draws or picks later.
///
/// An immediate world holds GL from worldBegin to worldEnd: its frame buffer stays bound, and
/// between its calls the program current is the state shader's, whose uniforms may hold what the
/// last call set. Everything else a call changes is given back when it returns; the host's
/// frame buffers, program and settings come back at worldEnd.
///
/// One host thread drives a renderer; worldBegin and worldEnd run on the thread whose GL context
/// is current. In deferred mode, procedurals may be expanded by worker threads that call the
/// in-world operations back; everything else is refused while an expansion runs.
class VORCELGL_API Renderer : public VorcelScene::Renderer
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Renderer, RendererTypeId, "VorcelGL::Renderer", VorcelScene::Renderer )

		enum Mode
		{
			Immediate = 0,
			Deferred = 1
		};

		/// Reads the four search-path environment variables as the defaults of the search-path
		/// options and takes the default conversion cache.
		Renderer();
		~Renderer() override;

		void setOption( const std::string &name, Vorcel::ConstDataPtr value ) override;
		Vorcel::ConstDataPtr getOption( const std::string &name ) const override;
		void camera( const std::string &name, const Vorcel::CompoundDataMap &parameters ) override;
		void display( const std::string &name, const std::string &type, const std::string &data, const Vorcel::CompoundDataMap &parameters ) override;

		void worldBegin() override;
		void worldEnd() override;

		void transformBegin() override;
		void transformEnd() override;
		void setTransform( const Imath::M44f &m ) override;
		void setTransform( const std::string &coordinateSystem ) override;
		Imath::M44f getTransform() const override;
		Imath::M44f getTransform( const std::string &coordinateSystem ) const override;
		void concatTransform( const Imath::M44f &m ) override;
		void coordinateSystem( const std::string &name ) override;

		void attributeBegin() override;
		void attributeEnd() override;
		void setAttribute( const std::string &name, Vorcel::ConstDataPtr value ) override;
		Vorcel::ConstDataPtr getAttribute( const std::string &name ) const override;

		void shader( const std::string &type, const std::string &name, const Vorcel::CompoundDataMap &parameters ) override;
		void light( const std::string &name, const std::string &handle, const Vorcel::CompoundDataMap &parameters ) override;
		void illuminate( const std::string &lightHandle, bool on ) override;

		void motionBegin( const std::set<float> &times ) override;
		void motionEnd() override;

		void points( size_t numPoints, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void disk( float radius, float z, float thetaMax, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void curves( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr numVertices, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void text( const std::string &font, const std::string &text, float kerning, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void sphere( float radius, float zMin, float zMax, float thetaMax, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void image( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void mesh( Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds, const std::string &interpolation, const VorcelScene::PrimitiveVariableMap &primVars ) override;
		void nurbs(
			int uOrder, Vorcel::ConstFloatVectorDataPtr uKnot, float uMin, float uMax,
			int vOrder, Vorcel::ConstFloatVectorDataPtr vKnot, float vMin, float vMax,
			const VorcelScene::PrimitiveVariableMap &primVars
		) override;
		void patchMesh(
			const Vorcel::CubicBasisf &uBasis, const Vorcel::CubicBasisf &vBasis,
			int nu, bool uPeriodic, int nv, bool vPeriodic,
			const VorcelScene::PrimitiveVariableMap &primVars
		) override;
		void geometry( const std::string &type, const Vorcel::CompoundDataMap &topology, const VorcelScene::PrimitiveVariableMap &primVars ) override;

		void procedural( VorcelScene::Renderer::ProceduralPtr procedural ) override;

		void instanceBegin( const std::string &name, const Vorcel::CompoundDataMap &parameters ) override;
		void instanceEnd() override;
		void instance( const std::string &name ) override;

		Vorcel::DataPtr command( const std::string &name, const Vorcel::CompoundDataMap &parameters ) override;

		void editBegin( const std::string &editType, const Vorcel::CompoundDataMap &parameters ) override;
		void editEnd() override;

		/// The scene of the last deferred world, kept until the next worldBegin; null in immediate
		/// mode and before the first world.
		ScenePtr scene();
		/// The loaders chosen at the last worldBegin; null before the first.
		ShaderLoader *shaderLoader();
		TextureLoader *textureLoader();

		/// Private data, shared by the source files that define the renderer's operations.
		struct MemberData;

	private :

		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Renderer )

} // namespace VorcelGL

#endif // VORCELGL_RENDERER_H
