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
	/// cubic curve as lines through their control points, off the curve. In that mode the curves
	/// that the built-in stages would draw take a set-up without them, and cubic lines are drawn
	/// as GL lines evaluated along the curve on the CPU. Shown by
	/// CurvesAndTextPickingTest.CurvesArePickedAlongTheCurveInEveryModeAsLinesAndAsRibbons.
	SelectionIgnoresGeometryStages,

	/// The same fault for ribbons, which the stages make from the curve and its width: GL selection
	/// would hit the adjacency primitives' lines and nothing of the width. In that mode ribbons,
	/// linear and cubic, are made on the CPU as triangles with the frames of the built-in ribbon
	/// stages and drawn in camera space from client memory. Shown by
	/// CurvesAndTextPickingTest.RibbonsArePickedAcrossTheirWholeWidthInEveryMode,
	/// CurvesAndTextPickingTest.RibbonsPickedInGLSelectionLeaveTheTransformsAndTheHostsStateAsTheyWere
	/// and CurvesPickingFallbackTest.RibbonsArePickedAcrossTheirWholeWidthInEveryMode.
	SelectionRibbonsMadeOnTheCPU,

	/// Mesa (22.3) crashes drawing in GL_SELECT mode from an enabled attribute array whose buffer has
	/// no storage, as a zero-length array gives. Set-ups refuse a vertex value of no values, with a
	/// warning, so the attribute takes its current value instead. Shown by
	/// ShaderSetupTest.AnArrayOfNoValuesIsNeverBoundSoGLSelectionDrawsPastIt,
	/// CurvesAndTextPickingTest.VariablesOfNoValuesArePickedPastInGLSelection and
	/// PointsPrimitiveTest.VariablesOfNoValuesArePickedPastInGLSelection.
	SelectionCrashesOnArraysWithoutStorage,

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
