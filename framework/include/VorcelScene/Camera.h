#ifndef VORCELSCENE_CAMERA_H
#define VORCELSCENE_CAMERA_H

#include "VorcelScene/Export.h"

#include "Vorcel/CompoundData.h"
#include "Vorcel/Object.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathVec.h"

#include <memory>
#include <string>

namespace VorcelScene
{

/// A camera described by parameters, every one optional:
///
/// - "projection" (StringData): "perspective" (the default) or "orthographic"; any
///   other name is kept and read as perspective.
/// - "projection:fov" (FloatData): the perspective field of view in degrees, 90 by
///   default, spanning the screen window's shorter side.
/// - "resolution" (V2iData): the image size in pixels, 640 by 480 by default.
/// - "screenWindow" (Box2fData): the image's extent on the image plane; by default
///   -1 to 1 on the shorter axis and as wide on the other as the resolution's
///   aspect ratio asks.
/// - "clippingPlanes" (V2fData): near and far distance, 0.01 and 100000 by default.
///
/// Other parameters are kept but not read. The parameters are copied at
/// construction and checked once, so a camera never changes afterwards.
class VORCELSCENE_API Camera : public Vorcel::Object
{

	public :

		VORCEL_DECLARE_OBJECT( Camera, Vorcel::CameraTypeId, "Camera", Vorcel::Object )

		/// Null or empty parameters give the default camera. Throws Vorcel::Exception
		/// for a known parameter of another data type, a non-positive resolution, a
		/// field of view outside (0, 180), a screen window without area, and clipping
		/// planes whose near distance is not positive or whose far distance is not
		/// beyond it.
		explicit Camera( Vorcel::ConstCompoundDataPtr parameters = nullptr );
		~Camera() override;

		/// "perspective", "orthographic" or whatever other name was given.
		const std::string &getProjection() const;
		const Imath::V2i &getResolution() const;
		/// The screen window at unit distance from the camera: the screen window itself
		/// for an orthographic camera, scaled by tan( fov / 2 ) for any other.
		Imath::Box2f frustum() const;
		/// Near (x) and far (y).
		const Imath::V2f &getClippingPlanes() const;

		/// The parameters as given, defaults not filled in.
		const Vorcel::CompoundData *parameters() const;

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Camera )

} // namespace VorcelScene

#endif // VORCELSCENE_CAMERA_H
