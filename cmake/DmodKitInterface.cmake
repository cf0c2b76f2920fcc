# dmod_kit_link_interface(kit exports library exports_map): what linking the
# kit target gives. Every target gets the library and its headers; a module
# (a MODULE or SHARED library) also gets the whole exports archive, the
# export map that keeps its symbol table to the Dm* exports, and a link that
# fails on undefined symbols rather than a module that fails to load.
# Shared by the tree (modkit/) and the installed CMake package.
function(dmod_kit_link_interface kit exports library exports_map)
  set(type "$<TARGET_PROPERTY:TYPE>")
  set(module "$<OR:$<STREQUAL:${type},MODULE_LIBRARY>,$<STREQUAL:${type},SHARED_LIBRARY>>")
  target_link_libraries(${kit} INTERFACE "$<${module}:$<LINK_LIBRARY:WHOLE_ARCHIVE,${exports}>>" ${library})
  target_link_options(${kit} INTERFACE
    "$<${module}:LINKER:--version-script=${exports_map}>"
    "$<${module}:LINKER:--no-undefined>")
endfunction()
