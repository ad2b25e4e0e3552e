#!/usr/bin/env bash
# Runs a Windows executable under Wine. The caller provides WINEPREFIX (scripts/test.sh
# makes a fresh one); without it, or with --own-prefix first, a throw-away prefix under a
# temporary HOME is made for this one run, so the real home folder is never touched.
set -euo pipefail
export WINEDEBUG=-all
if [ "${1:-}" = --own-prefix ]; then
  shift
  unset WINEPREFIX
fi
if [ -z "${WINEPREFIX:-}" ]; then
  scratch=$(mktemp -d)
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  export HOME="$scratch" WINEPREFIX="$scratch/wine"
  timeout 300 wineboot -u >/dev/null 2>&1 || true
fi
wine "$@"
