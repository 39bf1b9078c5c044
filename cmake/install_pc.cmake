# Run by `cmake --install`: writes the .pc file for the prefix being
# installed to (see package_files.cmake).
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(pc_prefix /usr)
else()
  set(pc_prefix "\${pcfiledir}/${KVDLL_PC_RELATIVE_PREFIX}")
endif()
configure_file(${KVDLL_PC_TEMPLATE} ${KVDLL_PC_OUTPUT} @ONLY)
