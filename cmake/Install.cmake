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

configure_package_config_file(
	${PROJECT_SOURCE_DIR}/cmake/VorcelGLConfig.cmake.in
	${PROJECT_BINARY_DIR}/VorcelGLConfig.cmake
	INSTALL_DESTINATION ${VORCELGL_CMAKE_DIR}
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

configure_file( ${PROJECT_SOURCE_DIR}/cmake/vorcelgl.pc.in ${PROJECT_BINARY_DIR}/vorcelgl.pc @ONLY )
install( FILES ${PROJECT_BINARY_DIR}/vorcelgl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig )
