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
    # The first start fills the prefix; it takes a few seconds.
    "$tool" wineboot --init
    # One server for the whole run, apart from every test: a server that a
    # test's program starts keeps that program's standard output and error
    # open after it exits, and takes a pty it opens as its terminal.
    server="$(dirname "$tool")/wineserver"
    "$server" -k 2>/dev/null || true
    "$server" --persistent=60 </dev/null >/dev/null 2>&1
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
