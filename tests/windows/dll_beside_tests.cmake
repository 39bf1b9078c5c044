# A copy of the built DLL beside the test programs, where the Windows loader
# looks first. Re-copied whenever the DLL changes, even when its import
# library (which the programs link) stays the same.
get_target_property(kvdll_name kvdll OUTPUT_NAME)
set(KVDLL_DLL_BESIDE_TESTS ${CMAKE_CURRENT_BINARY_DIR}/${kvdll_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
add_custom_command(
  OUTPUT ${KVDLL_DLL_BESIDE_TESTS}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kvdll> ${KVDLL_DLL_BESIDE_TESTS}
  DEPENDS kvdll
  COMMENT "Placing the DLL beside the test programs")
add_custom_target(kvdll_dll_beside_tests ALL DEPENDS ${KVDLL_DLL_BESIDE_TESTS})
