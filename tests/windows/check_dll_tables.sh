#!/usr/bin/env bash
# Fails unless the DLL (or program) is a stripped x86-64 image that exports
# exactly the expected names (none for a program: /dev/null) and imports only
# DLLs on the allowed lists (shell patterns, compared without regard to case).
#   check_dll_tables.sh OBJDUMP DLL EXPECTED-EXPORTS ALLOWED-IMPORTS...
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: check_dll_tables.sh OBJDUMP DLL EXPECTED-EXPORTS ALLOWED-IMPORTS..." >&2
  exit 2
fi
objdump=$1 dll=$2 expected=$3
shift 3
allowed=("$@")
tables=$("$objdump" -p "$dll")
status=0

if ! grep -q 'file format pei-x86-64' <<<"$tables"; then
  echo "error: $dll is not an x86-64 PE image" >&2
  status=1
fi

if ! grep -q 'symbols stripped' <<<"$tables"; then
  echo "error: $dll still carries its symbol table (not stripped)" >&2
  status=1
fi

exports=$(awk '/^\[Ordinal\/Name Pointer\] Table/ {in_table = 1; next}
               in_table && /^\s*$/ {in_table = 0}
               in_table {print $NF}' <<<"$tables" | sort)
if ! diff <(sort "$expected") <([ -z "$exports" ] || printf '%s\n' "$exports"); then
  echo "error: exports of $dll differ from $expected (< expected, > found)" >&2
  status=1
fi

imports=$(awk '/DLL Name:/ {print $3}' <<<"$tables")
shopt -s nocasematch
for name in $imports; do
  permitted=no
  while read -r pattern; do
    # shellcheck disable=SC2053  # the pattern is meant to match as a glob
    [ -n "$pattern" ] && [[ $name == $pattern ]] && permitted=yes
  done < <(cat "${allowed[@]}")
  if [ "$permitted" = no ]; then
    echo "error: $dll imports $name, which is not on ${allowed[*]}" >&2
    status=1
  fi
done

if [ "$status" -eq 0 ]; then
  echo "$dll: $(wc -l <"$expected") exports as expected; imports only" $imports
fi
exit "$status"
