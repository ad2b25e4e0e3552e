#!/usr/bin/env bash
# Installs what building and testing need on a fresh Debian 12 machine: Debian's packages,
# and the Windows build of ffmpeg (ffmpeg.exe, from the npm registry) that the Windows
# tagging test runs under Wine. Does nothing when everything is already there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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

# ffmpeg.exe, pinned by version and checksum, into build/tools/ffmpeg-win32-x64 (where the
# Windows tests look for it: TUNEVANE_WINDOWS_FFMPEG). The package declares itself for
# Windows only, so it is fetched with `npm pack` and unpacked here rather than installed.
ffmpeg_package=@ffmpeg-installer/win32-x64@4.1.0
ffmpeg_sha512=0ebb79bb6bf30e720e35fe191242ad1656efc23eab237931c350a4f5fa6e766b606992070f8b9cb160769426415d1c4981747ed88312b62fb8aed3380b8ad782
ffmpeg_dir="$root/build/tools/ffmpeg-win32-x64"
fetch_windows_ffmpeg() {  # $1: a scratch folder
  local tarball
  tarball=$(cd "$1" && npm_config_cache="$1/cache" npm pack --loglevel=error "$ffmpeg_package") &&
    [ "$(sha512sum <"$1/$tarball" | cut -d' ' -f1)" = "$ffmpeg_sha512" ] &&
    tar -xzf "$1/$tarball" -C "$1" package/ffmpeg.exe &&
    mkdir -p "$ffmpeg_dir" &&
    mv "$1/package/ffmpeg.exe" "$ffmpeg_dir/ffmpeg.exe" &&
    echo "$ffmpeg_sha512" >"$ffmpeg_dir/sha512"
}
if [ "$(cat "$ffmpeg_dir/sha512" 2>/dev/null)" != "$ffmpeg_sha512" ] || [ ! -f "$ffmpeg_dir/ffmpeg.exe" ]; then
  echo "Fetching ffmpeg.exe ($ffmpeg_package)"
  rm -f "$ffmpeg_dir/sha512"
  scratch=$(mktemp -d)
  fetched=0
  fetch_windows_ffmpeg "$scratch" || fetched=$?
  rm -rf "$scratch"
  if [ "$fetched" -ne 0 ]; then
    # CI must run the test it feeds; elsewhere the test skips and says why.
    if [ "${CI:-}" = true ]; then
      echo "cannot fetch $ffmpeg_package" >&2
      exit 1
    fi
    echo "warning: cannot fetch $ffmpeg_package; the Windows tagging test will skip" >&2
  fi
fi
