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
cmake --build --preset linux --target tunevane_demo tunevane_standin tunevane_stub_ytdlp

root="$PWD/build/demo"
home="$root/home"
state="$root/standin"  # generated media, the request log; kept between runs
mkdir -p "$home" "$state"

# The stand-ins announce themselves with one "ready" line once they listen.
exec 3< <(exec build/linux/tests/standin/tunevane_standin --scenario demo/scenario.json \
  --state "$state" --ports 28527,28528,28529,28530)
standin=$!
trap 'kill "$standin" 2>/dev/null || true' EXIT
if ! read -r _ <&3; then
  echo "The stand-in services did not start." >&2
  exit 1
fi

# The stand-in yt-dlp in pass-through, first on the program's PATH: it answers searches
# from the stand-ins' index and hands everything else to the real yt-dlp.
real_ytdlp=$(command -v yt-dlp) || { echo "yt-dlp is not installed." >&2; exit 1; }
mkdir -p "$state/bin"
cp build/linux/tests/standin/tunevane_stub_ytdlp "$state/bin/yt-dlp"
ln -sfn ../index.json "$state/bin/index.json"
printf '%s\n' "$real_ytdlp" >"$state/bin/pass-through.txt"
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
