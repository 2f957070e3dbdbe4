#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshots/) of the real window under a
# virtual X server: a music folder of generated tones with one file missing,
# its third track playing on the real GStreamer device, then the list saved as
# a playlist there. The folder should be an ordinary one, since its path shows
# in the status bar; it must not hold a playlist already.
#   scripts/take-screenshots.sh [music folder] [build folder]
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
music="${1:-$HOME/Музика}"
build="${2:-$repo/build}"
tool="$build/docs/screenshots/ostrel-screenshots"
[ -x "$tool" ] || { echo "take-screenshots: build $tool first (make build)" >&2; exit 1; }
[ -e "$music/o_playlist.ini" ] && { echo "take-screenshots: $music already holds a playlist" >&2; exit 1; }
mkdir -p "$music"

tone() { # name seconds
  ffmpeg -loglevel error -y -f lavfi -i "sine=frequency=440:duration=$2" -ac 2 -b:a 128k "$music/$1"
}
names=("01 Вступ.mp3" "02 Ранок.mp3" "03 Дорога додому.mp3" "04 Злива.mp3"
  "05 Перехрестя.mp3" "06 Зниклий файл.mp3" "07 Вечір.mp3")
: >"$music/o_playlist.ini"
for name in "${names[@]}"; do
  case "$name" in
  06*) ;;                    # listed, never made: its row is drawn as missing
  03*) tone "$name" 185 ;;   # the one that plays: long enough to be caught mid-way
  *) tone "$name" 5 ;;
  esac
  printf '%s\n' "$music/$name" >>"$music/o_playlist.ini"
done

LC_ALL=C.UTF-8 xvfb-run -a -s '-screen 0 1024x768x24' \
  env QT_QPA_PLATFORM=xcb "$tool" "$music" "$repo/docs/screenshots"
