#ifndef VORCELGL_POINTSPRIMITIVE_H
#define VORCELGL_POINTSPRIMITIVE_H

#include "VorcelGL/VertexShader.h"

// The per-point inputs (one value per instance) and the uniforms that say which of them were
// given. Without a "width" variable "constantwidth" alone sizes the instances, and without an
// aspect ratio or rotation the instances are round and unrotated.
#define VORCELGL_POINTSPRIMITIVE_DECLAREVERTEXPARAMETERS \
	VORCELGL_VERTEXSHADER_IN vec3 vertexP; \
	VORCELGL_VERTEXSHADER_IN float vertexwidth; \
	VORCELGL_VERTEXSHADER_IN float vertexpatchaspectratio; \
	VORCELGL_VERTEXSHADER_IN float vertexpatchrotation; \
	uniform bool useWidth; \
	uniform float constantwidth = 1.0; \
	uniform bool useAspectRatio; \
	uniform bool useRotation;

// Takes the instance shape, made at unit size around the origin, to camera space at the point.
#define VORCELGL_POINTSPRIMITIVE_INSTANCEMATRIX \
	vlPointsPrimitiveInstanceMatrix( \
		vertexP, \
		constantwidth * ( useWidth ? vertexwidth : 1.0 ), \
		useAspectRatio ? vertexpatchaspectratio : 1.0, \
		useRotation ? vertexpatchrotation : 0.0 \
	)

// Instances face the camera: only the point goes through the model-view transform, whose scale
// (the length of its x axis) scales the instance with the rest of the object. The instance is
// width wide and width / aspectRatio high (an aspect ratio that is not positive counts as 1),
// as deep as it is wide, and turned by rotation degrees about the view axis.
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
