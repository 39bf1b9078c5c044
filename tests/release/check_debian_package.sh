#!/usr/bin/env bash
# The source package in debian/, as a Debian sponsor tries it: a copy of the
# tree (what git tracks, or the tree without build/ where there is no git)
# with its .orig.tar.xz becomes a source package (dpkg-source) and, with
# `dpkg-buildpackage -us -uc -b`, the three binary packages and their
# -dbgsym; `lintian -I -E --pedantic` on all of it reports nothing but the
# overrides, each with its reason. The binary packages then install into a
# throw-away root (dpkg --root); a CMake and a pkg-config consumer build
# against what is installed there (the pkg-config one followed by another
# libz of its own, which it must link) and run; kvhost and the checking module
# run from it; and nothing is written under the root's /usr while they run.
# With the CPack packages' folder given, each .deb must hold the same files
# as its CPack twin.
#   check_debian_package.sh SOURCE-DIR SCRATCH-DIR [CPACK-PACKAGES-DIR]
# The tests are left out of the package build (DEB_BUILD_OPTIONS=nocheck):
# the suite runs in the build folders already.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: check_debian_package.sh SOURCE-DIR SCRATCH-DIR [CPACK-PACKAGES-DIR]" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) scratch=$2 cpack_packages=${3:-}
for tool in dh dpkg-buildpackage dpkg-source lintian; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED the Debian source package: $tool is not installed (Debian packages debhelper, dpkg-dev, lintian)"
    exit 0
  fi
done
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
status=0
fail() { echo "error: $*" >&2; status=1; }

version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
upstream=${version%-*}
architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
tree=$scratch/wvcs850-$upstream
project_version=$(sed -n 's/^project([a-z_0-9]* VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
if [ "$upstream" != "$project_version" ]; then
  echo "error: debian/changelog's version $version is not of the project's version $project_version" >&2
  exit 1
fi

# The tree as a commit (or an unpacked release) holds it: no build folders.
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf -) | tar -xf - -C "$tree"
else
  tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -xf - -C "$tree"
fi
tar -C "$scratch" --exclude="wvcs850-$upstream/debian" -cJf "$scratch/wvcs850_$upstream.orig.tar.xz" "wvcs850-$upstream"
if ! (cd "$scratch" && dpkg-source -b "wvcs850-$upstream") >"$scratch/source.log" 2>&1; then
  cat "$scratch/source.log" >&2
  echo "error: dpkg-source could not build the source package" >&2
  exit 1
fi

started=$SECONDS
if ! (cd "$tree" && DEB_BUILD_OPTIONS="nocheck parallel=${JOBS:-2}" dpkg-buildpackage -us -uc -b) \
     >"$scratch/build.log" 2>&1; then
  tail -40 "$scratch/build.log" >&2
  echo "error: dpkg-buildpackage failed (all of it in $scratch/build.log)" >&2
  exit 1
fi
echo "dpkg-buildpackage -us -uc -b: $((SECONDS - started))s"

packages="libwvcs850-1 libwvcs850-dev kvhost"
deb() { echo "$scratch/${1}_${version}_$architecture.deb"; }
for package in $packages; do
  for made in "$(deb "$package")" "$(deb "$package-dbgsym")"; do
    [ -f "$made" ] || fail "dpkg-buildpackage made no $(basename "$made")"
  done
done
[ "$status" -eq 0 ] || exit 1
# Hardened as dpkg-buildflags asks (hardening=+all): the compiler saw
# CPPFLAGS (fortify) and the linker LDFLAGS (bindnow).
grep -q -- '-D_FORTIFY_SOURCE=2' "$scratch/build.log" || fail "the compiler was not given CPPFLAGS (-D_FORTIFY_SOURCE=2)"
grep -q -- '-Wl,-z,now' "$scratch/build.log" || fail "the linker was not given LDFLAGS (-Wl,-z,now)"

