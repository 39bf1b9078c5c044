# Packages of the install tree, made by `cpack --preset linux` (a .tar.gz and
# three .debs) and `cpack --preset mingw` (a .zip), each with a SHA-256
# checksum file beside it, in the build folder's packages/ (or the folder
# given with -D CPACK_KVDLL_OUTPUT=...).
#
# CPack stages the install tree in cpack/; cmake/make_packages.cmake (CPack's
# External generator) then writes every package from it with
# cmake/make_packages.py, the same bytes for the same commit in any folder:
# times from the commit (SOURCE_DATE_EPOCH when set), entries sorted, owners
# root and modes fixed, compressed without names or times. (CPack's own
# description of the staging, a .json, stays in cpack/.)
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(NOTICE "cpack cannot write the packages here: python3 was not found (Debian package python3)")
endif()

set(KVDLL_DEB_MAINTAINER "WV-CS850 driver packager <packager@wvcs850.invalid>"
    CACHE STRING "The Maintainer of the .debs: 'NAME <ADDRESS>' of whoever ships them")

set(CPACK_PACKAGE_NAME wvcs850)
set(CPACK_PACKAGE_VENDOR "The WV-CS850 driver authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver module for the Panasonic WV-CS850 pan/tilt/zoom camera")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_KVDLL_OUTPUT ${PROJECT_BINARY_DIR}/packages)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/make_packages.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /)
# For the script (CPack hands it every CPACK_ variable).
set(CPACK_KVDLL_PYTHON ${Python3_EXECUTABLE})
set(CPACK_KVDLL_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_KVDLL_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})

if(WIN32)
  set(CPACK_KVDLL_ARCHIVE_NAME wvcs850-${PROJECT_VERSION}-win64)
  set(CPACK_KVDLL_ARCHIVES zip)
else()
  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} platform)
  set(CPACK_KVDLL_ARCHIVE_NAME wvcs850-${PROJECT_VERSION}-${platform})
  set(CPACK_KVDLL_ARCHIVES tar.gz)
  set(CPACK_KVDLL_STRIP ${CMAKE_STRIP})
  set(CPACK_KVDLL_MAINTAINER ${KVDLL_DEB_MAINTAINER})
  # The packages' own version: 1.0.0-1, the first packaging of 1.0.0.
  set(CPACK_KVDLL_DEB_REVISION 1)
  set(lib ${KVDLL_INSTALL_LIBDIR})
  set(soname libwvcs850.so.${PROJECT_VERSION_MAJOR})

  # The .debs, as Debian makes them: the runtime named after the SONAME,
  # the development files, the tool. What each holds is a list of paths in
  # the install tree (a folder: all that lies in it); every installed file
  # must be in exactly one, except the documents, whose place each .deb
  # takes with its own documents as Debian names them.
  set(CPACK_KVDLL_DEB_SKIPPED ${KVDLL_INSTALL_DOCDIR})
  set(CPACK_KVDLL_DEBS libwvcs850-${PROJECT_VERSION_MAJOR} libwvcs850-dev kvhost)
  set(runtime libwvcs850-${PROJECT_VERSION_MAJOR})
  set(CPACK_KVDLL_DEB_${runtime}_FILES ${lib}/libwvcs850.so.${PROJECT_VERSION} ${lib}/${soname})
  set(CPACK_KVDLL_DEB_${runtime}_SECTION libs)
  set(CPACK_KVDLL_DEB_${runtime}_SUMMARY "driver module for the Panasonic WV-CS850 PTZ camera")
  set(CPACK_KVDLL_DEB_${runtime}_DESCRIPTION
    "A host video-control application loads the module, creates one instance per"
    "camera and feeds it motion requests, numbered commands and button presses."
    "The module turns them into the camera's 18-byte command frames for an"
    "RS-485 line (9600 baud, 8N1).")
  set(CPACK_KVDLL_DEB_${runtime}_SHLIBS "libwvcs850 ${PROJECT_VERSION_MAJOR} ${runtime} (>= ${PROJECT_VERSION})")
  set(CPACK_KVDLL_DEB_${runtime}_NOTICES ON)

  set(CPACK_KVDLL_DEB_libwvcs850-dev_FILES
    ${KVDLL_INSTALL_INCLUDEDIR}/kvdll.h ${KVDLL_INSTALL_INCLUDEDIR}/kvdll_api.h ${lib}/libwvcs850.so ${lib}/wvcs850/libwvcs850-check.so ${KVDLL_INSTALL_CMAKEDIR}
    ${KVDLL_INSTALL_PKGCONFIGDIR})
  set(CPACK_KVDLL_DEB_libwvcs850-dev_SECTION libdevel)
  set(CPACK_KVDLL_DEB_libwvcs850-dev_DEPENDS "${runtime} (= ${PROJECT_VERSION}-${CPACK_KVDLL_DEB_REVISION})")
  set(CPACK_KVDLL_DEB_libwvcs850-dev_SUMMARY "driver module for the Panasonic WV-CS850 PTZ camera (development)")
  set(CPACK_KVDLL_DEB_libwvcs850-dev_DESCRIPTION
    "The C headers kvdll.h and kvdll_api.h (the entry points bound by name),"
    "the link to build against the module, a CMake package"
    "(find_package(wvcs850 1.0 CONFIG), target wvcs850::wvcs850) and a"
    "pkg-config file (wvcs850), and the checking module libwvcs850-check.so,"
    "which a host loads instead of the module to learn where it breaks the"
    "module's contract.")
  set(CPACK_KVDLL_DEB_libwvcs850-dev_NOTICES ON)

  set(CPACK_KVDLL_DEB_kvhost_FILES ${KVDLL_INSTALL_BINDIR}/kvhost ${CMAKE_INSTALL_MANDIR}/man1/kvhost.1)
  set(CPACK_KVDLL_DEB_kvhost_SECTION video)
  set(CPACK_KVDLL_DEB_kvhost_DEPENDS "${runtime} (>= ${PROJECT_VERSION})")
  set(CPACK_KVDLL_DEB_kvhost_SUMMARY "reference host for the WV-CS850 camera driver module")
  set(CPACK_KVDLL_DEB_kvhost_DESCRIPTION
    "kvhost loads the driver module as a host application does and drives"
    "cameras from a script, a built-in demo, the keyboard or a browser panel, on"
    "a serial port or a pseudo-terminal; or it decodes the frames of a line or"
    "a capture file.")
  set(CPACK_KVDLL_DEB_kvhost_NOTICES ON)
endif()

include(CPack)
