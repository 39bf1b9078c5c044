# The files of an install besides the targets: the documents (with the
# notices of what the binaries hold from others), and on Linux kvhost's
# manual page, the CMake package (find_package(wvcs850 1.0 CONFIG) ->
# wvcs850::wvcs850) and the pkg-config file.
include(${CMAKE_CURRENT_LIST_DIR}/documents.cmake)
install(FILES LICENSE CHANGELOG.md THIRD-PARTY-NOTICES DESTINATION ${KVDLL_INSTALL_DOCDIR})
# (checking-module.md comes with the checking module.)
kvdll_install_documents(${KVDLL_INSTALL_DOCDIR} README.md docs/kvhost.md docs/protocol.md docs/shared-line.md)

if(NOT WIN32)
  install(FILES docs/kvhost.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # kvdll.h as <kvdll.h> and as <wvcs850/kvdll.h>, for every CMake that
  # reads the package (the header's file set reaches only 3.23 and later).
  target_include_directories(kvdll_header INTERFACE $<INSTALL_INTERFACE:${KVDLL_INSTALL_INCLUDEDIR}>
                                                    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

  include(CMakePackageConfigHelpers)
  set(config_folder ${PROJECT_BINARY_DIR}/package)
  install(EXPORT wvcs850Targets NAMESPACE wvcs850:: DESTINATION ${KVDLL_INSTALL_CMAKEDIR})
  get_target_property(check_module_name kvdll_check OUTPUT_NAME)
  set(KVDLL_CHECK_MODULE
      ${KVDLL_INSTALL_LIBDIR}/wvcs850/${CMAKE_SHARED_LIBRARY_PREFIX}${check_module_name}${CMAKE_SHARED_LIBRARY_SUFFIX})
  configure_package_config_file(cmake/wvcs850Config.cmake.in ${config_folder}/wvcs850Config.cmake
    INSTALL_DESTINATION ${KVDLL_INSTALL_CMAKEDIR} PATH_VARS KVDLL_CHECK_MODULE)
  # A 1.x release serves whoever asks for 1.y with y up to x.
  write_basic_package_version_file(${config_folder}/wvcs850ConfigVersion.cmake COMPATIBILITY SameMajorVersion)
  install(FILES ${config_folder}/wvcs850Config.cmake ${config_folder}/wvcs850ConfigVersion.cmake
    DESTINATION ${KVDLL_INSTALL_CMAKEDIR})

  # The .pc file's prefix is written at install: /usr as it is, so that
  # pkg-config leaves out the system's own folders; any other prefix from the
  # file's own place, so that an unpacked tree works wherever it lies.
  file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${KVDLL_INSTALL_PKGCONFIGDIR} /prefix)
  string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
  install(CODE "
    set(KVDLL_PC_TEMPLATE \"${PROJECT_SOURCE_DIR}/cmake/wvcs850.pc.in\")
    set(KVDLL_PC_OUTPUT \"${config_folder}/install/wvcs850.pc\")
    set(KVDLL_PC_RELATIVE_PREFIX \"${pkgconfig_to_prefix}\")
    set(KVDLL_INSTALL_LIBDIR \"${KVDLL_INSTALL_LIBDIR}\")
    set(CMAKE_INSTALL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/install_pc.cmake\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${KVDLL_INSTALL_PKGCONFIGDIR}\" TYPE FILE
         FILES \"${config_folder}/install/wvcs850.pc\")")
endif()
