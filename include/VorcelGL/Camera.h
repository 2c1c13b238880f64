#ifndef VORCELGL_CAMERA_H
#define VORCELGL_CAMERA_H

#include "VorcelGL/Export.h"
#include "VorcelGL/Renderable.h"
#include "VorcelGL/TypeIds.h"

#include "Imath/ImathBox.h"
#include "Imath/ImathMatrix.h"
#include "Imath/ImathVec.h"

#include <memory>

namespace VorcelGL
{

/// The drawable camera: rendering it loads the GL projection and model-view matrices, which is
/// its whole purpose, so unlike every other renderable it leaves them changed (and the matrix
/// mode at GL_MODELVIEW). Drawing nothing, it never widens a bound.
class VORCELGL_API Camera : public Renderable
{

	public :

		VORCEL_DECLARE_RUNTIMETYPED( Camera, CameraTypeId, "VorcelGL::Camera", Renderable )

		/// `transform` is camera to world; the screen window is min x, min y, max x, max y; the
		/// clipping planes are the near (x) and far (y) distances.
		Camera( const Imath::M44f &transform, bool orthographic, const Imath::V2i &resolution,
			const Imath::Box2f &normalizedScreenWindow, const Imath::V2f &clippingPlanes );
		~Camera() override;

		void setTransform( const Imath::M44f &transform );
		const Imath::M44f &getTransform() const;

		void setResolution( const Imath::V2i &resolution );
		const Imath::V2i &getResolution() const;

		void setNormalizedScreenWindow( const Imath::Box2f &normalizedScreenWindow );
		const Imath::Box2f &getNormalizedScreenWindow() const;

		void setClippingPlanes( const Imath::V2f &clippingPlanes );
		const Imath::V2f &getClippingPlanes() const;

		/// Loads the projection (glOrtho of the screen window, or glFrustum of the screen window
		/// scaled by the near distance) and then the model-view. The state is not used. Throws
		/// Vorcel::Exception, before touching GL, for a volume GL would refuse (no width, height or
		/// depth, or a perspective one not in front of the eye).
		void render( State *currentState ) const override;
		/// Loads the inverse of the transform (identity for a singular one) as the model-view.
		void setModelViewMatrix() const;
		/// Always the empty box.
		Imath::Box3f bound() const override;

		/// The current GL model-view and projection matrices.
		static Imath::M44f matrix();
		static Imath::M44f projectionMatrix();
		/// True when the current projection is a perspective one.
		static bool perspectiveProjection();
		/// Through the inverse of the current model-view: the view direction and the up direction
		/// (neither normalised) and the eye position.
		static Imath::V3f viewDirectionInObjectSpace();
		static Imath::V3f upInObjectSpace();
		static Imath::V3f positionInObjectSpace();

	private :

		struct MemberData;
		std::unique_ptr<MemberData> m_data;

};

VORCEL_DECLAREPTR( Camera )

} // namespace VorcelGL

#endif // VORCELGL_CAMERA_H
