# cmake -P script: install, configure the host against the installed package, build it, run it.

function( run )
	execute_process( COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output )
	if( NOT result EQUAL 0 )
		message( FATAL_ERROR "Command failed (${result}): ${ARGN}\n${output}" )
	endif()
	set( LAST_OUTPUT "${output}" PARENT_SCOPE )
endfunction()

file( REMOVE_RECURSE ${WORK_DIR} )
set( prefix ${WORK_DIR}/prefix )

run( ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} )
run( ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/build -G ${CMAKE_GENERATOR} -DCMAKE_PREFIX_PATH=${prefix} )
run( ${CMAKE_COMMAND} --build ${WORK_DIR}/build )
run( ${WORK_DIR}/build/packagehost )
message( "${LAST_OUTPUT}" )
if( NOT LAST_OUTPUT MATCHES "package host ok" )
	message( FATAL_ERROR "The host did not report success" )
endif()

# The pkg-config file must describe the same install.
find_program( PKG_CONFIG pkg-config )
if( PKG_CONFIG )
	set( ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig )
	run( ${PKG_CONFIG} --cflags --libs vorcelgl )
	if( NOT LAST_OUTPUT MATCHES "-lVorcelGL" )
		message( FATAL_ERROR "pkg-config does not name the library: ${LAST_OUTPUT}" )
	endif()
endif()
