# The files of an install besides the targets: the documents (with the
# notices of what the binaries hold from others), and on Linux kvhost's
# manual page, the CMake package (find_package(wvcs850 1.0 CONFIG) ->
# wvcs850::wvcs850) and the pkg-config file.
install(FILES README.md LICENSE CHANGELOG.md THIRD-PARTY-NOTICES DESTINATION ${KVDLL_INSTALL_DOCDIR})

if(NOT WIN32)
  install(FILES docs/kvhost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  include(CMakePackageConfigHelpers)
  set(config_folder ${PROJECT_BINARY_DIR}/package)
  install(EXPORT wvcs850Targets NAMESPACE wvcs850:: DESTINATION ${KVDLL_INSTALL_CMAKEDIR})
  configure_package_config_file(cmake/wvcs850Config.cmake.in ${config_folder}/wvcs850Config.cmake
    INSTALL_DESTINATION ${KVDLL_INSTALL_CMAKEDIR})
  # A 1.x release serves whoever asks for 1.y with y up to x.
  write_basic_package_version_file(${config_folder}/wvcs850ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${config_folder}/wvcs850Config.cmake ${config_folder}/wvcs850ConfigVersion.cmake
    DESTINATION ${KVDLL_INSTALL_CMAKEDIR})

  # The prefix is found from the .pc file's own place, so an unpacked tree
  # works wherever it lies.
  file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${KVDLL_INSTALL_PKGCONFIGDIR} /prefix)
  string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
  configure_file(cmake/wvcs850.pc.in ${config_folder}/wvcs850.pc @ONLY)
  install(FILES ${config_folder}/wvcs850.pc DESTINATION ${KVDLL_INSTALL_PKGCONFIGDIR})
endif()
