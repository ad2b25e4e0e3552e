#!/usr/bin/env bash
# Runs a Windows executable under Wine. The caller provides WINEPREFIX (scripts/test.sh
# makes a fresh one); without it a throw-away prefix under a temporary HOME is used, so the
# real home folder is never touched.
set -euo pipefail
export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
  scratch=$(mktemp -d)
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  export HOME="$scratch" WINEPREFIX="$scratch/wine"
  timeout 300 wineboot -u >/dev/null 2>&1 || true
fi
wine "$@"
