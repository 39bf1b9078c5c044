#!/usr/bin/env bash
# Creates a fresh wine prefix for a test run, or stops its wineserver and
# removes it afterwards.
#   wine_prefix.sh create PREFIX WINE
#   wine_prefix.sh remove PREFIX WINESERVER
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: wine_prefix.sh create|remove PREFIX WINE|WINESERVER" >&2
  exit 2
fi
action=$1
export WINEPREFIX=$2
tool=$3
case $action in
  create)
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    # One server for the whole run, with the helper processes (services,
    # devices) that the first start leaves running, all apart from every
    # test: started by a test's program, they would hold its standard output
    # and error open after it exits, and take a pty it opens as their
    # terminal.
    "$(dirname "$tool")/wineserver" --persistent=60 </dev/null >/dev/null 2>&1
    # The first start fills the prefix; it takes a few seconds.
    if ! "$tool" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
      cat "$WINEPREFIX/wineboot.log" >&2
      exit 1
    fi
    ;;
  remove)
    "$tool" -k 2>/dev/null || true  # no server left is fine
    rm -rf "$WINEPREFIX"
    ;;
  *)
    echo "error: unknown action '$action' (expected create or remove)" >&2
    exit 2
    ;;
esac
