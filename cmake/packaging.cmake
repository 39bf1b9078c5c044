# Packages of the install tree, made by `cpack --preset linux` (a .tar.gz and
# three .debs) and `cpack --preset mingw` (a .zip), each with a SHA-256
# checksum file beside it, in the build folder's packages/ (or the folder
# given with `cpack -B DIR` or -D CPACK_KVDLL_OUTPUT=DIR).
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
# The packages' own version: 1.0.0-1, the first packaging of 1.0.0; a site's
# rebuild sets 2 and gets 1.0.0-2.
set(CPACK_KVDLL_DEB_REVISION 1 CACHE STRING "The Debian revision of the .debs (VERSION-REVISION)")

set(CPACK_PACKAGE_NAME wvcs850)
set(CPACK_PACKAGE_VENDOR "The WV-CS850 driver authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver module for the Panasonic WV-CS850 pan/tilt/zoom camera")
# The packages go to the build's packages/, or with `cpack -B DIR` to DIR.
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/cpack)
set(CPACK_KVDLL_DEFAULT_DIRECTORY ${CPACK_PACKAGE_DIRECTORY})
set(CPACK_KVDLL_DEFAULT_OUTPUT ${PROJECT_BINARY_DIR}/packages)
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
  # The .debs are those of debian/, which says what each holds (its control
  # file and PACKAGE.install), made from the same install tree.
  set(CPACK_KVDLL_DEBS ON)
endif()

include(CPack)
