#ifndef VORCELGL_COLORALGO_H
#define VORCELGL_COLORALGO_H

// Luminance of a linear Rec. 709 colour.
float vlLuminance( vec3 c )
{
	return dot( c, vec3( 0.2126, 0.7152, 0.0722 ) );
}

// Moves a colour away from (saturation above 1) or towards (below 1) the grey of its luminance.
vec3 vlAdjustSaturation( vec3 c, float saturation )
{
	return mix( vec3( vlLuminance( c ) ), c, saturation );
}

#endif // VORCELGL_COLORALGO_H
