#ifndef VORCELGL_DIFFUSE_H
#define VORCELGL_DIFFUSE_H

// Lambertian diffuse reflection at P with the unit normal N, from the first nLights light colours
// Cl and unit directions towards the lights L, as lights() in "VorcelGL/Lights.h" fills them.
// Light from behind the surface contributes nothing.
vec3 vlDiffuse( vec3 P, vec3 N, vec3 Cl[gl_MaxLights], vec3 L[gl_MaxLights], int nLights )
{
	vec3 result = vec3( 0.0 );
	for( int i = 0; i < gl_MaxLights; i++ )
	{
		if( i >= nLights )
		{
			break;
		}
		result += Cl[i] * max( dot( N, L[i] ), 0.0 );
	}
	return result;
}

#endif // VORCELGL_DIFFUSE_H
