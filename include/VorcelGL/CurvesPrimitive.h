#ifndef VORCELGL_CURVESPRIMITIVE_H
#define VORCELGL_CURVESPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/CubicBasis.h"
#include "Vorcel/TypedData.h"

#include <string>

/// The curves primitive's components, in the order in which they register at load, before its own
/// type: IgnoreBasis draws cubic curves as linear ones, UseGLLines draws GL lines instead of
/// ribbons, and GLLineWidth is the width of curves drawn as GL lines.
#define VORCELGL_CURVESPRIMITIVE_STATECOMPONENTS( X, CLASS ) \
	X( CLASS, IgnoreBasis, bool, CurvesPrimitiveIgnoreBasisTypeId, false ) \
	X( CLASS, UseGLLines, bool, CurvesPrimitiveUseGLLinesTypeId, false ) \
	X( CLASS, GLLineWidth, float, CurvesPrimitiveGLLineWidthTypeId, 1.0f )

namespace VorcelGL
{

/// A batch of curves, each a run of consecutive vertices, drawn with a cubic basis or linearly and
/// optionally closed. With GLSL 1.50 or later the curves are flat ribbons of the primitive's width
/// facing the eye, or GL lines (cubic ones evaluated in a geometry stage) when UseGLLines is on;
/// below GLSL 1.50 every curve is drawn as linear GL lines. GL selection takes no notice of geometry
/// stages, so in that mode the built-in ones are stood in for on the CPU: cubic lines are drawn as
/// GL lines along the curve and ribbons as triangles of their full width, so that every selector
/// mode hits what is drawn. The built-in geometry stages include
/// "VorcelGL/CurvesPrimitive.h", so the state shader's loader needs the library's GLSL files on its
/// include path.
class VORCELGL_API CurvesPrimitive : public Primitive
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( CurvesPrimitive, CurvesPrimitiveTypeId, "VorcelGL::CurvesPrimitive", Primitive )

		/// The counts are deep-copied. No GL work: index buffers and set-ups are made at the first draw.
		CurvesPrimitive( const Vorcel::CubicBasisf &basis, bool periodic, Vorcel::ConstIntVectorDataPtr vertsPerCurve, float width = 1.0f );
		~CurvesPrimitive() override;

		/// The box of every "P" given (not widened by the width).
		Imath::Box3f bound() const override;
		/// "P" as V3f vector data is kept as the points and extends the bound; "P" of another type
		/// forgets the points. Every vertex reads its own value from every other variable that is
		/// not Constant, so one holding fewer values than the counts claim vertices (a Constant one
		/// holding none) is refused with a Warning that names it. Every variable kept goes to the base.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// For linear GL lines the base set-up; otherwise a set-up of a shader with a curves geometry
		/// stage (the shader itself when it has one), one per shader, drawing mode and shader
		/// component content.
		const Shader::Setup *shaderSetup( const Shader *shader, State *state ) const override;
		void render( const State *currentState, Vorcel::TypeId style ) const override;
		/// Draws every curve as GL lines that many times.
		void renderInstances( size_t numInstances = 1 ) const override;
		using Primitive::render;

		/// How the state asks the curves to be drawn: linearly or with the basis, as ribbons or lines.
		void renderMode( const State *state, bool &linear, bool &ribbons ) const;

		/// The built-in geometry stages, each taking one four-vertex adjacency primitive per segment.
		static const std::string &cubicLinesGeometrySource();
		static const std::string &cubicRibbonsGeometrySource();
		static const std::string &linearRibbonsGeometrySource();

		/// IgnoreBasis, UseGLLines and GLLineWidth, with their pointer types.
		VORCELGL_TYPEDSTATECOMPONENT_MEMBERS( VORCELGL_CURVESPRIMITIVE_STATECOMPONENTS, CurvesPrimitive )

		struct MemberData;

	protected :

		/// Build each index list and its buffer once. Curves too short for what is drawn, and
		/// segments that would index past the points, are left out.
		void ensureVertIds() const;
		void ensureAdjacencyVertIds() const;
		void ensureLinearAdjacencyVertIds() const;

	private :

		boost::intrusive_ptr<MemberData> m_memberData;

};

VORCEL_DECLAREPTR( CurvesPrimitive )

VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_CURVESPRIMITIVE_STATECOMPONENTS, CurvesPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_CURVESPRIMITIVE_H
