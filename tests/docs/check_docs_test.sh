#!/usr/bin/env bash
# The documents check fails, naming the place, on each fault it is there to
# catch: a link that leads nowhere, an anchor no heading has, a path in
# backticks that does not exist, a command to try that fails, and a ctest
# filter that selects no test. Each fault alone, in a small tree of its own.
#   check_docs_test.sh CHECK-DOCS BUILD-FOLDER
set -euo pipefail
check=$1 build=$(cd "$2" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# row NAME EXPECTED-MESSAGE FILE CONTENT: a tree of README.md and FILE; the
# check must exit 1 and print the message.
row() {
  local name=$1 expected=$2 file=$3 content=$4 tree=$scratch/$1 output status=0
  mkdir -p "$tree/docs"
  printf '# Title\n\n## A section\n\nSee [the section](#a-section) and [docs](docs/).\n' >"$tree/README.md"
  printf '%s\n' "$content" >"$tree/$file"
  git -C "$tree" init -q && git -C "$tree" add -A
  output=$(KVDLL_TEST_BUILD=$build python3 "$check" --root "$tree" --build "$scratch/no-build" 2>&1) || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF -- "$expected" <<<"$output"; then
    echo "FAIL $name: exit $status, expected 1 and '$expected' in:"
    printf '%s\n' "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok   $name: $(grep -F -- "$expected" <<<"$output" | head -1)"
  fi
}

row broken-link "docs/guide.md:3: the link ../nowhere.md leads nowhere" docs/guide.md \
  "# Guide"$'\n\n'"Read [this](../nowhere.md)."
row broken-anchor "names no heading of README.md" docs/guide.md \
  "# Guide"$'\n\n'"Read [this](../README.md#no-such-section)."
row missing-path "docs/guide.md:3: \`docs/missing.txt\` does not exist" docs/guide.md \
  "# Guide"$'\n\n'"The file \`docs/missing.txt\` holds it."
row failing-command "docs/guide.md:4: \`false\` exited 1" docs/guide.md \
  "# Guide"$'\n\n'"\`\`\`sh try"$'\n'"false"$'\n'"\`\`\`"
row empty-filter "selects no test" docs/guide.md \
  "# Guide"$'\n\n'"\`\`\`sh try"$'\n'"ctest --test-dir \"\$KVDLL_TEST_BUILD\" -R '^NoSuchTestAnywhere\$'"$'\n'"\`\`\`"

# And the sound tree passes.
tree=$scratch/sound
mkdir -p "$tree/docs"
printf '# Title\n\n## A section\n\nSee [the section](#a-section), `docs/guide.md`.\n' >"$tree/README.md"
printf '# Guide\n\n```sh try\ntrue\n```\n' >"$tree/docs/guide.md"
git -C "$tree" init -q && git -C "$tree" add -A
if ! python3 "$check" --root "$tree" --build "$scratch/no-build" >/dev/null 2>&1; then
  echo "FAIL sound tree: the check found a problem where there is none"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
