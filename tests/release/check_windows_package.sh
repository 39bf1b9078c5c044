#!/usr/bin/env bash
# Makes the Windows package of a build tree (the same configuration
# `cpack --preset mingw` uses) twice, from two staging folders into two
# output folders, checks that both runs give the same bytes, its checksum
# file and that it holds exactly the files a Windows integrator gets (the
# third-party notices among them), unpacks it
# into an empty folder and there, under wine, runs the DLL's loader test and
# the version resource test of the DLL and kvhost.exe, and the unpacked
# kvhost.exe's info with its default module, started from another folder: the
# zip alone must be enough. The test programs are static executables placed
# beside the DLL.
#   check_windows_package.sh CPACK-CONFIG SCRATCH-DIR VERSION WINE TEST-PROGRAM...
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: check_windows_package.sh CPACK-CONFIG SCRATCH-DIR VERSION WINE TEST-PROGRAM..." >&2
  exit 2
fi
config=$1 scratch=$2 version=$3 wine=$4
shift 4
rm -rf "$scratch"
mkdir -p "$scratch/unpacked"

source "$(dirname "$0")/pack_twice.sh"
pack_twice "$config" "$scratch" packages again
name=wvcs850-$version-win64
zip=$scratch/packages/$name.zip
if [ ! -f "$zip" ]; then
  echo "error: no $name.zip among: $(cd "$scratch/packages" && ls)" >&2
  exit 1
fi
if ! (cd "$scratch/packages" && sha256sum --check --strict "$name.zip.sha256"); then
  echo "error: the checksum file of $name.zip is missing or does not match" >&2
  exit 1
fi
for file in "$name.zip" "$name.zip.sha256"; do
  if ! cmp "$scratch/packages/$file" "$scratch/again/$file"; then
    echo "error: $file differs between two runs (not reproducible)" >&2
    exit 1
  fi
done

# Exactly these files: kvhost.exe installs beside the DLL.
expected=$(printf "$name/%s\n" CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES checking-module.md \
  include/kvdll.h include/kvdll_api.h kvhost.exe wvcs850-check.dll wvcs850.dll | sort)
found=$(cmake -E tar tf "$zip" | grep -v '/$' | sort)
if [ "$found" != "$expected" ]; then
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$found") >&2 || true
  echo "error: $name.zip does not hold exactly the expected files (< expected, > found)" >&2
  exit 1
fi

(cd "$scratch/unpacked" && cmake -E tar xf "$zip")
folder=$scratch/unpacked/$name
status=0
for program in "$@"; do
  cp "$program" "$folder/"
  echo "--- $(basename "$program") beside the unpacked DLL"
  if ! (cd "$folder" && "$wine" "./$(basename "$program")"); then
    echo "error: $(basename "$program") failed against the unpacked DLL" >&2
    status=1
  fi
done

# The tool finds the DLL beside itself and reads the DLL's version resource.
echo "--- kvhost.exe info, the unpacked tool with its default module"
if ! output=$(cd "$scratch" && "$wine" "$folder/kvhost.exe" info 2>&1); then
  echo "$output" >&2
  echo "error: the unpacked kvhost.exe info failed" >&2
  status=1
elif ! grep -q '^models .*Panasonic WV-CS850' <<<"$output" ||
     ! grep -E '^module ' <<<"$output" | grep -qF "\\$name\\wvcs850.dll" ||
     ! grep -qF "version     $version.0, from the file's version resource" <<<"$output"; then
  echo "error: the unpacked kvhost.exe info did not show the unpacked DLL, its models and its version $version.0" >&2
  status=1
else
  grep -E '^(module|version|models) ' <<<"$output"
fi
[ "$status" -eq 0 ] && echo "$name.zip: checksum matches, the expected files, the unpacked DLL and kvhost.exe pass"
exit "$status"
