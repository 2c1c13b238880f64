#ifndef VORCELGL_PRIMITIVE_H
#define VORCELGL_PRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/GL.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/Shader.h"
#include "VorcelGL/TypeIds.h"
#include "VorcelGL/TypedStateComponent.h"

#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/Data.h"

#include <map>
#include <string>
#include <vector>

/// The components that steer a primitive's passes, in the order in which they register at load,
/// before the primitive's own type. None changes GL state when bound. Selectable false draws
/// nothing while a selector is current; TransparencySort, with TransparentShadingStateComponent
/// also true, keeps the solid pass from writing depth.
#define VORCELGL_PRIMITIVE_STATECOMPONENTS( X, CLASS ) \
	X( CLASS, DrawBound, bool, PrimitiveDrawBoundTypeId, false ) \
	X( CLASS, DrawWireframe, bool, PrimitiveDrawWireframeTypeId, false ) \
	X( CLASS, WireframeWidth, float, PrimitiveWireframeWidthTypeId, 1.0f ) \
	X( CLASS, DrawSolid, bool, PrimitiveDrawSolidTypeId, true ) \
	X( CLASS, DrawOutline, bool, PrimitiveDrawOutlineTypeId, false ) \
	X( CLASS, OutlineWidth, float, PrimitiveOutlineWidthTypeId, 1.0f ) \
	X( CLASS, DrawPoints, bool, PrimitiveDrawPointsTypeId, false ) \
	X( CLASS, PointWidth, float, PrimitivePointWidthTypeId, 1.0f ) \
	X( CLASS, Selectable, bool, PrimitiveSelectableTypeId, true ) \
	X( CLASS, TransparencySort, bool, PrimitiveTransparencySortTypeId, true )

namespace VorcelGL
{

class State;

/// Drawable geometry. A primitive keeps its variables as vertex attributes (a value per vertex)
/// and uniform attributes (one value for the whole primitive), makes one shader set-up per shader
/// it is drawn with, and runs the solid, wireframe, points, outline and bound passes that the
/// current state asks for. Subclasses supply the bound, how variables are taken in and the draw
/// call. Building and filling a primitive makes no GL call; GL data appears at the first draw.
class VORCELGL_API Primitive : public Renderable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Primitive, PrimitiveTypeId, "VorcelGL::Primitive", Renderable )

		Primitive();
		~Primitive() override;

		/// Runs the passes the state asks for; the state must be complete. Every GL setting it
		/// changes is back when it returns or throws. While a selector is current it draws for
		/// picking, or nothing at all when Selectable is false.
		void render( State *currentState ) const override;
		Imath::Box3f bound() const override = 0;

		/// The base body makes a Constant variable the uniform attribute of that name and any other
		/// the vertex attribute of that name, both holding a copy of the expanded data. Subclasses
		/// narrow this and call the base for what they keep.
		virtual void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) = 0;

		/// The primitive's set-up for a shader, made at the first request and kept for the
		/// primitive's lifetime. The base does not read the state.
		virtual const Shader::Setup *shaderSetup( const Shader *shader, State *state ) const;

		/// Draws one pass with the set-ups already bound. The style is the type id of the component
		/// that asked for the pass: DrawSolid, DrawWireframe, DrawPoints or DrawOutline. The base
		/// draws one instance.
		virtual void render( const State *currentState, Vorcel::TypeId style ) const;

		/// Issues the draw call for the whole primitive that many times, the attributes bound.
		virtual void renderInstances( size_t numInstances = 1 ) const = 0;

		/// Adds every vertex attribute under the prefix (with its "Active" flag set true) and every
		/// uniform attribute under its bare name. Names the set-up's shader lacks are ignored.
		void addPrimitiveVariablesToShaderSetup( Shader::Setup *shaderSetup, const std::string &vertexPrefix = "vertex", GLuint vertexDivisor = 0 ) const;

		/// True when TransparencySort and TransparentShadingStateComponent are both true.
		bool depthSortRequested( const State *state ) const;

		/// The components that steer the passes (see VORCELGL_PRIMITIVE_STATECOMPONENTS), each with
		/// its pointer type, such as DrawWireframe and DrawWireframePtr.
		VORCELGL_TYPEDSTATECOMPONENT_MEMBERS( VORCELGL_PRIMITIVE_STATECOMPONENTS, Primitive )

	protected :

		/// Each stores a copy of the data under the name, replacing what the name held.
		void addVertexAttribute( const std::string &name, Vorcel::ConstDataPtr data );
		void addUniformAttribute( const std::string &name, Vorcel::ConstDataPtr data );

		/// The base `addPrimitiveVariable` for a primitive whose draw reads `numVertices` values from
		/// every vertex attribute. A variable holding fewer values than that (fewer than one when
		/// it is Constant) would be read past its end: it is not added, and a Warning under
		/// `context` names it. Returns whether the variable was added.
		bool addDrawnPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar, size_t numVertices, const char *context );
		/// For a primitive whose vertex count has grown to `numVertices`: forgets the vertex
		/// attributes that now hold too few values, each named in a Warning under `context` as
		/// above, and returns their names.
		std::vector<std::string> forgetShortVertexAttributes( size_t numVertices, const char *context );

		/// The set-up that draws the twelve edges of the bound with the constant shader, made at
		/// the first call from the bound of that moment and kept.
		const Shader::Setup *boundSetup() const;

		/// Asks the processor for the set-up of the first shader ahead of its binding.
		void prefetchFirstSetup() const;

	private :

		// The mesh keeps arrays that were made for it and that nothing else holds, rather than
		// copying them once more.
		friend class MeshPrimitive;
		void adoptVertexAttribute( const std::string &name, Vorcel::ConstDataPtr data );

		typedef std::map<std::string, Vorcel::ConstDataPtr> AttributeMap;

		// The set-up of the first shader, which most primitives are only ever drawn with, asked for
		// at every draw: found here, beside what else the draw reads of the primitive.
		mutable const Shader *m_firstShader;
		mutable const Shader::Setup *m_firstSetup;
		mutable std::vector<Shader::SetupPtr> m_shaderSetups;
		mutable Shader::SetupPtr m_boundShaderSetup;
		AttributeMap m_vertexAttributes;
		AttributeMap m_uniformAttributes;

};

VORCEL_DECLAREPTR( Primitive )

VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_PRIMITIVE_STATECOMPONENTS, Primitive )

} // namespace VorcelGL

#endif // VORCELGL_PRIMITIVE_H
