# Sourced by the install and package checks: the files an install holds,
# relative to its prefix, one a line; a link as "NAME -> TARGET".
#   installed_files LIBDIR VERSION
installed_files() {
  local libdir=$1 version=$2
  local major=${version%%.*}
  printf '%s\n' \
    "bin/kvhost" \
    "include/kvdll.h" \
    "include/kvdll_api.h" \
    "$libdir/libwvcs850.so.$version" \
    "$libdir/libwvcs850.so.$major -> libwvcs850.so.$version" \
    "$libdir/libwvcs850.so -> libwvcs850.so.$major" \
    "$libdir/cmake/wvcs850/wvcs850Config.cmake" \
    "$libdir/cmake/wvcs850/wvcs850ConfigVersion.cmake" \
    "$libdir/cmake/wvcs850/wvcs850Targets.cmake" \
    "$libdir/pkgconfig/wvcs850.pc" \
    "$libdir/wvcs850/libwvcs850-check.so" \
    "share/doc/wvcs850/CHANGELOG.md" \
    "share/doc/wvcs850/LICENSE" \
    "share/doc/wvcs850/README.md" \
    "share/doc/wvcs850/checking-module.md" \
    "share/doc/wvcs850/THIRD-PARTY-NOTICES" \
    "share/man/man1/kvhost.1"
}
