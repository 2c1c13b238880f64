// Reports ThreadSanitizer cannot judge, because the code involved lives in uninstrumented
// libraries. Compiled only into ThreadSanitizer builds.

#if defined( __SANITIZE_THREAD__ )

// Visible, or the sanitizer runtime does not find it in a build with hidden visibility.
extern "C" __attribute__( ( visibility( "default" ) ) ) const char *__tsan_default_suppressions()
{
	return
		// The facet's narrowing cache, filled lazily by whichever thread formats a message first
		// (boost::format does): every writer stores the same byte.
		"race:std::ctype<char>::narrow\n"
		// The task scheduler hands its tasks, and the memory they live in, between threads inside
		// libtbb, which is not instrumented: accesses made by its own header code at either end
		// look unordered. Only races whose racing access is the scheduler's own are left out; the
		// renderer orders what it hands to its tasks itself, so races in its code still show.
		"race_top:tbb::detail::\n"
		// A frame of the scheduler's header code inlined into ours carries its bare name
		// ("finalize"), which the rule above misses: the same rule by the scheduler's headers.
		"race_top:/oneapi/tbb/\n"
		// A task group's wait counter, counted by the scheduler's header code on every thread and
		// waited on inside libtbb: a group on memory an earlier group used looks raced. Our code
		// never runs below the counter's functions.
		"race:tbb::detail::d1::wait_context\n"
		// The atomic through which a scene's release hands its groups to a task lives in the
		// task's memory, which the scheduler recycles between threads inside libtbb: its first
		// access by the thread that runs the task looks unordered with that memory's last use.
		// Only accesses to that atomic itself are left out; what the groups hold still shows.
		"race_top:std::__atomic_base<std::vector<boost::intrusive_ptr<VorcelGL::Group>\n"
		// The image writers' own worker threads, inside OpenImageIO.
		"race:libOpenImageIO_Util.so\n"
		// Mesa's rasteriser threads, inside the driver.
		"race:swrast_dri.so\n";
}

#endif
