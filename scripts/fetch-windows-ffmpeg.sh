#!/usr/bin/env bash
# Fetches the Windows build of ffmpeg (ffmpeg.exe, from the npm registry) that the Windows
# tagging test runs under Wine. Does nothing when it is already there. Run by
# scripts/test.sh for the windows preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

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
