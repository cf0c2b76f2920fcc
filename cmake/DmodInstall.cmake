# Where `cmake --install` puts things, and the files that let other projects
# build against the module interface (dmod.h, dmod.pc and the dmod package)
# and build modules on the module kit (dmodkit.pc, dmodkit-ogg.pc, dmod::kit;
# modkit/ installs the kit's archives and headers).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DMOD_INSTALL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/dmod)
set(DMOD_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR}/dmod)
set(DMOD_INSTALL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dmod)
# The module folder installed programs search after their own folder.
set(DMOD_INSTALL_FULL_MODULE_DIR ${CMAKE_INSTALL_FULL_LIBDIR}/dmod)
# The export map a module is linked with: only the Dm* exports leave it.
set(DMOD_INSTALL_EXPORTS_MAP ${CMAKE_INSTALL_DATADIR}/dmod/dmod_exports.map)
set(DMOD_INSTALL_LIB_DIR ${CMAKE_INSTALL_LIBDIR})

install(FILES ${PROJECT_SOURCE_DIR}/modapi/dmod.h DESTINATION ${DMOD_INSTALL_INCLUDE_DIR})
install(FILES ${CMAKE_CURRENT_LIST_DIR}/dmod_exports.map DESTINATION ${CMAKE_INSTALL_DATADIR}/dmod)

foreach(pc dmod dmodkit dmodkit-ogg)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dmodConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dmodConfig.cmake
  INSTALL_DESTINATION ${DMOD_INSTALL_CMAKE_DIR}
  PATH_VARS DMOD_INSTALL_INCLUDE_DIR DMOD_INSTALL_MODULE_DIR DMOD_INSTALL_LIB_DIR DMOD_INSTALL_EXPORTS_MAP)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dmodConfigVersion.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/dmodConfig.cmake ${PROJECT_BINARY_DIR}/dmodConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/DmodKitInterface.cmake
  DESTINATION ${DMOD_INSTALL_CMAKE_DIR})
