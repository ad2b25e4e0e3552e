#!/usr/bin/env bash
# Builds the program (Linux) and runs it: one complete run of the library sync.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tunevane
exec build/linux/tunevane
