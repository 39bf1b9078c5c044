#!/usr/bin/env bash
# Installs the build tree into an empty prefix, checks what lands there, and
# builds and runs two programs outside the tree against it: one through the
# CMake package (find_package + wvcs850::wvcs850), one through pkg-config.
# A request for a later major version must not find the package.
#   check_install.sh BUILD-DIR CONSUMER-SOURCE SCRATCH-DIR C-COMPILER VERSION LIBDIR
set -euo pipefail
if [ $# -ne 6 ]; then
  echo "usage: check_install.sh BUILD-DIR CONSUMER-SOURCE SCRATCH-DIR C-COMPILER VERSION LIBDIR" >&2
  exit 2
fi
build=$1 consumer=$2 scratch=$3 cc=$4 version=$5 libdir=$6
major=${version%%.*}
rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
status=0
fail() { echo "error: $*" >&2; status=1; }

cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"

source "$(dirname "$0")/installed_files.sh"
mapfile -t expected < <(installed_files "$libdir" "$version")
for entry in "${expected[@]}"; do
  file=${entry%% -> *}
  if [ "$file" != "$entry" ]; then
    target=${entry#* -> }
    [ "$(readlink "$prefix/$file" 2>/dev/null)" = "$target" ] || fail "$file is not a link to $target"
  else
    [ -f "$prefix/$file" ] || fail "$file was not installed"
  fi
done
headers=$(cd "$prefix" && find . -name '*.h' | sort)
[ "$headers" = "$(printf './include/%s\n' kvdll.h kvdll_api.h)" ] ||
  fail "headers installed besides include/kvdll.h and kvdll_api.h: $headers"
soname=$(readelf -d "$prefix/$libdir/libwvcs850.so.$version" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "libwvcs850.so.$major" ] || fail "SONAME is '$soname', expected libwvcs850.so.$major"

# Both consumers print the model list of the library they linked.
check_output() {
  local name=$1 program=$2 output
  if ! output=$("$program" 2>&1); then
    fail "$name consumer failed: $output"
  elif ! grep -qx "model: Panasonic WV-CS850" <<<"$output" || ! grep -qx "compiled against kvdll.h $version" <<<"$output"; then
    fail "$name consumer printed: $output"
  else
    echo "$name consumer:"
    sed 's/^/  /' <<<"$output"
  fi
}

if cmake -S "$consumer" -B "$scratch/cmake-consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
     >"$scratch/cmake-consumer.log" 2>&1 &&
   cmake --build "$scratch/cmake-consumer" >>"$scratch/cmake-consumer.log" 2>&1; then
  check_output "find_package" "$scratch/cmake-consumer/print_models"
else
  cat "$scratch/cmake-consumer.log" >&2
  fail "the find_package consumer did not build"
fi

if cmake -S "$consumer" -B "$scratch/cmake-later-major" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
     -DWANTED_VERSION=$((major + 1)).0 >"$scratch/cmake-later-major.log" 2>&1; then
  fail "find_package(wvcs850 $((major + 1)).0) accepted version $version"
fi

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2086  # the flags are meant to split into words
if flags=$(pkg-config --cflags --libs wvcs850) &&
   "$cc" "$consumer/print_models.c" $flags -Wl,-rpath,"$(pkg-config --variable=libdir wvcs850)" \
     -o "$scratch/pkg-config-consumer" 2>"$scratch/pkg-config-consumer.log"; then
  check_output "pkg-config" "$scratch/pkg-config-consumer"
else
  cat "$scratch/pkg-config-consumer.log" >&2 || true
  fail "the pkg-config consumer did not build"
fi

# The installed tool finds the installed module by itself, from any folder,
# and tells its version from the file its link leads to.
if ! output=$(cd "$scratch" && "$prefix/bin/kvhost" info 2>&1) || ! grep -q "Panasonic WV-CS850" <<<"$output"; then
  fail "the installed kvhost did not find its module: $output"
elif ! grep -qxF "version     $version, from the file name libwvcs850.so.$version" <<<"$output"; then
  fail "the installed kvhost did not show the module's version $version: $output"
fi

[ "$status" -eq 0 ] && echo "install into $prefix: every file in place; both consumers run; kvhost finds its module"
exit "$status"
