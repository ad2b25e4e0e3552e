#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine, from Debian's
# packages (npm too, where no npm is on PATH: scripts/fetch-windows-ffmpeg.sh uses it).
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libcurl4-openssl-dev nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev
  g++-mingw-w64-x86-64-posix
  wine wine64
  yt-dlp ffmpeg
  clang-16 libclang-rt-16-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A Node.js from elsewhere may bring its own npm, which Debian's npm would clash with.
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
