#ifndef VORCELGL_TESTSEAM_H
#define VORCELGL_TESTSEAM_H

// Marks a function of VorcelGL::Detail that the tests call. It is visible in the library's objects,
// so the tests' library built from them exports it; the installed library keeps every name of
// VorcelGL::Detail local (its version script), so no host can come to rely on one.
#define VORCELGL_TEST_SEAM __attribute__( ( visibility( "default" ) ) )

#endif // VORCELGL_TESTSEAM_H
