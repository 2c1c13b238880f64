#ifndef VORCELGL_SCENE_H
#define VORCELGL_SCENE_H

#include "VorcelGL/Camera.h"
#include "VorcelGL/Group.h"
#include "VorcelGL/HitRecord.h"
#include "VorcelGL/Export.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/Selector.h"
#include "VorcelGL/TypeIds.h"

#include <memory>
#include <vector>

namespace VorcelGL
{

/// A root group and an optional camera, drawn and picked as a whole on the GL thread. A camera
/// leaves its matrices loaded; everything else that drawing and picking change is put back, also
/// when something drawn throws.
class VORCELGL_API Scene : public Renderable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Scene, SceneTypeId, "VorcelGL::Scene", Renderable )

		/// A new empty root group and no camera.
		Scene();
		~Scene() override;

		/// Made by the constructor and never replaced.
		GroupPtr root();
		ConstGroupPtr root() const;

		/// Null means no camera: the scene then draws and picks with the matrices the caller set.
		void setCamera( CameraPtr camera );
		CameraPtr getCamera();
		ConstCameraPtr getCamera() const;

		/// Loads the camera, then draws the root group under the base state and the current state.
		void render( State *currentState ) const override;
		/// Draws under the shared default state.
		void render() const;

		/// The root group's bound; the camera adds nothing.
		Imath::Box3f bound() const override;

		/// Picks in `region` (0 to 1 across the viewport, y down) and returns the number of records
		/// in `hits` once the pass has ended: IDRender replaces what the vector held, the other
		/// modes append to it.
		size_t select( Selector::Mode mode, const Imath::Box2f &region, std::vector<HitRecord> &hits ) const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Scene )

} // namespace VorcelGL

#endif // VORCELGL_SCENE_H
