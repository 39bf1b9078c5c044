# The documents an install carries, side by side in its document folder
# (share/doc/wvcs850, the zip's top folder, each .deb's doc folder). Their
# links are written for the source tree ("docs/protocol.md",
# "../descr/include/kvdll.h"); the installed copies link a shipped document
# by its name beside them and keep only the text of a link to anything else,
# so that every link resolves wherever the documents lie.
#   kvdll_install_documents(DESTINATION FILE...)  FILEs relative to the source
set(KVDLL_SHIPPED_DOCUMENTS README.md docs/kvhost.md docs/protocol.md docs/shared-line.md docs/checking-module.md)

function(kvdll_relinked_document source output)
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  get_filename_component(folder ${source} DIRECTORY)
  string(REGEX MATCHALL "!?\\[[^]]*\\]\\([^)]*\\)" links "${text}")
  list(REMOVE_DUPLICATES links)
  foreach(link IN LISTS links)
    string(REGEX MATCH "^(!?)\\[([^]]*)\\]\\(([^)#]*)(#[^)]*)?\\)$" parts "${link}")
    set(words "${CMAKE_MATCH_2}")
    set(target "${CMAKE_MATCH_3}")
    set(anchor "${CMAKE_MATCH_4}")
    if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
      continue()
    endif()
    set(path "${folder}/${target}")
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "^/" "" path "${path}")
    if(path IN_LIST KVDLL_SHIPPED_DOCUMENTS)
      get_filename_component(name ${path} NAME)
      set(replacement "${CMAKE_MATCH_1}[${words}](${name}${anchor})")
    else()
      set(replacement "${words}")
    endif()
    string(REPLACE "${link}" "${replacement}" text "${text}")
  endforeach()
  file(WRITE ${output}.new "${text}")
  file(COPY_FILE ${output}.new ${output} ONLY_IF_DIFFERENT)
  file(REMOVE ${output}.new)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
endfunction()

function(kvdll_install_documents destination)
  foreach(source IN LISTS ARGN)
    get_filename_component(name ${source} NAME)
    set(output ${PROJECT_BINARY_DIR}/documents/${name})
    kvdll_relinked_document(${source} ${output})
    install(FILES ${output} DESTINATION ${destination})
  endforeach()
endfunction()
