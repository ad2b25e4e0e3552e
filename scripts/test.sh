#!/usr/bin/env bash
# Builds and runs every test: Linux natively, the Windows build under Wine, the Linux
# tests again under AddressSanitizer+UBSan and under ThreadSanitizer, and a short run of
# every fuzz target (scripts/fuzz.sh runs them longer).
# Usage: scripts/test.sh [linux|windows|asan|tsan|fuzz]...   (default: all five)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(linux windows asan tsan fuzz)
for preset in "${presets[@]}"; do
  if [ "$preset" = windows ]; then scripts/fetch-windows-ffmpeg.sh; fi
done

# Tests never see the real home folder: every run gets a fresh one, and Wine its own
# prefix inside it (Wine links the user's Desktop, Music and Documents under HOME).
scratch=$(mktemp -d)
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home"
mkdir -p "$HOME"

for preset in "${presets[@]}"; do
  echo "== $preset =="
  started=$SECONDS
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = windows ]; then
    export WINEPREFIX="$scratch/wine" WINEDEBUG=-all
    # A test started on an uninitialised prefix can hang: initialise it first.
    timeout 300 wineboot -u >/dev/null 2>&1 || true
  fi
  ctest --preset "$preset" -j2
  echo "== $preset: $((SECONDS - started)) s =="
done
