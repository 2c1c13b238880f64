#ifndef VORCELGL_LIGHTS_H
#define VORCELGL_LIGHTS_H

// The fixed-function lights as seen from the camera-space point P: for each of the first nLights
// lights, Cl[i] is the diffuse colour that reaches P (distance attenuation and spot cone applied)
// and L[i] the unit direction from P towards the light. GLSL cannot tell whether a light is
// enabled, so every light contributes what its state holds: GL's defaults make light 0 white and
// the others black.
//
// No parameter is qualified "in", and the arrays are "inout" rather than "out": the sources that
// include this file may have defined in and out as the GLSL 1.20 words.
void lights( vec3 P, inout vec3 Cl[gl_MaxLights], inout vec3 L[gl_MaxLights], int nLights )
{
	for( int i = 0; i < gl_MaxLights; i++ )
	{
		if( i >= nLights )
		{
			break;
		}

		vec4 position = gl_LightSource[i].position;
		float attenuation = 1.0;
		if( position.w == 0.0 )
		{
			L[i] = normalize( position.xyz );
		}
		else
		{
			vec3 toLight = position.xyz / position.w - P;
			float distance = length( toLight );
			L[i] = distance > 0.0 ? toLight / distance : vec3( 0.0, 0.0, 1.0 );

			float falloff =
				gl_LightSource[i].constantAttenuation +
				gl_LightSource[i].linearAttenuation * distance +
				gl_LightSource[i].quadraticAttenuation * distance * distance;
			attenuation = falloff > 0.0 ? 1.0 / falloff : 1.0;

			// A cutoff of 180 degrees is GL's "not a spot light".
			if( gl_LightSource[i].spotCutoff != 180.0 )
			{
				float spotCosine = dot( -L[i], normalize( gl_LightSource[i].spotDirection ) );
				attenuation *= spotCosine < gl_LightSource[i].spotCosCutoff ?
					0.0 : pow( max( spotCosine, 0.0 ), gl_LightSource[i].spotExponent );
			}
		}

		Cl[i] = gl_LightSource[i].diffuse.rgb * attenuation;
	}
}

#endif // VORCELGL_LIGHTS_H
