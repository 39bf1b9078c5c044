# shellcheck shell=bash
# Sourced by the package checks: the relative links of the Markdown
# documents in a folder that lead nowhere, one "DOCUMENT: TARGET" a line.
#   broken_links FOLDER
broken_links() {
  local folder=$1 document target
  for document in "$folder"/*.md; do
    [ -e "$document" ] || continue
    grep -o '\](\([^)#]*\)[^)]*)' "$document" | sed 's/^](\([^)#]*\).*/\1/' | grep -v -e '^$' -e '^[a-z]*:' |
      while read -r target; do
        [ -e "$folder/$target" ] || echo "$(basename "$document"): $target"
      done
  done
}
