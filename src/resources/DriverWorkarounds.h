#ifndef VORCELGL_DRIVERWORKAROUNDS_H
#define VORCELGL_DRIVERWORKAROUNDS_H

namespace VorcelGL
{

namespace Detail
{

/// The driver faults that the library works around, with the test that shows each. Every place
/// that works around one names its entry through `workaround`, so that the places can be found
/// from here, and taking an entry away breaks the build wherever it is still worked around.
enum class Workaround
{
	/// Mesa 22.3 keeps a change of a current-vertex value (glColor, glTexCoord) pending until the
	/// next query or draw, and credits it to the attribute level open then, not to the level open
	/// when it was made; a pop made while a GLSL program is current leaves it pending, to land over
	/// the value the pop restored. The library applies pending values before each attribute push
	/// of its own and after each current value it sets. Shown by
	/// PrimitiveTest.AHostsAttributePopStillRestoresTheColourItSetBeforeADraw and
	/// GroupTest.AHostsPopRestoresTheColourAGroupLeftWhileAProgramIsCurrent.
	PendingCurrentValuesLandInTheOpenLevel,

	/// Mesa 22.3's glPopAttrib of an outer level does not give back the active texture unit or the
	/// current vertex values when they changed inside an inner level that pushed other groups (as
	/// shader set-ups, primitives and procedurals do). Scenes and immediate worlds keep both in
	/// scopes of their own around their attribute push. Shown by
	/// RendererPrimitiveSceneTest.ATexturedDrawGivesTheHostItsActiveTextureUnitBack and
	/// RendererPrimitiveSceneTest.AWorldAndItsSceneGiveTheHostItsCurrentColourBack.
	OuterPopMissesInnerLevelChanges,

	/// Mesa's GL selection takes no notice of geometry stages: it hits the adjacency primitives of a
	/// cubic curve as lines through their control points, off the curve. Cubic curves, as lines and
	/// as ribbons, are picked in that mode as GL lines evaluated along the curve. Shown by
	/// CurvesAndTextPickingTest.CurvesArePickedAlongTheCurveInEveryModeAsLinesAndAsRibbons.
	SelectionIgnoresGeometryStages,

	/// Mesa's llvmpipe (22.3) crashes compiling smooth lines for an integer colour target: ID passes
	/// draw without smoothing. Shown by RendererPrimitiveSceneTest.PickingFindsSmoothedGeometry.
	SmoothLinesCrashOnIntegerTargets,
};

/// Names the entry that the code where it stands works around; does nothing.
constexpr void workaround( Workaround )
{
}

} // namespace Detail

} // namespace VorcelGL

#endif // VORCELGL_DRIVERWORKAROUNDS_H
