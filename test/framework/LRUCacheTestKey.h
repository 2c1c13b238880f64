#ifndef VORCELGL_TEST_FRAMEWORK_LRUCACHETESTKEY_H
#define VORCELGL_TEST_FRAMEWORK_LRUCACHETESTKEY_H

#include <cstddef>
#include <cstdint>

namespace VorcelGLTest
{

/// A 128-bit key of two words, like the content hashes the library caches by. The cache's tests
/// and its benchmark share it.
struct TestKey
{
	uint64_t h1;
	uint64_t h2;

	bool operator==( const TestKey &other ) const
	{
		return h1 == other.h1 && h2 == other.h2;
	}
};

struct TestKeyHash
{
	size_t operator()( const TestKey &key ) const
	{
		return key.h1 ^ key.h2;
	}
};

/// Both words vary, so keys spread over bins and buckets; the index is recoverable from h2.
inline TestKey testKey( uint64_t index )
{
	return TestKey{ ( index + 1 ) * 0x9e3779b97f4a7c15ull, index };
}

} // namespace VorcelGLTest

#endif // VORCELGL_TEST_FRAMEWORK_LRUCACHETESTKEY_H
