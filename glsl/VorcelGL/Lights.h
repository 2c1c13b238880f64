#ifndef VORCELGL_LIGHTS_H
#define VORCELGL_LIGHTS_H

// The fixed-function lights as seen from the camera-space point P: for each of the first nLights
// lights, Cl[i] is the diffuse colour that reaches P (distance attenuation and spot cone applied)
// and L[i] the unit direction from P towards the light; the remaining entries up to gl_MaxLights
// are black. GLSL cannot tell whether a light is enabled, so every light contributes what its
// state holds: GL's defaults make light 0 white and the others black.
//
// A macro, not a function: sources without a version line are GLSL 1.10, where an array cannot
// be an out parameter. Cl and L are arrays of gl_MaxLights vec3. The helpers below return their
// results rather than take out parameters, because the including source may have defined in and
// out as the GLSL 1.20 words.
#define lights( P, Cl, L, nLights ) \
	for( int vlLightIndex = 0; vlLightIndex < gl_MaxLights; vlLightIndex++ ) \
	{ \
		L[vlLightIndex] = vlLightDirection( P, vlLightIndex ); \
		Cl[vlLightIndex] = vlLightIndex < ( nLights ) ? vlLightColor( P, vlLightIndex, L[vlLightIndex] ) : vec3( 0.0 ); \
	}

// The unit direction from P towards light i.
vec3 vlLightDirection( vec3 P, int i )
{
	vec4 position = gl_LightSource[i].position;
	if( position.w == 0.0 )
	{
		return normalize( position.xyz );
	}
	vec3 toLight = position.xyz / position.w - P;
	float distance = length( toLight );
	return distance > 0.0 ? toLight / distance : vec3( 0.0, 0.0, 1.0 );
}

// The diffuse colour of light i that reaches P, L being the direction towards the light.
vec3 vlLightColor( vec3 P, int i, vec3 L )
{
	vec4 position = gl_LightSource[i].position;
	float attenuation = 1.0;
	if( position.w != 0.0 )
	{
		float distance = length( position.xyz / position.w - P );
		float falloff =
			gl_LightSource[i].constantAttenuation +
			gl_LightSource[i].linearAttenuation * distance +
			gl_LightSource[i].quadraticAttenuation * distance * distance;
		attenuation = falloff > 0.0 ? 1.0 / falloff : 1.0;

		// A cutoff of 180 degrees is GL's "not a spot light".
		if( gl_LightSource[i].spotCutoff != 180.0 )
		{
			float spotCosine = dot( -L, normalize( gl_LightSource[i].spotDirection ) );
			attenuation *= spotCosine < gl_LightSource[i].spotCosCutoff ?
				0.0 : pow( max( spotCosine, 0.0 ), gl_LightSource[i].spotExponent );
		}
	}
	return gl_LightSource[i].diffuse.rgb * attenuation;
}

#endif // VORCELGL_LIGHTS_H