source "$(dirname "$0")/lintian_findings.sh"
findings=$(lintian_findings "$scratch"/*.dsc "$scratch"/*.changes)
[ -z "$findings" ] || fail "lintian -I -E --pedantic reports more than the overrides: $findings"

# The same files as the CPack .debs (the CMake package's per-configuration
# file is named after the build type).
files_of() {
  dpkg-deb --contents "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's/wvcs850Targets-[a-z]*\.cmake$/wvcs850Targets-CONFIG.cmake/' | sort
}
if [ -n "$cpack_packages" ]; then
  for package in $packages; do
    twin=$cpack_packages/$(basename "$(deb "$package")")
    if [ ! -f "$twin" ]; then
      fail "no CPack package $twin to compare with"
    elif ! diff <(files_of "$twin") <(files_of "$(deb "$package")") >"$scratch/$package.diff"; then
      cat "$scratch/$package.diff" >&2
      fail "$package from debian/ does not hold the files of the CPack one (< CPack, > debian/)"
    fi
  done
fi

# Installed into a root of its own.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
debs=()
for package in $packages; do debs+=("$(deb "$package")"); done
if ! dpkg --root="$root" --log=/dev/null --force-not-root --force-depends --force-script-chrootless --no-triggers \
     -i "${debs[@]}" >"$scratch/dpkg.log" 2>&1; then
  cat "$scratch/dpkg.log" >&2
  echo "error: the packages did not install into $root" >&2
  exit 1
fi
libdir=$root/usr/lib/$multiarch
# The root's library folder stands for the system's, which the loader searches.
export LD_LIBRARY_PATH=$libdir
consumer=$source_dir/tests/release/consumer
check_output() {
  local name=$1 output
  shift
  if ! output=$("$@" 2>&1); then
    fail "$name failed: $output"
  elif ! grep -qx "model: Panasonic WV-CS850" <<<"$output" || ! grep -qx "compiled against kvdll.h $upstream" <<<"$output"; then
    fail "$name printed: $output"
  fi
}

if cmake -S "$consumer" -B "$scratch/cmake-consumer" -DCMAKE_PREFIX_PATH="$root/usr" >"$scratch/cmake-consumer.log" 2>&1 &&
   cmake --build "$scratch/cmake-consumer" >>"$scratch/cmake-consumer.log" 2>&1; then
  check_output "the find_package consumer" "$scratch/cmake-consumer/print_models"
  check_module=$(cat "$scratch/cmake-consumer/check_module.txt")
  [ "$check_module" = "$libdir/wvcs850/libwvcs850-check.so" ] || fail "wvcs850::check is $check_module"
else
  cat "$scratch/cmake-consumer.log" >&2
  fail "the find_package consumer did not build against the installed package"
fi

# pkg-config as on a system with the package in /usr: the system's folders
# are left out of what it prints, so an application's own libz, named after
# it, is the one linked. The root's folders come last, where a compiler
# searches the system's (the root's /usr stands for the system's).
myz=$scratch/myz
mkdir -p "$myz"
echo 'int myz_marker(void) { return 0; }' >"$myz/myz.c"
cc -shared -fPIC -Wl,-soname,libmyz-of-the-application.so.1 "$myz/myz.c" -o "$myz/libz.so"
ln -s libz.so "$myz/libmyz-of-the-application.so.1"
# The system's libz, in the library folder the package's lies in.
cc -shared -fPIC -Wl,-soname,libz-of-the-system.so.1 "$myz/myz.c" -o "$libdir/libz.so"
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
libs=$(pkg-config --libs wvcs850 | sed 's/ *$//') cflags=$(pkg-config --cflags wvcs850 | sed 's/ *$//')
[ "$libs" = "-lwvcs850" ] || fail "pkg-config --libs wvcs850 prints '$libs', not only -lwvcs850"
[ "$cflags" = "-I/usr/include/wvcs850" ] || fail "pkg-config --cflags wvcs850 prints '$cflags'"
[ "$(pkg-config --variable=checkmodule wvcs850)" = "/usr/lib/$multiarch/wvcs850/libwvcs850-check.so" ] ||
  fail "pkg-config's checkmodule is $(pkg-config --variable=checkmodule wvcs850)"
# shellcheck disable=SC2086  # the flags are meant to split into words
if cc -DKVDLL_FOLDER_INCLUDE "$consumer/print_models.c" $cflags $libs -L"$myz" -Wl,--no-as-needed -lz -L"$libdir" \
     -I"$root/usr/include" -o "$scratch/pkg-config-consumer" 2>"$scratch/pkg-config-consumer.log"; then
  check_output "the pkg-config consumer" env LD_LIBRARY_PATH="$libdir:$myz" "$scratch/pkg-config-consumer"
  readelf -d "$scratch/pkg-config-consumer" | grep -q 'libmyz-of-the-application.so.1' ||
    fail "the pkg-config consumer did not link the application's own libz: $(readelf -d "$scratch/pkg-config-consumer" | grep NEEDED)"
else
  cat "$scratch/pkg-config-consumer.log" >&2
  fail "the pkg-config consumer did not build"
fi
unset PKG_CONFIG_LIBDIR

# kvhost and the checking module, run from the root, from another folder.
marker=$scratch/before-run
touch "$marker"
sleep 1  # a later write gets a later time stamp
run_dir=$scratch/run
mkdir -p "$run_dir"
if ! output=$(cd "$run_dir" && "$root/usr/bin/kvhost" info 2>&1) ||
   ! grep -qxF "module      $libdir/libwvcs850.so.1" <<<"$output"; then
  fail "the installed kvhost did not load the module by its SONAME: $output"
fi
for module in "$libdir/libwvcs850.so.1" "$libdir/wvcs850/libwvcs850-check.so"; do
  if ! output=$(cd "$run_dir" && printf 'move 300 0 0\nwait 100\nstop\n' |
                "$root/usr/bin/kvhost" --module "$module" run - 2>&1); then
    fail "kvhost run with $module failed: $output"
  fi
done
for program in "$scratch/cmake-consumer/print_models" "$scratch/pkg-config-consumer"; do
  [ ! -x "$program" ] || (cd "$run_dir" && LD_LIBRARY_PATH="$libdir:$myz" "$program" >/dev/null 2>&1) || true
done
written=$(find "$root/usr" -newer "$marker")
[ -z "$written" ] || fail "written under /usr while the packages ran: $written"

if [ "$status" -eq 0 ]; then
  (cd "$scratch" && ls ./*.deb ./*.dsc | sed 's|^\./|  |')
  echo "lintian -I -E --pedantic: nothing but the overrides; the consumers build and run against the installed"
  echo "packages (pkg-config links the application's own libz); kvhost loads libwvcs850.so.1; nothing written under /usr"
fi
exit "$status"
