# cmake -P script: install into a scratch prefix and move it, then configure, build and run a host
# against the moved install, once through the CMake package and once through pkg-config. Nothing
# of the environment may help: the library must find its own GLSL files.

function( run )
	execute_process( COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output )
	if( NOT result EQUAL 0 )
		message( FATAL_ERROR "Command failed (${result}): ${ARGN}\n${output}" )
	endif()
	set( LAST_OUTPUT "${output}" PARENT_SCOPE )
endfunction()

function( expect_host_success )
	message( "${LAST_OUTPUT}" )
	if( NOT LAST_OUTPUT MATCHES "package host ok" )
		message( FATAL_ERROR "The host did not report success" )
	endif()
endfunction()

foreach( variable VORCELGL_SHADER_PATHS VORCELGL_SHADER_INCLUDE_PATHS VORCELGL_TEXTURE_PATHS VORCEL_FONT_PATHS PKG_CONFIG_PATH CMAKE_PREFIX_PATH )
	unset( ENV{${variable}} )
endforeach()

file( REMOVE_RECURSE ${WORK_DIR} )
set( installed ${WORK_DIR}/installed )
set( prefix ${WORK_DIR}/moved )

run( ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${installed} )
# Whatever the install recorded of its own location is wrong from here on.
file( RENAME ${installed} ${prefix} )

# The install holds the libraries, headers, GLSL files and package files, and no programs.
if( EXISTS ${prefix}/bin )
	message( FATAL_ERROR "The install holds programs: ${prefix}/bin" )
endif()
file( GLOB_RECURSE libraries ${prefix}/*.so )
list( LENGTH libraries numLibraries )
if( NOT numLibraries EQUAL 4 )
	message( FATAL_ERROR "Expected the four libraries, found: ${libraries}" )
endif()

# Libraries that sit together find one another beside themselves, whatever the directory's name.
if( READELF )
	foreach( library ${libraries} )
		run( ${READELF} -d ${library} )
		if( LAST_OUTPUT MATCHES "R(UN)?PATH\\)[^\n]*\\[([^]\n]*)\\]" AND NOT CMAKE_MATCH_2 STREQUAL "$ORIGIN" )
			message( FATAL_ERROR "${library} has the run path ${CMAKE_MATCH_2}; only $ORIGIN is sound" )
		endif()
	endforeach()
endif()

# Through the CMake package.
set( flags )
if( HOST_FLAGS )
	string( REPLACE ";" " " flagText "${HOST_FLAGS}" )
	set( flags "-DCMAKE_CXX_FLAGS=${flagText}" "-DCMAKE_EXE_LINKER_FLAGS=${flagText}" )
endif()
run( ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${WORK_DIR}/build -G ${CMAKE_GENERATOR}
	-DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_PREFIX_PATH=${prefix} ${flags}
)
run( ${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel 8 )
run( ${WORK_DIR}/build/packagehost )
expect_host_success()

# Through pkg-config: the file finds the moved prefix from where it lies.
find_program( PKG_CONFIG pkg-config REQUIRED )
file( GLOB_RECURSE pcFiles ${prefix}/*/vorcelgl.pc )
if( NOT pcFiles )
	message( FATAL_ERROR "No vorcelgl.pc under ${prefix}" )
endif()
get_filename_component( pcDirectory "${pcFiles}" DIRECTORY )
set( ENV{PKG_CONFIG_PATH} ${pcDirectory} )

run( ${PKG_CONFIG} --variable=glsldir vorcelgl )
string( STRIP "${LAST_OUTPUT}" glslDirectory )
if( NOT EXISTS "${glslDirectory}/VorcelGL/Lights.h" )
	message( FATAL_ERROR "pkg-config's glsldir is not the installed GLSL directory: ${glslDirectory}" )
endif()
run( ${PKG_CONFIG} --variable=libdir vorcelgl )
string( STRIP "${LAST_OUTPUT}" libDirectory )
file( REAL_PATH "${libDirectory}" libDirectory )
file( REAL_PATH "${prefix}" realPrefix )
if( NOT libDirectory MATCHES "^${realPrefix}/" )
	message( FATAL_ERROR "pkg-config's libdir is outside the moved prefix: ${libDirectory}" )
endif()

run( ${PKG_CONFIG} --cflags --libs vorcelgl )
string( STRIP "${LAST_OUTPUT}" pkgFlags )
separate_arguments( pkgFlags UNIX_COMMAND "${pkgFlags}" )
run( ${CXX_COMPILER} -std=c++17 ${HOST_FLAGS} ${HOST_SOURCE_DIR}/main.cpp -o ${WORK_DIR}/pkgconfighost ${pkgFlags} -Wl,-rpath,${libDirectory} )
run( ${WORK_DIR}/pkgconfighost )
expect_host_success()
