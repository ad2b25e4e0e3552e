#!/usr/bin/env bash
# Benchmarks, on demand: builds the program against the stand-in services and prints the
# three measurements with their floors and ratios. Work happens under build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target tunevane_bench tunevane_standin tunevane_stub_ytdlp \
  tunevane_stub_ffmpeg bench_floor
exec python3 bench/bench.py "$@"
