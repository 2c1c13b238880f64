#ifndef VORCELSCENE_RENDERER_H
#define VORCELSCENE_RENDERER_H

#include "VorcelScene/Export.h"
#include "VorcelScene/PrimitiveVariable.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/CubicBasis.h"
#include "Vorcel/RunTimeTyped.h"
#include "Vorcel/TypedData.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"

#include <set>
#include <string>

namespace VorcelScene
{

/// The scene-description interface: a host describes options, cameras and displays,
/// then a world of attribute and transform blocks, shaders and geometry, and a
/// renderer turns that into whatever it makes. Every operation is pure; each
/// renderer says for itself what it does with the calls it cannot honour.
class VORCELSCENE_API Renderer : public Vorcel::RunTimeTyped
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Renderer, Vorcel::RendererTypeId, "Renderer", Vorcel::RunTimeTyped )

		~Renderer() override;

		/// Content a renderer asks for only when it needs it: `render()` describes it
		/// through the renderer's own calls.
		class Procedural : public Vorcel::RefCounted
		{

			public :

				Procedural();
				~Procedural() override;

				/// The box the content stays inside, or `noBound` when it cannot tell.
				virtual Imath::Box3f bound() const = 0;
				/// Describes the content through `renderer`, on the calling thread.
				virtual void render( Renderer *renderer ) const = 0;

				/// The marker for "no bound": the whole float range on every axis.
				/// Renderers compare bounds with it exactly and never cull it.
				static const Imath::Box3f noBound;

		};

		VORCEL_DECLAREPTR( Procedural )

		/// A procedural that lives in a file the renderer loads itself (an archive, a
		/// plugin). Only a renderer that knows the file's kind can expand it, so
		/// `render()` describes nothing.
		class ExternalProcedural : public Procedural
		{

			public :

				ExternalProcedural( const std::string &fileName, const Imath::Box3f &bound, const Vorcel::CompoundDataMap &parameters );
				~ExternalProcedural() override;

				const std::string &fileName() const;
				/// The values are shared with the map given to the constructor.
				const Vorcel::CompoundDataMap &parameters() const;

				Imath::Box3f bound() const override;
				void render( Renderer *renderer ) const override;

			private :

				std::string m_fileName;
				Imath::Box3f m_bound;
				Vorcel::CompoundDataMap m_parameters;

		};

		VORCEL_DECLAREPTR( ExternalProcedural )

		// Options, cameras and displays come before the world.
		virtual void setOption( const std::string &name, Vorcel::ConstDataPtr value ) = 0;
		virtual Vorcel::ConstDataPtr getOption( const std::string &name ) const = 0;
		virtual void camera( const std::string &name, const Vorcel::CompoundDataMap &parameters ) = 0;
		virtual void display( const std::string &name, const std::string &type, const std::string &data, const Vorcel::CompoundDataMap &parameters ) = 0;

		virtual void worldBegin() = 0;
		virtual void worldEnd() = 0;

		virtual void transformBegin() = 0;
		virtual void transformEnd() = 0;
		virtual void setTransform( const Imath::M44f &m ) = 0;
		virtual void setTransform( const std::string &coordinateSystem ) = 0;
		virtual Imath::M44f getTransform() const = 0;
		virtual Imath::M44f getTransform( const std::string &coordinateSystem ) const = 0;
		/// Applies `m` before the current transform (row vectors: `m * current`).
		virtual void concatTransform( const Imath::M44f &m ) = 0;
		virtual void coordinateSystem( const std::string &name ) = 0;

		virtual void attributeBegin() = 0;
		virtual void attributeEnd() = 0;
		virtual void setAttribute( const std::string &name, Vorcel::ConstDataPtr value ) = 0;
		virtual Vorcel::ConstDataPtr getAttribute( const std::string &name ) const = 0;

		virtual void shader( const std::string &type, const std::string &name, const Vorcel::CompoundDataMap &parameters ) = 0;
		virtual void light( const std::string &name, const std::string &handle, const Vorcel::CompoundDataMap &parameters ) = 0;
		virtual void illuminate( const std::string &lightHandle, bool on ) = 0;

		virtual void motionBegin( const std::set<float> &times ) = 0;
		virtual void motionEnd() = 0;

		virtual void points( size_t numPoints, const PrimitiveVariableMap &primVars ) = 0;
		virtual void disk( float radius, float z, float thetaMax, const PrimitiveVariableMap &primVars ) = 0;
		virtual void curves( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr numVertices, const PrimitiveVariableMap &primVars ) = 0;
		/// `kerning` scales the font's pair kerning: 1 for the font's own, 0 for none.
		virtual void text( const std::string &font, const std::string &text, float kerning, const PrimitiveVariableMap &primVars ) = 0;
		/// `thetaMax` in degrees.
		virtual void sphere( float radius, float zMin, float zMax, float thetaMax, const PrimitiveVariableMap &primVars ) = 0;
		virtual void image( const Imath::Box2i &dataWindow, const Imath::Box2i &displayWindow, const PrimitiveVariableMap &primVars ) = 0;
		virtual void mesh( Vorcel::ConstIntVectorDataPtr verticesPerFace, Vorcel::ConstIntVectorDataPtr vertexIds, const std::string &interpolation, const PrimitiveVariableMap &primVars ) = 0;
		virtual void nurbs(
			int uOrder, Vorcel::ConstFloatVectorDataPtr uKnot, float uMin, float uMax,
			int vOrder, Vorcel::ConstFloatVectorDataPtr vKnot, float vMin, float vMax,
			const PrimitiveVariableMap &primVars
		) = 0;
		virtual void patchMesh(
			const Vorcel::CubicBasisf &uBasis, const Vorcel::CubicBasisf &vBasis,
			int nu, bool uPeriodic, int nv, bool vPeriodic,
			const PrimitiveVariableMap &primVars
		) = 0;
		virtual void geometry( const std::string &type, const Vorcel::CompoundDataMap &topology, const PrimitiveVariableMap &primVars ) = 0;

		virtual void procedural( ProceduralPtr procedural ) = 0;

		virtual void instanceBegin( const std::string &name, const Vorcel::CompoundDataMap &parameters ) = 0;
		virtual void instanceEnd() = 0;
		virtual void instance( const std::string &name ) = 0;

		/// A renderer-specific request; null when there is nothing to return.
		virtual Vorcel::DataPtr command( const std::string &name, const Vorcel::CompoundDataMap &parameters ) = 0;

		virtual void editBegin( const std::string &editType, const Vorcel::CompoundDataMap &parameters ) = 0;
		virtual void editEnd() = 0;

	protected :

		Renderer();

};

VORCEL_DECLAREPTR( Renderer )

} // namespace VorcelScene

#endif // VORCELSCENE_RENDERER_H
