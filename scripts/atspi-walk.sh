#!/usr/bin/env bash
# Walks the player's window as a screen reader sees it, over AT-SPI, with a
# real client (pyatspi), on a private session bus and a virtual X server:
#   bash scripts/atspi-walk.sh build/src/ostrel-player
# Prints the tree of roles and names, then checks the controls' names, the
# playlist's rows, the window's role and title, the playing row's state and
# that a status message comes as a notification, and that Tab into the list
# puts the focus on its row; exits non-zero when one is wrong.
set -euo pipefail
player=$(realpath "${1:-build/src/ostrel-player}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${OSTREL_ATSPI_INSIDE:-}" ]; then
    export OSTREL_ATSPI_INSIDE=1
    exec xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- bash "$0" "$player"
fi

home=$(mktemp -d)
trap 'kill "${player_pid:-}" "${bus_pid:-}" "${sound_server_pid:-}" 2>/dev/null || true; rm -rf "$home"' EXIT
# Row 1 is a real file, played into a private sound server; the rest need not exist.
gst-launch-1.0 -q audiotestsrc num-buffers=400 ! audioconvert ! lamemp3enc ! \
    filesink location="$home/1.mp3"
{ echo "$home/1.mp3"; for i in $(seq 2 12); do echo "/music/walk/$i.mp3"; done; } \
    > "$home/o_playlist.ini"
source "$here/../bench/private_sound_server.sh"
start_sound_server "$home/pulse" "$home/pulse/native"
export PULSE_SERVER="unix:$home/pulse/native"

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus_pid=$!
(cd "$home" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$player") &
player_pid=$!
/usr/bin/python3 "$here/atspi_walk.py"
