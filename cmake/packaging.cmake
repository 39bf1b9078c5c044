# Packages of the install tree, made by `cpack --preset linux` (a .tar.gz and
# a .deb) and `cpack --preset mingw` (a .zip), each with a SHA-256 checksum
# file beside it, in the build folder's packages/.
set(CPACK_PACKAGE_NAME wvcs850)
set(CPACK_PACKAGE_VENDOR "The WV-CS850 driver authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver module for the Panasonic WV-CS850 pan/tilt/zoom camera")
set(CPACK_PACKAGE_DESCRIPTION "A host video-control application loads the module, creates one instance per \
camera and feeds it motion requests, numbered commands and button presses. The module turns them into the \
camera's 18-byte command frames for an RS-485 line (9600 baud, 8N1). With the reference host kvhost, the C \
header, a CMake package and a pkg-config file.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_VERBATIM_VARIABLES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME wvcs850-${PROJECT_VERSION}-win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  string(TOLOWER ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR} platform)
  set(CPACK_PACKAGE_FILE_NAME wvcs850-${PROJECT_VERSION}-${platform})
  # wvcs850_1.0.0_amd64.deb, installing under /usr.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The WV-CS850 driver authors")
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  # Dependencies from the libraries the files link (dpkg-shlibdeps), and a
  # shlibs file for packages that link libwvcs850.so.1.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
endif()

include(CPack)
