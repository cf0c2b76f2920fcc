# Where `cmake --install` puts things, and the files that let other projects
# build against the module interface: dmod.h, dmod.pc and the dmod package.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DMOD_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/dmod)
set(DMOD_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/dmod)
set(DMOD_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dmod)
# The module folder installed programs search after their own folder.
set(DMOD_INSTALL_FULL_MODULE_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/dmod)

install(FILES ${PROJECT_SOURCE_DIR}/modapi/dmod.h DESTINATION ${DMOD_INSTALL_INCLUDE_DIR})

configure_file(${CMAKE_CURRENT_LIST_DIR}/dmod.pc.in ${PROJECT_BINARY_DIR}/dmod.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dmod.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dmodConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dmodConfig.cmake
  INSTALL_DESTINATION ${DMOD_INSTALL_CMAKE_DIR}
  PATH_VARS DMOD_INSTALL_INCLUDE_DIR DMOD_INSTALL_MODULE_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dmodConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/dmodConfig.cmake ${PROJECT_BINARY_DIR}/dmodConfigVersion.cmake
  DESTINATION ${DMOD_INSTALL_CMAKE_DIR})
