# `cpack -G DEB` in the build folder makes a Debian package of what
# `cmake --install` puts in place: the programs, the modules and the reader
# library, the header, dmod.pc and the CMake package, and the module kit
# (its archives, headers, dmodkit.pc and export map) for writing modules. Its library
# dependencies come from dpkg-shlibdeps. The package installs under the
# configured prefix, the one the programs search for modules
# (-DCMAKE_INSTALL_PREFIX=/usr for a system package).
set(CPACK_PACKAGE_NAME dmod)
set(CPACK_PACKAGE_VENDOR "The dmod project")
set(CPACK_PACKAGE_CONTACT "The dmod project <dmod@dmod.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Audio decoder modules behind one player interface, and programs to convert and play")
set(CPACK_PACKAGE_DESCRIPTION
    "Decoder modules (shared libraries with one C interface) for RIFF/WAVE, Ogg Vorbis, WMA and,\n"
    "through FFmpeg, most other audio formats; dmconvert and converter turn audio files into WAV\n"
    "files, dmplay plays them, dmodinfo and dmodcheck describe and check modules. The module kit\n"
    "(headers, static libraries, dmodkit.pc, the CMake target dmod::kit) builds a module from one\n"
    "input class.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The WMA module links the reader library of its own folder (built beside it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${DMOD_BIN_DIR})
include(CPack)
