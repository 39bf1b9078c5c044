# Where `cmake --install` puts things. On Linux the usual tree under the
# prefix; for Windows one flat folder, the one the zip holds: the DLL and the
# tool side by side, the header in include/, the documents at the top.
#
# Where the system keeps its libraries by architecture (Debian's multiarch
# lib/x86_64-linux-gnu), this library goes there too, in every install: the
# .debs then put it where Debian does, and the .tar.gz has the same tree.
# -DCMAKE_INSTALL_LIBDIR=lib gives the plain layout.
if(NOT WIN32 AND CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CACHE{CMAKE_INSTALL_LIBDIR})
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
if(WIN32)
  set(KVDLL_INSTALL_BINDIR .)
  set(KVDLL_INSTALL_LIBDIR .)
  set(KVDLL_INSTALL_INCLUDEDIR include)
  set(KVDLL_INSTALL_DOCDIR .)
else()
  set(KVDLL_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(KVDLL_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR})
  # In a folder of its own: kvdll.h is the name of an interface that other
  # modules implement too.
  set(KVDLL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/wvcs850)
  set(KVDLL_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/wvcs850)
endif()
set(KVDLL_INSTALL_CMAKEDIR ${KVDLL_INSTALL_LIBDIR}/cmake/wvcs850)
set(KVDLL_INSTALL_PKGCONFIGDIR ${KVDLL_INSTALL_LIBDIR}/pkgconfig)
