// Reports ThreadSanitizer cannot judge, because the code involved lives in the uninstrumented
// libstdc++. Compiled only into ThreadSanitizer builds.

#if defined( __SANITIZE_THREAD__ )

extern "C" const char *__tsan_default_suppressions()
{
	// The facet's narrowing cache, filled lazily by whichever thread formats a message first
	// (boost::format does, in converters and in the cache's own failure): every writer stores the
	// same byte.
	return "race:std::ctype<char>::narrow\n";
}

#endif
