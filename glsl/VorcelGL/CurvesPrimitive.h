#ifndef VORCELGL_CURVESPRIMITIVE_H
#define VORCELGL_CURVESPRIMITIVE_H

// Geometry stages that turn one four-vertex adjacency primitive into a piece of curve. Vertices
// 0 to 3 are a cubic segment's control points, or, for a linear segment, the point before, its
// two end points and the point after. The vertex stage is expected to write gl_Position through
// gl_ProjectionMatrix and the default vertex stage's outputs geometryI, geometryP, geometryN,
// geometryuv and geometryCs; each declaration macro declares these inputs, every fragment-stage
// output (fragmentI, fragmentP, fragmentN, fragmentuv, fragmentCs), the uniforms "basis" (the
// cubic basis matrix, coefficients = basis * ( t^3, t^2, t, 1 )) and "width" (the ribbon width
// in camera space), and the primitive layouts.

#define VORCELGL_CURVESPRIMITIVE_DECLARE_PASS_THROUGH \
	in vec3 geometryI[]; \
	in vec3 geometryP[]; \
	in vec3 geometryN[]; \
	in vec2 geometryuv[]; \
	in vec3 geometryCs[]; \
	out vec3 fragmentI; \
	out vec3 fragmentP; \
	out vec3 fragmentN; \
	out vec2 fragmentuv; \
	out vec3 fragmentCs; \
	uniform mat4 basis; \
	uniform float width;

// Ten points on the cubic, as one line strip.
#define VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_LINES_PARAMETERS \
	layout( lines_adjacency ) in; \
	layout( line_strip, max_vertices = 10 ) out; \
	VORCELGL_CURVESPRIMITIVE_DECLARE_PASS_THROUGH

// Ten pairs of points across the cubic, as one triangle strip.
#define VORCELGL_CURVESPRIMITIVE_DECLARE_CUBIC_RIBBONS_PARAMETERS \
	layout( lines_adjacency ) in; \
	layout( triangle_strip, max_vertices = 20 ) out; \
	VORCELGL_CURVESPRIMITIVE_DECLARE_PASS_THROUGH

// Two pairs of points across the segment, as one triangle strip.
#define VORCELGL_CURVESPRIMITIVE_DECLARE_LINEAR_RIBBONS_PARAMETERS \
	layout( lines_adjacency ) in; \
	layout( triangle_strip, max_vertices = 4 ) out; \
	VORCELGL_CURVESPRIMITIVE_DECLARE_PASS_THROUGH

// The weights of the four control points at t, and of their derivative.
#define VORCELGL_CURVESPRIMITIVE_COEFFICIENTS( t ) \
	( basis * vec4( ( t ) * ( t ) * ( t ), ( t ) * ( t ), ( t ), 1.0 ) )
#define VORCELGL_CURVESPRIMITIVE_DERIVATIVE_COEFFICIENTS( t ) \
	( basis * vec4( 3.0 * ( t ) * ( t ), 2.0 * ( t ), 1.0, 0.0 ) )

// The four values of an input array weighted by coefficients.
#define VORCELGL_CURVESPRIMITIVE_WEIGHTED( values, coefficients ) \
	( ( coefficients )[0] * values[0] + ( coefficients )[1] * values[1] + \
	  ( coefficients )[2] * values[2] + ( coefficients )[3] * values[3] )

// The clip-space position of the point the coefficients give (or its derivative, given the
// derivative coefficients).
#define VORCELGL_CURVESPRIMITIVE_POSITION( coefficients ) \
	( ( coefficients )[0] * gl_in[0].gl_Position + ( coefficients )[1] * gl_in[1].gl_Position + \
	  ( coefficients )[2] * gl_in[2].gl_Position + ( coefficients )[3] * gl_in[3].gl_Position )

// Sets the vec4s p (clip-space position), n (camera-space ribbon normal, facing the eye),
// uTangent (clip-space half-width offset across the ribbon for a width of 1) and vTangent
// (clip-space unit tangent along the curve) at the point the coefficients give.
#define VORCELGL_CURVESPRIMITIVE_CUBICFRAME( coefficients, derivativeCoefficients, p, n, uTangent, vTangent ) \
	vlCurvesPrimitiveFrame( \
		VORCELGL_CURVESPRIMITIVE_POSITION( coefficients ), \
		VORCELGL_CURVESPRIMITIVE_POSITION( derivativeCoefficients ), \
		p, n, uTangent, vTangent \
	)

// The same at end point i (0 or 1) of a linear segment, where it joins its neighbour: the two
// segments that meet there share the joint's offsets, mitred so that each keeps its full width.
#define VORCELGL_CURVESPRIMITIVE_LINEARFRAME( i, p, n, uTangent, vTangent ) \
	vlCurvesPrimitiveJointFrame( \
		gl_in[( i )].gl_Position, gl_in[1 + ( i )].gl_Position, gl_in[2 + ( i )].gl_Position, \
		p, n, uTangent, vTangent \
	)

