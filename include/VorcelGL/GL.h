#ifndef VORCELGL_GL_H
#define VORCELGL_GL_H

// GLEW must come before any other GL header: it declares every entry point past OpenGL 1.1.
#include <GL/glew.h>
#include <GL/glu.h>

#endif // VORCELGL_GL_H
