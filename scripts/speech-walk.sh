#!/usr/bin/env bash
# A first import by keyboard, the list's levelling submenu and a few daily
# keys, as Orca speaks them: the player and Orca on a virtual X server with no
# window manager, a private session bus and sound server, speech-dispatcher's
# dummy module as the voice.
# Prints, per step, what Orca said (its debug log's speech lines).
#   bash scripts/speech-walk-setup.sh    # Orca and speech-dispatcher, once
#   bash scripts/speech-walk.sh build/src/ostrel-player
set -euo pipefail
player=$(realpath "${1:-build/src/ostrel-player}")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${OSTREL_SPEECH_INSIDE:-}" ]; then
    export OSTREL_SPEECH_INSIDE=1
    exec xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- bash "$0" "$player"
fi

home=$(mktemp -d)
# OSTREL_SPEECH_LOG=FILE keeps Orca's whole debug log there.
trap 'kill "${orca_pid:-}" "${player_pid:-}" "${bus_pid:-}" "${sound_server_pid:-}" 2>/dev/null || true
      [ -z "${OSTREL_SPEECH_LOG:-}" ] || cp "$home/orca.log" "$OSTREL_SPEECH_LOG"; rm -rf "$home"' EXIT
mkdir -p "$home/music" "$home/prefs" "$home/config/speech-dispatcher"
tone() {
    gst-launch-1.0 -q audiotestsrc num-buffers=$2 freq=$3 ! audioconvert ! lamemp3enc ! \
        filesink location="$1"
}
tone "$home/first.mp3" 2000 440
tone "$home/music/one.mp3" 2000 330
tone "$home/music/two.mp3" 2000 550
tone "$home/music/three.mp3" 2000 660
echo "$home/first.mp3" > "$home/o_playlist.ini"
source "$here/../bench/private_sound_server.sh"
start_sound_server "$home/pulse" "$home/pulse/native"
export PULSE_SERVER="unix:$home/pulse/native"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The folder picker opens in the desktop's music folder: Enter takes it.
printf 'XDG_MUSIC_DIR="%s"\n' "$home/music" > "$XDG_CONFIG_HOME/user-dirs.dirs"
cat > "$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AddModule "dummy" "sd_dummy" "dummy.conf"
DefaultModule dummy
AudioOutputMethod "pulse"
CONF

/usr/libexec/at-spi-bus-launcher --launch-immediately &
bus_pid=$!
sleep 1
orca --replace -u "$home/prefs" --debug-file "$home/orca.log" >/dev/null 2>&1 &
orca_pid=$!
sleep 4
(cd "$home" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$player") &
player_pid=$!
/usr/bin/python3 "$here/speech_walk.py" "$home/orca.log"
