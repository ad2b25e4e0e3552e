#!/usr/bin/env bash
# The offline demo: one complete library sync against stand-in services on loopback.
# Installs what it needs, builds, starts the stand-ins (catalogue, Spotify, media made with
# ffmpeg), runs the program with a home folder under build/demo, prints the library it
# made as a tree and stops the stand-ins. Run it again: nothing is left to download.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ -e /app/playlists ]; then
  echo "/app/playlists exists here; the program would use it instead of the demo folder." >&2
  exit 1
fi

cmake --preset linux >/dev/null
cmake --build --preset linux --target tunevane_demo tunevane_standin

root="$PWD/build/demo"
home="$root/home"
state="$root/standin"  # generated media, the request log; kept between runs
mkdir -p "$home" "$state"

# The stand-ins announce themselves with one "ready" line once they listen.
exec 3< <(exec build/linux/tests/standin/tunevane_standin --scenario demo/scenario.json \
  --state "$state" --ports 28527,28528,28529,28530 --ytdlp-front "$state/bin")
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
if ! read -r _ <&3; then
  echo "The stand-in services did not start." >&2
  exit 1
fi

# Searches go through the yt-dlp front; everything else through the real yt-dlp.
set +e
HOME="$home" PATH="$state/bin:$PATH" build/linux/demo/tunevane_demo </dev/null
status=$?
set -e

library="$home/Desktop/playlists"
echo
echo "Library: $library"
(cd "$library" && find . -mindepth 1 | LC_ALL=C sort | while IFS= read -r path; do
  depth=$(($(tr -cd / <<<"$path" | wc -c) - 1))
  line="$(basename "$path")"
  if [ -f "$path" ] && [[ "$path" == *.mp3 || "$path" == *.wav ]]; then
    # The tags as read back from the file itself.
    tags=$(ffprobe -v error -show_entries format_tags=title,artist,album \
      -of default=noprint_wrappers=1 "file:$path" | sed 's/^TAG://' | paste -sd ';' -)
    [ -n "$tags" ] && line="$line  [${tags//;/, }]"
  fi
  printf '%*s%s\n' $((depth * 4)) '' "$line"
done)
exit "$status"
