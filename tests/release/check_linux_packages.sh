#!/usr/bin/env bash
# Makes the Linux packages of a build tree (the configuration
# `cpack --preset linux` uses) twice, from two staging folders into two
# output folders, and checks: the two runs give the same bytes; each
# checksum file; what each .deb and the .tar.gz hold (the notices included),
# owned by root; the .debs' control files (dependencies, shlibs, the ldconfig
# trigger instead of maintainer scripts, description lines within 80
# columns); stripped binaries; lintian, where it is installed; and that the
# runtime alone (the library's and kvhost's .debs, no .so link) serves
# `kvhost info`, while a kvhost with no module anywhere names each place it
# looked.
#   check_linux_packages.sh CPACK-CONFIG SCRATCH-DIR VERSION LIBDIR
set -euo pipefail
if [ $# -ne 4 ]; then
  echo "usage: check_linux_packages.sh CPACK-CONFIG SCRATCH-DIR VERSION LIBDIR" >&2
  exit 2
fi
config=$1 scratch=$2 version=$3 libdir=$4
major=${version%%.*}
rm -rf "$scratch"
mkdir -p "$scratch"
status=0
fail() { echo "error: $*" >&2; status=1; }

source "$(dirname "$0")/pack_twice.sh"
pack_twice "$config" "$scratch" first second
packages=$scratch/first
architecture=$(dpkg --print-architecture)
runtime=libwvcs850-$major
debian_version=$version-1
tarball=wvcs850-$version-linux-$(uname -m).tar.gz
deb() { echo "${1}_${debian_version}_$architecture.deb"; }
expected_packages=$(printf '%s\n' "$tarball" "$(deb "$runtime")" "$(deb libwvcs850-dev)" "$(deb kvhost)" | sort)
found_packages=$(cd "$packages" && ls | grep -v '\.sha256$' | sort)
if [ "$found_packages" != "$expected_packages" ]; then
  diff <(echo "$expected_packages") <(echo "$found_packages") >&2 || true
  echo "error: the packages made are not the expected ones (< expected, > found)" >&2
  exit 1
fi
for package in $expected_packages; do
  (cd "$packages" && sha256sum --check --strict --quiet "$package.sha256") || fail "the checksum of $package does not match"
  for file in "$package" "$package.sha256"; do
    cmp -s "$packages/$file" "$scratch/second/$file" || fail "$file differs between two runs (not reproducible)"
  done
done
[ "$status" -eq 0 ] || exit 1

# Files (not folders) of a package, a link as "NAME -> TARGET"; and any entry
# not owned by root.
deb_files() { dpkg-deb --contents "$packages/$1" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort; }
not_root() { dpkg-deb --contents "$packages/$1" | awk '$2 != "root/root"'; }
doc() { printf "./usr/share/doc/$1/%s\n" changelog.Debian.gz changelog.gz copyright; }
override() { echo "./usr/share/lintian/overrides/$1"; }
check_deb_files() {
  local package=$1 expected found
  expected=$(sort)
  found=$(deb_files "$(deb "$package")")
  if [ "$found" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$found") >&2 || true
    fail "$(deb "$package") does not hold exactly the expected files (< expected, > found)"
  fi
  [ -z "$(not_root "$(deb "$package")")" ] || fail "$(deb "$package") has entries not owned by root"
}
{
  echo "./usr/$libdir/libwvcs850.so.$version"
  echo "./usr/$libdir/libwvcs850.so.$major -> libwvcs850.so.$version"
  doc "$runtime"
  echo "./usr/share/doc/$runtime/THIRD-PARTY-NOTICES.gz"
  override "$runtime"
} | check_deb_files "$runtime"
{
  echo "./usr/include/kvdll.h"
  echo "./usr/include/kvdll_api.h"
  echo "./usr/$libdir/libwvcs850.so -> libwvcs850.so.$major"
  printf "./usr/$libdir/cmake/wvcs850/%s\n" wvcs850Config.cmake wvcs850ConfigVersion.cmake \
    wvcs850Targets-release.cmake wvcs850Targets.cmake
  echo "./usr/$libdir/pkgconfig/wvcs850.pc"
  echo "./usr/$libdir/wvcs850/libwvcs850-check.so"
  doc libwvcs850-dev
  echo "./usr/share/doc/libwvcs850-dev/THIRD-PARTY-NOTICES.gz"
  override libwvcs850-dev
} | check_deb_files libwvcs850-dev
{
  echo "./usr/bin/kvhost"
  echo "./usr/share/man/man1/kvhost.1.gz"
  doc kvhost
  echo "./usr/share/doc/kvhost/THIRD-PARTY-NOTICES.gz"
  override kvhost
} | check_deb_files kvhost

# The .tar.gz: the install tree in one folder, owned by root.
source "$(dirname "$0")/installed_files.sh"
top=wvcs850-$version-linux-$(uname -m)
listing=$(tar -tvzf "$packages/$tarball" --numeric-owner)
while read -r entry; do
  grep -qF -- " $top/$entry" <<<"$listing" || fail "$tarball lacks $top/$entry"
done < <(installed_files "$libdir" "$version")
awk '$2 != "0/0"' <<<"$listing" | grep -q . && fail "$tarball has entries not owned by root"

# Control files.
field() { dpkg-deb --field "$packages/$(deb "$1")" "$2"; }
control_member() { dpkg-deb --ctrl-tarfile "$packages/$(deb "$1")" | tar -xOf - "./$2" 2>/dev/null; }
for package in "$runtime" libwvcs850-dev kvhost; do
  [ "$(field "$package" Package)" = "$package" ] || fail "$(deb "$package") is named $(field "$package" Package)"
  [ "$(field "$package" Version)" = "$debian_version" ] || fail "$(deb "$package") has version $(field "$package" Version)"
  members=$(dpkg-deb --ctrl-tarfile "$packages/$(deb "$package")" | tar -tf - | grep -v '/$' | sort | tr '\n' ' ')
  case $package in
    "$runtime") [ "$members" = "./control ./md5sums ./shlibs ./triggers " ] || fail "$runtime's control holds $members" ;;
    *) [ "$members" = "./control ./md5sums " ] || fail "$package's control holds $members" ;;
  esac
  long=$(dpkg-deb --field "$packages/$(deb "$package")" Description | awk 'length > 80')
  [ -z "$long" ] || fail "$package's description has lines longer than 80 columns: $long"
