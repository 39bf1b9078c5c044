# A copy of the built DLL beside the test programs, where the Windows loader
# looks first. Re-copied whenever the DLL changes, even when its import
# library (which the programs link) stays the same.
include(${PROJECT_SOURCE_DIR}/cmake/module_copy.cmake)
get_target_property(kvdll_name kvdll OUTPUT_NAME)
kvdll_copy_module(kvdll_dll_beside_tests ${CMAKE_CURRENT_BINARY_DIR} ${kvdll_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
