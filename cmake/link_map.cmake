# kvdll_write_link_map(TARGET): the linker writes a map of everything that
# goes into the target's file (each object and archive member, each section)
# to link_maps/<file name>.map in the build tree. What a shipped file holds
# is read from there, for its third-party notices.
set(KVDLL_LINK_MAP_FOLDER ${PROJECT_BINARY_DIR}/link_maps)
function(kvdll_write_link_map target)
  target_link_options(${target} PRIVATE "-Wl,-Map=${KVDLL_LINK_MAP_FOLDER}/$<TARGET_FILE_NAME:${target}>.map")
endfunction()
file(MAKE_DIRECTORY ${KVDLL_LINK_MAP_FOLDER})
