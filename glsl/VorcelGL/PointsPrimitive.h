#ifndef VORCELGL_POINTSPRIMITIVE_H
#define VORCELGL_POINTSPRIMITIVE_H

#include "VorcelGL/VertexShader.h"

// The per-point inputs (one value per instance) and the uniforms that say which of them were
// given. A variable given one value per point arrives as the attribute "vertex" + name with its
// "Active" flag set; a Constant one arrives as the uniform of its bare name and leaves the
// attribute unbound, so the flag decides which of the two is read. Without a "width" variable
// "constantwidth" alone sizes the instances, and without an aspect ratio or rotation the instances
// are round and unrotated.
#define VORCELGL_POINTSPRIMITIVE_DECLAREVERTEXPARAMETERS \
	VORCELGL_VERTEXSHADER_IN vec3 vertexP; \
	VORCELGL_VERTEXSHADER_IN float vertexconstantwidth; \
	VORCELGL_VERTEXSHADER_IN float vertexwidth; \
	VORCELGL_VERTEXSHADER_IN float vertexpatchaspectratio; \
	VORCELGL_VERTEXSHADER_IN float vertexpatchrotation; \
	uniform bool vertexconstantwidthActive = false; \
	uniform bool vertexwidthActive = false; \
	uniform bool vertexpatchaspectratioActive = false; \
	uniform bool vertexpatchrotationActive = false; \
	uniform float constantwidth = 1.0; \
	uniform float width = 1.0; \
	uniform float patchaspectratio = 1.0; \
	uniform float patchrotation = 0.0; \
	uniform bool useWidth = false; \
	uniform bool useAspectRatio = false; \
	uniform bool useRotation = false;

// Takes the instance shape, made at unit size around the origin, to camera space at the point.
#define VORCELGL_POINTSPRIMITIVE_INSTANCEMATRIX \
	vlPointsPrimitiveInstanceMatrix( \
		vertexP, \
		( vertexconstantwidthActive ? vertexconstantwidth : constantwidth ) * \
			( useWidth ? ( vertexwidthActive ? vertexwidth : width ) : 1.0 ), \
		useAspectRatio ? ( vertexpatchaspectratioActive ? vertexpatchaspectratio : patchaspectratio ) : 1.0, \
		useRotation ? ( vertexpatchrotationActive ? vertexpatchrotation : patchrotation ) : 0.0 \
	)

// Instances face the camera: only the point goes through the model-view transform, whose scale
// (the length of its x axis) scales the instance with the rest of the object. The instance is
// width wide and, for an aspect ratio between 0 and 1, width / aspectRatio high; a larger ratio
// makes it flatter, and one that is not positive counts as 1. It is as deep as it is wide and
// turned by rotation degrees about the view axis. So an instance stays within half its largest
// extent of the point, a turned quad within half its diagonal, which is what the primitive's bound
// allows for.
mat4 vlPointsPrimitiveInstanceMatrix( vec3 P, float width, float aspectRatio, float rotation )
{
	vec4 centre = gl_ModelViewMatrix * vec4( P, 1.0 );
	float scale = width * length( gl_ModelViewMatrix[0].xyz );
	float height = aspectRatio > 0.0 ? scale / aspectRatio : scale;
	float angle = radians( rotation );
	float c = cos( angle );
	float s = sin( angle );
	return mat4(
		vec4( c * scale, s * scale, 0.0, 0.0 ),
		vec4( -s * height, c * height, 0.0, 0.0 ),
		vec4( 0.0, 0.0, scale, 0.0 ),
		vec4( centre.xyz / centre.w, 1.0 )
	);
}

#endif // VORCELGL_POINTSPRIMITIVE_H
