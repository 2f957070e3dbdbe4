#!/usr/bin/env bash
# Runs dialog_focus.py against the real player: a virtual X server with no
# window manager, a private session bus and its accessibility bus, a home
# folder of its own with a short playlist and a folder of files to import.
#   bash tests/app/dialog-focus.sh build/src/ostrel-player
set -euo pipefail
player=$(realpath "${1:-build/src/ostrel-player}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${OSTREL_ATSPI_INSIDE:-}" ]; then
    export OSTREL_ATSPI_INSIDE=1
    exec xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- bash "$0" "$player"
fi

home=$(mktemp -d)
trap 'kill "${player_pid:-}" "${bus_pid:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
mkdir -p "$home/music/inner"
for name in one two three; do : > "$home/music/$name.mp3"; done
: > "$home/music/inner/four.mp3"
for i in 1 2 3 4 5; do echo "/music/focus/$i.mp3"; done > "$home/o_playlist.ini"
printf '#EXTM3U\n/music/focus/6.mp3\n' > "$home/more.m3u8"
export XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
# The pickers open in the desktop's music folder.
mkdir -p "$XDG_CONFIG_HOME"
printf 'XDG_MUSIC_DIR="%s"\n' "$home/music" > "$XDG_CONFIG_HOME/user-dirs.dirs"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus_pid=$!
(cd "$home" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$player") &
player_pid=$!
OSTREL_FOCUS_HOME="$home" /usr/bin/python3 "$here/dialog_focus.py"
