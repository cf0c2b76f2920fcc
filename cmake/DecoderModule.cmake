# add_decoder_module(name [NO_INSTALL] sources...): a decoder module library
# "name.dmod" that exports exactly the module interface and nothing else,
# installed into the module folder unless NO_INSTALL (the tests' own modules).
function(add_decoder_module name)
  cmake_parse_arguments(PARSE_ARGV 1 MODULE "NO_INSTALL" "" "")
  add_library(${name} MODULE ${MODULE_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dmod")
  target_link_libraries(${name} PRIVATE modkit_exports modkit)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/dmod_exports.map
    -Wl,--no-undefined)
  if(NOT MODULE_NO_INSTALL)
    install(TARGETS ${name} LIBRARY DESTINATION ${DMOD_INSTALL_MODULE_DIR})
  endif()
endfunction()
