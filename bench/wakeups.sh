#!/usr/bin/env bash
# How often the player's threads wake, idle, playing, paused and stopped: the
# context switches of all its threads per second over a span in each state
# (as powertop counts wake-ups; threads that end during a span are left out), beside gst-play-1.0 playing the same file. The player runs as a user starts it, on a private PulseAudio with
# a null sink and a session bus of its own, and is driven over MPRIS.
#   bench/wakeups.sh [build-dir] [seconds]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
player="$build/src/ostrel-player"
[ -x "$player" ] || { echo "build first: $player is missing" >&2; exit 1; }
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing" >&2; exit 1; }
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${WAKEUPS_OWN_BUS:-}" ]; then
    exec env WAKEUPS_OWN_BUS=1 dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
server="" pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/server" "$work/pulse/native" || exit 1
server=$sound_server_pid
export PULSE_SERVER="unix:$work/pulse/native"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

gst-launch-1.0 -q audiotestsrc num-buffers=$(( (6 * seconds + 20) * 100 )) samplesperbuffer=441 \
    volume=0.3 ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$work/long.wav"
mkdir -p "$work/home"
echo "$work/long.wav" > "$work/home/o_playlist.ini"

# "tid switches" for every thread of a process.
switches() {
    for status in /proc/"$1"/task/*/status; do
        awk -v tid="$(basename "$(dirname "$status")")" \
            '/ctxt_switches/ { s += $2 } END { print tid, s + 0 }' "$status" 2>/dev/null || true
    done
}
# Wake-ups per second over the span: each thread's switches since the span
# began (all of them for a thread that began during it); a thread that ended
# during the span is not counted, so this is a lower bound.
rate() { # pid
    switches "$1" >"$work/before"
    sleep "$seconds"
    switches "$1" >"$work/after"
    awk -v s="$seconds" 'NR == FNR { before[$1] = $2; next }
        { total += $2 - ($1 in before ? before[$1] : 0) }
        END { printf "%.1f", total / s }' "$work/before" "$work/after"
}
mpris() {
    gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 --method "org.mpris.MediaPlayer2.Player.$1" >/dev/null
}

(cd "$work/home" && exec "$player" >/dev/null 2>&1) &
pid=$!
for _ in $(seq 100); do
    gdbus introspect --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 2
idle=$(rate "$pid")
mpris Play; sleep 2
playing=$(rate "$pid")
mpris Pause; sleep 1
paused=$(rate "$pid")
mpris Stop; sleep 1
stopped=$(rate "$pid")
kill "$pid"; wait "$pid" 2>/dev/null || true
pid=""

# gst-play-1.0 playing the same file into the same server.
gst-play-1.0 --no-interactive -q --audiosink=pulsesink "$work/long.wav" </dev/null >/dev/null 2>&1 &
pid=$!
sleep 2
gstPlaying=$(rate "$pid")
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
pid=""

echo "== wake-ups per second over $seconds s (context switches of all threads)"
printf '%-14s %8s %8s %8s %8s\n' "" idle playing paused stopped
printf '%-14s %8s %8s %8s %8s\n' player "$idle" "$playing" "$paused" "$stopped"
printf '%-14s %8s %8s %8s %8s\n' gst-play-1.0 - "$gstPlaying" - -
