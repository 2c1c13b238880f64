include( CMakePackageConfigHelpers )

set( VORCELGL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/VorcelGL )

install(
	TARGETS Vorcel VorcelScene VorcelImage VorcelGL
	EXPORT VorcelGLTargets
	LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
	ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
	RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
	INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)

install( DIRECTORY ${PROJECT_SOURCE_DIR}/include/VorcelGL DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} )
install( DIRECTORY
	${PROJECT_SOURCE_DIR}/framework/include/Vorcel
	${PROJECT_SOURCE_DIR}/framework/include/VorcelScene
	${PROJECT_SOURCE_DIR}/framework/include/VorcelImage
	DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)
install( DIRECTORY ${PROJECT_SOURCE_DIR}/glsl/ DESTINATION ${CMAKE_INSTALL_DATADIR}/VorcelGL/glsl )

install(
	EXPORT VorcelGLTargets
	NAMESPACE VorcelGL::
	DESTINATION ${VORCELGL_CMAKE_DIR}
)

# Relative to the package's own location, so that an installed tree can be moved.
set( VORCELGL_GLSL_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/VorcelGL/glsl )
configure_package_config_file(
	${PROJECT_SOURCE_DIR}/cmake/VorcelGLConfig.cmake.in
	${PROJECT_BINARY_DIR}/VorcelGLConfig.cmake
	INSTALL_DESTINATION ${VORCELGL_CMAKE_DIR}
	PATH_VARS VORCELGL_GLSL_INSTALL_DIR
)
write_basic_package_version_file(
	${PROJECT_BINARY_DIR}/VorcelGLConfigVersion.cmake
	COMPATIBILITY SameMajorVersion
)
install( FILES
	${PROJECT_BINARY_DIR}/VorcelGLConfig.cmake
	${PROJECT_BINARY_DIR}/VorcelGLConfigVersion.cmake
	DESTINATION ${VORCELGL_CMAKE_DIR}
)

# The pkg-config file finds the prefix from where it lies, so `cmake --install --prefix` and a moved
# prefix both give a file that points at its own tree. Directories given as absolute paths stay so.
file( RELATIVE_PATH VORCELGL_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix )
string( REGEX REPLACE "/$" "" VORCELGL_PC_TO_PREFIX "${VORCELGL_PC_TO_PREFIX}" )
set( VORCELGL_PC_PREFIX "\${pcfiledir}/${VORCELGL_PC_TO_PREFIX}" )
foreach( dir LIBDIR INCLUDEDIR DATADIR )
	if( IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}" )
		set( VORCELGL_PC_${dir} "${CMAKE_INSTALL_${dir}}" )
		set( VORCELGL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}" )
	else()
		set( VORCELGL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}" )
	endif()
endforeach()
configure_file( ${PROJECT_SOURCE_DIR}/cmake/vorcelgl.pc.in ${PROJECT_BINARY_DIR}/vorcelgl.pc @ONLY )
install( FILES ${PROJECT_BINARY_DIR}/vorcelgl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig )
