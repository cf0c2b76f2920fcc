include(${CMAKE_CURRENT_LIST_DIR}/DmodKitInterface.cmake)

# add_decoder_module(name [NO_INSTALL] sources...): a decoder module library
# "name.dmod" built on the module kit as an installed module is (dmod::kit:
# the exports, the export map), installed into the module folder unless
# NO_INSTALL (the tests' own modules).
function(add_decoder_module name)
  cmake_parse_arguments(PARSE_ARGV 1 MODULE "NO_INSTALL" "" "")
  add_library(${name} MODULE ${MODULE_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dmod")
  target_link_libraries(${name} PRIVATE dmod::kit)
  if(NOT MODULE_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${DMOD_INSTALL_MODULE_DIR})
  endif()
endfunction()
