# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# The -posix compiler variant is the one GoogleTest builds with (std::thread,
# std::mutex). Built programs run under wine, so ctest in this build tree runs
# the Windows binaries as a Windows host would.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(KVDLL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KVDLL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KVDLL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KVDLL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KVDLL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KVDLL_WINE wine)
if(KVDLL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KVDLL_WINE})
endif()
