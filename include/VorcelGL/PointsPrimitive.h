#ifndef VORCELGL_POINTSPRIMITIVE_H
#define VORCELGL_POINTSPRIMITIVE_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Primitive.h"
#include "VorcelGL/TypeIds.h"
#include "VorcelGL/TypedStateComponent.h"

#include "Vorcel/RefCounted.h"

#include <string>

/// The points primitive's components, in the order in which they register at load, before its
/// own type: which point types draw as GL points, and the size of GL points.
#define VORCELGL_POINTSPRIMITIVE_STATECOMPONENTS( X, CLASS ) \
	X( CLASS, UseGLPoints, GLPointsUsage, PointsPrimitiveUseGLPointsTypeId, ForGLPoints ) \
	X( CLASS, GLPointWidth, float, PointsPrimitiveGLPointWidthTypeId, 1.0f )

namespace VorcelGL
{

/// Which point types a PointsPrimitive draws as GL points rather than as instanced shapes.
enum VORCELGL_API GLPointsUsage
{
	ForGLPoints = 0,
	ForParticlesAndDisks = 1,
	ForAll = 2
};

/// A point cloud, drawn as GL points or as a small disk, quad or sphere instanced at every point.
/// The shapes are made at unit diameter and sized per point by "constantwidth" times "width", made
/// taller by a "patchaspectratio" below 1 and turned about the view axis by "patchrotation"
/// (degrees); each of these may be Constant (one value for all points) or one value per point.
/// Instanced shapes face the camera.
class VORCELGL_API PointsPrimitive : public Primitive
{

	public :

		enum Type
		{
			Point = 0,
			Disk = 1,
			Quad = 2,
			Sphere = 3
		};

		VORCEL_DECLARE_RUNTIMETYPED( PointsPrimitive, PointsPrimitiveTypeId, "VorcelGL::PointsPrimitive", Primitive )

		/// No GL work: shapes and set-ups are made at the first draw.
		explicit PointsPrimitive( Type type );
		~PointsPrimitive() override;

		/// The type as drawn under the state's UseGLPoints.
		Type effectiveType( const State *state ) const;

		/// Every point widened by half its width (divided by its aspect ratio when that lies
		/// between 0 and 1) on all three axes; a turned quad by half its diagonal. A Constant
		/// variable gives its first value to every point, as the instances read it.
		Imath::Box3f bound() const override;
		/// Every point reads its own value from every variable that is not Constant, so a variable
		/// holding fewer values than there are points (a Constant one holding none) is refused
		/// with a Warning that names it; those given before "P" are judged when it comes, and any
		/// that a later "P" makes too short are forgotten the same way. "P", "constantwidth",
		/// "width", "patchaspectratio" and "patchrotation" are also kept for the bound; every
		/// variable kept goes to the base.
		void addPrimitiveVariable( const std::string &name, const VorcelScene::PrimitiveVariable &primVar ) override;
		/// For GL points the base set-up; for shapes a set-up of an instancing shader, one per
		/// shader, effective type and shader component content.
		const Shader::Setup *shaderSetup( const Shader *shader, State *state ) const override;
		void render( const State *currentState, Vorcel::TypeId style ) const override;
		/// Draws all points as GL points that many times.
		void renderInstances( size_t numInstances = 1 ) const override;

		/// The built-in vertex stage of instanced shapes. It includes "VorcelGL/PointsPrimitive.h",
		/// so drawing it needs the library's GLSL files on the shader include path.
		static const std::string &instancingVertexSource();

		/// UseGLPoints and GLPointWidth, with their pointer types.
		VORCELGL_TYPEDSTATECOMPONENT_MEMBERS( VORCELGL_POINTSPRIMITIVE_STATECOMPONENTS, PointsPrimitive )

		struct MemberData;

	private :

		boost::intrusive_ptr<MemberData> m_memberData;

};

VORCEL_DECLAREPTR( PointsPrimitive )

VORCELGL_DECLARE_CLASS_TYPEDSTATECOMPONENTS( VORCELGL_POINTSPRIMITIVE_STATECOMPONENTS, PointsPrimitive )

} // namespace VorcelGL

#endif // VORCELGL_POINTSPRIMITIVE_H
