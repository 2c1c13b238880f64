#ifndef VORCELGL_TEST_ADDRESSSANITIZERBUILD_H
#define VORCELGL_TEST_ADDRESSSANITIZERBUILD_H

// Defines VORCELGL_TEST_ADDRESS_SANITIZER in AddressSanitizer builds: gcc says so by a macro,
// clang by a feature test that gcc cannot parse.
#if defined( __SANITIZE_ADDRESS__ )
#define VORCELGL_TEST_ADDRESS_SANITIZER
#elif defined( __has_feature )
#if __has_feature( address_sanitizer )
#define VORCELGL_TEST_ADDRESS_SANITIZER
#endif
#endif

#endif // VORCELGL_TEST_ADDRESSSANITIZERBUILD_H
