# CPack's External generator runs this once the install tree is staged in
# CPACK_TEMPORARY_DIRECTORY: it hands the tree and what cmake/packaging.cmake
# says of each package to make_packages.py, which writes the packages and
# their checksum files to CPACK_KVDLL_OUTPUT.

if(NOT CPACK_KVDLL_PYTHON)
  message(FATAL_ERROR "The packages are written by python3, which was not found (Debian package python3)")
endif()

# The commit's time stamps every entry, unless the builder gives one.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CPACK_KVDLL_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR NOT epoch)
    # A tree without its history: the time of the version's own file.
    file(TIMESTAMP ${CPACK_KVDLL_SOURCE_DIR}/CMakeLists.txt epoch "%s" UTC)
  endif()
endif()

set(config "{}")
macro(put key value)
  string(JSON config SET "${config}" ${key} "${value}")
endmacro()
macro(put_list key)
  set(array "[]")
  set(index 0)
  foreach(item IN ITEMS ${ARGN})
    string(JSON array SET "${array}" ${index} "\"${item}\"")
    math(EXPR index "${index} + 1")
  endforeach()
  string(JSON config SET "${config}" ${key} "${array}")
endmacro()

put(epoch ${epoch})
put(name "\"${CPACK_KVDLL_ARCHIVE_NAME}\"")
put(version "\"${CPACK_PACKAGE_VERSION}\"")
put(deb_revision "\"${CPACK_KVDLL_DEB_REVISION}\"")
put(tree "\"${CPACK_TEMPORARY_DIRECTORY}\"")
# -D CPACK_KVDLL_OUTPUT=DIR, else `cpack -B DIR`'s DIR, else the build's packages/.
if(CPACK_KVDLL_OUTPUT)
  set(output ${CPACK_KVDLL_OUTPUT})
elseif(NOT CPACK_PACKAGE_DIRECTORY STREQUAL CPACK_KVDLL_DEFAULT_DIRECTORY)
  set(output ${CPACK_PACKAGE_DIRECTORY})
else()
  set(output ${CPACK_KVDLL_DEFAULT_OUTPUT})
endif()
put(output "\"${output}\"")
put(work "\"${CPACK_TOPLEVEL_DIRECTORY}/debs\"")
put(source "\"${CPACK_KVDLL_SOURCE_DIR}\"")
put_list(archives ${CPACK_KVDLL_ARCHIVES})
if(CPACK_KVDLL_DEBS)
  put(strip "\"${CPACK_KVDLL_STRIP}\"")
  put(maintainer "\"${CPACK_KVDLL_MAINTAINER}\"")
  put(debs true)
endif()

set(config_file ${CPACK_TOPLEVEL_DIRECTORY}/packages.json)
file(WRITE ${config_file} "${config}\n")
execute_process(COMMAND ${CPACK_KVDLL_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_packages.py ${config_file}
                RESULT_VARIABLE failed OUTPUT_VARIABLE made)
if(failed)
  message(FATAL_ERROR "make_packages.py failed")
endif()
message(STATUS "${made}")
