# A copy of the built module in another folder, re-copied whenever the module
# changes (also when nothing that links it is rebuilt).
#   kvdll_copy_module(TARGET FOLDER FILE_NAME)
# makes the target TARGET, built with ALL, that writes FOLDER/FILE_NAME.
function(kvdll_copy_module target folder file_name)
  set(copy ${folder}/${file_name})
  add_custom_command(
    OUTPUT ${copy}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:kvdll> ${copy}
    DEPENDS kvdll
    COMMENT "Placing the module in ${folder}")
  add_custom_target(${target} ALL DEPENDS ${copy})
endfunction()
