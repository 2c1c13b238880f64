# Every fuzz target is a ctest test of the fuzz tree, labelled "fuzz": it replays the inputs kept in
# fuzz/regressions/<target>/ first, then fuzzes from its seeds (scripts/fuzz-target.sh). The
# `fuzz` test preset gives them the sanitizers' options, so `ctest --preset fuzz` is CI's run.
# Every target has its seed corpus in fuzz/corpus/<target>/, so the folders name the targets.
file( GLOB fuzzCorpora LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/fuzz/corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/* )
set( fuzzWork ${PROJECT_BINARY_DIR}/fuzz-work )
foreach( target IN LISTS fuzzCorpora )
	if( NOT TARGET ${target} )
		message( FATAL_ERROR "fuzz/corpus/${target} names no fuzz target" )
	endif()
	set( rssLimitMB 2560 )
	if( target STREQUAL "TextureFileFuzzer" )
		# OpenEXR fills a string attribute of the size its header claims, up to 2 GB, before
		# anything of ours sees the file; the harness keeps the loader and the reader to 128 MB.
		set( rssLimitMB 4096 )
	endif()
	add_test( NAME ${target}
		COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-target.sh run $<TARGET_FILE:${target}>
			${PROJECT_SOURCE_DIR}/fuzz/corpus/${target} ${PROJECT_SOURCE_DIR}/fuzz/regressions/${target}
			${fuzzWork}/${target} ${rssLimitMB} )
	set_tests_properties( ${target} PROPERTIES LABELS fuzz )
endforeach()

# OpenImageIO's PNG reader leaks the texts of the libpng errors it jumps past (a fault of
# OpenImageIO 2.4, noted with its input), and its stack ends in the C++ library, where no
# suppression can tell it from a leak of ours. The test suites still check the loader.
set_tests_properties( TextureFileFuzzer PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::detect_leaks=0" )

# What a fuzz target keeps in the temporary directory goes with its process on every path.
add_test( NAME FuzzScratchRemoval
	COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-target.sh scratch $<TARGET_FILE:GLSLPreprocessingFuzzer> ${fuzzWork}/scratch-removal )
set_tests_properties( FuzzScratchRemoval PROPERTIES LABELS fuzz )
