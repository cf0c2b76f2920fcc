# add_decoder_module(name sources...): a decoder module library "name.dmod"
# that exports exactly the module interface and nothing else, installed into
# the module folder.
function(add_decoder_module name)
  add_library(${name} MODULE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".dmod")
  target_link_libraries(${name} PRIVATE modkit_exports modkit)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/dmod_exports.map
    -Wl,--no-undefined)
  install(TARGETS ${name} LIBRARY DESTINATION ${DMOD_INSTALL_MODULE_DIR})
endfunction()
