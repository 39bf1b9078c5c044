# Header-only libraries from Debian's packages, for the native and the cross
# build alike. A cross build must not search /usr/include (it holds the Linux
# C library's headers), so each library gets a folder of its own in the build
# tree that holds one link, to the library's own header folder.
#   kvdll_header_package(TARGET FOLDER DEBIAN_PACKAGE)
# makes the INTERFACE target TARGET whose users include <FOLDER/...>.
function(kvdll_header_package target folder debian_package)
  set(headers /usr/include/${folder})
  if(NOT IS_DIRECTORY ${headers})
    message(FATAL_ERROR "${headers} is missing: install Debian's ${debian_package}")
  endif()
  set(root ${PROJECT_BINARY_DIR}/header_packages/${target})
  file(MAKE_DIRECTORY ${root})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${headers} ${root}/${folder} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${root})
endfunction()