done
[ "$(control_member "$runtime" shlibs)" = "libwvcs850 $major $runtime (>= $version)" ] ||
  fail "the shlibs file says: $(control_member "$runtime" shlibs)"
[ "$(control_member "$runtime" triggers)" = "activate-noawait ldconfig" ] ||
  fail "the triggers file says: $(control_member "$runtime" triggers)"
grep -q 'libc6' <<<"$(field "$runtime" Depends)" || fail "$runtime does not depend on libc6: $(field "$runtime" Depends)"
grep -q ", $runtime (= $debian_version)$" <<<"$(field libwvcs850-dev Depends)" ||
  fail "libwvcs850-dev depends on: $(field libwvcs850-dev Depends)"
grep -q "libstdc++6.*, $runtime (>= $version)" <<<"$(field kvhost Depends)" ||
  fail "kvhost depends on: $(field kvhost Depends)"

# The runtime alone, unpacked, without the development package's .so link.
root=$scratch/runtime-only
for package in "$runtime" kvhost; do dpkg-deb -x "$packages/$(deb "$package")" "$root"; done
for binary in usr/bin/kvhost "usr/$libdir/libwvcs850.so.$version"; do
  readelf -S "$root/$binary" | grep -q '\.symtab' && fail "$binary is not stripped"
done
for package in "$runtime" kvhost; do
  zcat "$root/usr/share/doc/$package/THIRD-PARTY-NOTICES.gz" | grep -q '^Which file holds what$' ||
    fail "$package's THIRD-PARTY-NOTICES.gz is not the notices"
done
if [ -e "$root/usr/$libdir/libwvcs850.so" ]; then
  fail "the runtime packages hold the development link libwvcs850.so"
elif ! output=$(cd "$scratch" && "$root/usr/bin/kvhost" info 2>&1); then
  fail "kvhost info with the runtime alone failed: $output"
elif ! grep -qxF "module      $root/usr/$libdir/libwvcs850.so.$major" <<<"$output" ||
     ! grep -qxF "version     $version, from the file name libwvcs850.so.$version" <<<"$output"; then
  fail "kvhost info with the runtime alone did not show libwvcs850.so.$major and its version: $output"
fi
lonely=$scratch/lonely/bin
mkdir -p "$lonely"
cp "$root/usr/bin/kvhost" "$lonely/"
if output=$("$lonely/kvhost" info 2>&1); then
  fail "kvhost without a module ran: $output"
else
  for place in "bin/libwvcs850.so" "bin/libwvcs850.so.$major" "$libdir/libwvcs850.so" "$libdir/libwvcs850.so.$major"; do
    grep -qF "$scratch/lonely/$place" <<<"$output" || fail "kvhost without a module does not name $place: $output"
  done
fi

if command -v lintian >/dev/null; then
  # Nothing but what the maintainer's address may bring (the packager sets it).
  if ! lintian --fail-on error,warning --suppress-tags malformed-contact,bogus-mail-host \
       "$packages"/*.deb >"$scratch/lintian.log" 2>&1; then
    cat "$scratch/lintian.log" >&2
    fail "lintian found errors or warnings"
  fi
else
  echo "lintian is not installed (Debian package lintian): the .debs were not linted"
fi

if [ "$status" -eq 0 ]; then
  echo "$expected_packages" | sed 's/^/  /'
  echo "the same bytes from two runs; checksums match; each .deb holds what it should; lintian clean;"
  echo "the runtime alone serves kvhost info"
  echo "kvhost Depends: $(field kvhost Depends)"
fi
exit "$status"
