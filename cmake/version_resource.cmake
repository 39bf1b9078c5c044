# kvdll_add_version_resource(TARGET FILE_DESCRIPTION text
#                            [INTERNAL_NAME name] [ORIGINAL_FILENAME name])
#
# Gives a Windows DLL or executable the version resource shown in its
# properties: FILEVERSION and PRODUCTVERSION a.b.c.0 from the project
# version, and the strings FileDescription, FileVersion, ProductName,
# ProductVersion, InternalName (default: the target's output name),
# OriginalFilename (default: the target's file name) and LegalCopyright.
# Does nothing on other platforms.
set(KVDLL_VERSION_RESOURCE_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/version_resource.rc.in)
set(KVDLL_PRODUCT_NAME "WV-CS850 camera driver")

function(kvdll_add_version_resource target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILE_DESCRIPTION;INTERNAL_NAME;ORIGINAL_FILENAME" "")
  if(NOT arg_FILE_DESCRIPTION)
    message(FATAL_ERROR "kvdll_add_version_resource(${target}): FILE_DESCRIPTION is required")
  endif()
  if(NOT arg_INTERNAL_NAME)
    set(arg_INTERNAL_NAME $<TARGET_FILE_BASE_NAME:${target}>)
  endif()
  if(NOT arg_ORIGINAL_FILENAME)
    set(arg_ORIGINAL_FILENAME $<TARGET_FILE_NAME:${target}>)
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "SHARED_LIBRARY")
    set(file_type VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(file_type VFT_APP)
  else()
    message(FATAL_ERROR "kvdll_add_version_resource(${target}): a ${type} carries no version resource")
  endif()

  # The template's @...@ values first, then the generator expressions of the
  # file names, which are known only at generation time.
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${KVDLL_VERSION_RESOURCE_TEMPLATE} ${resource}.in @ONLY)
  file(GENERATE OUTPUT ${resource} INPUT ${resource}.in)
  target_sources(${target} PRIVATE ${resource})
  # Kept on the target, for a test that reads the resource back.
  set_target_properties(${target} PROPERTIES KVDLL_FILE_DESCRIPTION "${arg_FILE_DESCRIPTION}")
endfunction()
