// Leaks LeakSanitizer must not count against the programs that pick in GL selection mode on
// purpose, because the driver makes them. Compiled into every GL test program and into the
// renderer's fuzz target, and only into AddressSanitizer builds.

#include "AddressSanitizerBuild.h"

#if defined( VORCELGL_TEST_ADDRESS_SANITIZER )

// Visible, or the sanitizer runtime does not find it in a build with hidden visibility.
extern "C" __attribute__( ( visibility( "default" ) ) ) const char *__lsan_default_suppressions()
{
	// Mesa (llvmpipe, 22.3) never frees a vertex buffer that was drawn from in GL selection mode:
	// the buffer's resource (496 bytes) and its storage stay after the library deletes the buffer.
	// These programs pick in that mode on purpose. It is the only leak the driver shows in them,
	// but the driver has no symbols and no frame pointers, so its stacks end one frame inside it
	// and only the module can be named. bench/SelectorSoakBenchmark measures the growth.
	return "leak:swrast_dri.so\n";
}

#endif
