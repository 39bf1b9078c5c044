#!/usr/bin/env bash
# Fails unless the shared object exports exactly the names hosts bind to.
#   check_exports.sh LIBRARY EXPECTED-LIST
set -euo pipefail
library=$1
expected=$2
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
if ! diff <(sort "$expected") <(printf '%s\n' "$actual"); then
  echo "error: $library exports differ from $expected (< expected, > found)" >&2
  exit 1
fi
echo "exports of $library: $(wc -l < "$expected") names, as expected"
