# Test programs of the cross build run under wine (the toolchain's emulator)
# in a prefix of their own: created fresh before a test run and removed after
# it, so nothing in the home folder plays a part and no wineserver lingers.
set(KVDLL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(KVDLL_WINE_ENVIRONMENT
    WINEPREFIX=${KVDLL_WINE_PREFIX}
    WINEARCH=win64
    WINEDEBUG=-all
    # No Mono or Gecko installer on the first start of a prefix.
    WINEDLLOVERRIDES=mscoree,mshtml=)

# Gives the tests the wine environment and the prefix they need.
function(kvdll_run_under_wine)
  if(CMAKE_CROSSCOMPILING_EMULATOR AND ARGN)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT "${KVDLL_WINE_ENVIRONMENT}" FIXTURES_REQUIRED wine_prefix)
  endif()
endfunction()
