#!/usr/bin/env bash
# Makes the Linux packages of a build tree (the same configuration
# `cpack --preset linux` uses) into an empty folder, then checks each
# checksum file, the .deb's control fields and that the .deb and the .tar.gz
# hold the installed files.
#   check_linux_packages.sh CPACK-CONFIG SCRATCH-DIR VERSION LIBDIR
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: check_linux_packages.sh CPACK-CONFIG SCRATCH-DIR VERSION LIBDIR" >&2
  exit 2
fi
config=$1 scratch=$2 version=$3 libdir=$4
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
fail() { echo "error: $*" >&2; status=1; }

if ! cpack --config "$config" -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "error: cpack failed" >&2
  exit 1
fi
architecture=$(dpkg --print-architecture)
deb=$scratch/wvcs850_${version}_$architecture.deb
tarball=$scratch/wvcs850-$version-linux-$(uname -m).tar.gz
for package in "$deb" "$tarball"; do
  if [ ! -f "$package" ]; then
    fail "no $(basename "$package") among: $(cd "$scratch" && ls)"
  elif ! (cd "$scratch" && sha256sum --check --strict "$(basename "$package").sha256"); then
    fail "checksum file of $(basename "$package") is missing or does not match"
  fi
done
[ "$status" -eq 0 ] || exit 1

# The installed files, as both archives list them (links with their target).
source "$(dirname "$0")/installed_files.sh"
mapfile -t files < <(installed_files "$libdir" "$version")
check_listing() {
  local name=$1 root=$2 listing=$3 entry
  for entry in "${files[@]}"; do
    grep -qF -- " $root$entry" <<<"$listing" || fail "$name lacks $root$entry"
  done
  if grep -E '\.h( |$)' <<<"$listing" | grep -vqF " ${root}include/kvdll.h"; then
    fail "$name holds headers besides kvdll.h"
  fi
}
deb_listing=$(dpkg-deb --contents "$deb")
check_listing "$(basename "$deb")" ./usr/ "$deb_listing"
check_listing "$(basename "$tarball")" "wvcs850-$version-linux-$(uname -m)/" "$(tar -tvzf "$tarball")"

for field in Package Version Architecture Maintainer Description Depends; do
  value=$(dpkg-deb --field "$deb" "$field")
  [ -n "$value" ] || fail "the .deb has no $field field"
done
[ "$(dpkg-deb --field "$deb" Package)" = wvcs850 ] || fail "the .deb's package name is not wvcs850"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
depends=$(dpkg-deb --field "$deb" Depends)
grep -q 'libc6' <<<"$depends" || fail "the .deb's dependencies lack libc6: $depends"

if [ "$status" -eq 0 ]; then
  echo "$(basename "$deb") and $(basename "$tarball") hold every installed file; checksums match"
  echo "Depends: $depends"
fi
exit "$status"
