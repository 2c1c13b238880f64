#ifndef VORCELGL_VERTEXSHADER_H
#define VORCELGL_VERTEXSHADER_H

// The qualifiers of vertex-stage inputs and outputs, in the words of the GLSL version. The
// preprocessor that resolves our includes knows no __VERSION__ (it reads as 0), so preprocessed
// sources get the GLSL 1.20 words, which compatibility profiles still accept.
#if __VERSION__ <= 120
#define VORCELGL_VERTEXSHADER_IN attribute
#define VORCELGL_VERTEXSHADER_OUT varying
#else
#define VORCELGL_VERTEXSHADER_IN in
#define VORCELGL_VERTEXSHADER_OUT out
#endif

#endif // VORCELGL_VERTEXSHADER_H