// Hand the vertex stage's outputs on to the fragment stage: weighted by the cubic coefficients,
// or those of end point i of a linear segment.
#define VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_CUBIC( coefficients ) \
	fragmentI = VORCELGL_CURVESPRIMITIVE_WEIGHTED( geometryI, coefficients ); \
	fragmentP = VORCELGL_CURVESPRIMITIVE_WEIGHTED( geometryP, coefficients ); \
	fragmentN = VORCELGL_CURVESPRIMITIVE_WEIGHTED( geometryN, coefficients ); \
	fragmentuv = VORCELGL_CURVESPRIMITIVE_WEIGHTED( geometryuv, coefficients ); \
	fragmentCs = VORCELGL_CURVESPRIMITIVE_WEIGHTED( geometryCs, coefficients );

#define VORCELGL_ASSIGN_VERTEX_PASS_THROUGH_LINEAR( i ) \
	fragmentI = geometryI[1 + ( i )]; \
	fragmentP = geometryP[1 + ( i )]; \
	fragmentN = geometryN[1 + ( i )]; \
	fragmentuv = geometryuv[1 + ( i )]; \
	fragmentCs = geometryCs[1 + ( i )];

// The library draws ribbons for GL selection on the CPU, from the same frames: what changes here
// must change in src/renderables/CurvesRibbons.h too, or the selector's modes stop agreeing.

// Past this many half widths the mitre of a sharp corner is cut short, so that the joint stays
// near its point (a mitre grows without end as the corner closes).
const float vlCurvesPrimitiveMitreLimit = 4.0;

vec3 vlCurvesPrimitiveNormalize( vec3 v, vec3 fallback )
{
	float l = length( v );
	return l > 1e-10 ? v / l : fallback;
}

vec3 vlCurvesPrimitiveCameraPoint( vec4 position )
{
	vec4 c = gl_ProjectionMatrixInverse * position;
	return c.xyz / c.w;
}

// Under a perspective projection the eye is at the origin, under an orthographic one it looks down -z.
vec3 vlCurvesPrimitiveToEye( vec3 P )
{
	return gl_ProjectionMatrix[2][3] != 0.0 ? vlCurvesPrimitiveNormalize( -P, vec3( 0.0, 0.0, 1.0 ) ) : vec3( 0.0, 0.0, 1.0 );
}

// The ribbon turns about the curve to face the eye: across it runs the direction perpendicular
// to both the unit tangent v and the view direction.
vec3 vlCurvesPrimitiveAcross( vec3 v, vec3 toEye )
{
	return vlCurvesPrimitiveNormalize( cross( v, toEye ), vlCurvesPrimitiveNormalize( cross( v, vec3( 1.0, 0.0, 0.0 ) ), vec3( 0.0, 1.0, 0.0 ) ) );
}

void vlCurvesPrimitiveFrame( vec4 position, vec4 derivative, out vec4 p, out vec4 n, out vec4 uTangent, out vec4 vTangent )
{
	vec3 P = vlCurvesPrimitiveCameraPoint( position );
	vec3 v = vlCurvesPrimitiveNormalize( ( gl_ProjectionMatrixInverse * derivative ).xyz, vec3( 0.0, 1.0, 0.0 ) );
	vec3 u = vlCurvesPrimitiveAcross( v, vlCurvesPrimitiveToEye( P ) );

	p = position;
	n = vec4( normalize( cross( u, v ) ), 0.0 );
	uTangent = gl_ProjectionMatrix * vec4( 0.5 * u, 0.0 );
	vTangent = gl_ProjectionMatrix * vec4( v, 0.0 );
}

// At the joint of the segment from `before` to `position` and the one from `position` to `after`
// (an open curve's end repeats its end point, which leaves one segment). The offset runs along the
// bisector of the two segments' own, lengthened so that each segment keeps its full width.
void vlCurvesPrimitiveJointFrame( vec4 before, vec4 position, vec4 after, out vec4 p, out vec4 n, out vec4 uTangent, out vec4 vTangent )
{
	vec3 A = vlCurvesPrimitiveCameraPoint( before );
	vec3 P = vlCurvesPrimitiveCameraPoint( position );
	vec3 B = vlCurvesPrimitiveCameraPoint( after );
	vec3 toEye = vlCurvesPrimitiveToEye( P );

	vec3 vIn = vlCurvesPrimitiveNormalize( P - A, vlCurvesPrimitiveNormalize( B - P, vec3( 0.0, 1.0, 0.0 ) ) );
	vec3 vOut = vlCurvesPrimitiveNormalize( B - P, vIn );
	vec3 uIn = vlCurvesPrimitiveAcross( vIn, toEye );
	vec3 uOut = vlCurvesPrimitiveAcross( vOut, toEye );
	// A segment that turns right back has no bisector: the incoming one's offset serves.
	vec3 u = vlCurvesPrimitiveNormalize( uIn + uOut, uIn );
	float mitre = 1.0 / max( dot( u, uIn ), 1.0 / vlCurvesPrimitiveMitreLimit );
	vec3 v = vlCurvesPrimitiveNormalize( vIn + vOut, vIn );

	p = position;
	n = vec4( vlCurvesPrimitiveNormalize( cross( u, v ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 );
	uTangent = gl_ProjectionMatrix * vec4( 0.5 * mitre * u, 0.0 );
	vTangent = gl_ProjectionMatrix * vec4( v, 0.0 );
}

#endif // VORCELGL_CURVESPRIMITIVE_H
