#!/usr/bin/env bash
# The sound output against a private PulseAudio server with a null sink, found
# the way a desktop's is (through $PULSE_RUNTIME_PATH, no $PULSE_SERVER):
#  - CPU of the player and of the server for its stream while an mp3 plays
#    30 s, next to gst-play-1.0 playing the same file into the same server;
#  - how long each of 20 track changes blocks the window's thread, on the
#    Pulse sink and on ALSA's sink (through ALSA's pulse plugin), and each of
#    100 Nexts on the Pulse sink.
#   bench/sound_output.sh [build-dir] [seconds]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-30}
for bench in bench_playback bench_track_change; do
    [ -x "$build/bench/$bench" ] || { echo "build first: $build/bench/$bench is missing" >&2; exit 1; }
done
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/pulse" "$work/home"
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/home" "$work/pulse/native" || exit 1
server=$sound_server_pid
reach_sound_server_as_a_desktop_does "$work" "$work/pulse/native"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
share() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

gst-launch-1.0 -q audiotestsrc num-buffers=$(( (seconds + 10) * 100 )) samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc bitrate=192 \
    ! filesink location="$work/long.mp3"

# The server's share over the middle of a run of `seconds`.
serverShare() { # pid-of-client
    sleep 2
    local s0 c0 s1 c1 span=$(( seconds - 4 ))
    s0=$(ticks "$server"); c0=$(ticks "$1")
    sleep "$span"
    s1=$(ticks "$server"); c1=$(ticks "$1")
    echo "$(share $((c1 - c0)) "$span") $(share $((s1 - s0)) "$span")"
}

echo "== CPU over $seconds s, mp3 into the server found through \$PULSE_RUNTIME_PATH (% of a core)"
"$build/bench/bench_playback" cpu "$work/long.mp3" "$seconds" desktop 2>/dev/null &
player=$!
read -r ours oursServer < <(serverShare "$player")
wait "$player" || true
gst-play-1.0 --no-interactive -q --audiosink=pulsesink "$work/long.mp3" </dev/null >/dev/null 2>&1 &
gstplay=$!
read -r theirs theirsServer < <(serverShare "$gstplay")
kill "$gstplay" 2>/dev/null || true
wait "$gstplay" 2>/dev/null || true
echo "player       $ours, server for its stream $oursServer"
echo "gst-play-1.0 $theirs, server for its stream $theirsServer"

echo "== GUI-thread block per track change, 20 changes (Next, Previous, double-click) of 4 mp3 files"
for i in 1 2 3 4; do
    gst-launch-1.0 -q audiotestsrc num-buffers=3000 samplesperbuffer=441 volume=0.3 \
        ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc bitrate=192 \
        ! filesink location="$work/$i.mp3"
    echo "$work/$i.mp3"
done > "$work/o_playlist.ini"
"$build/bench/bench_track_change" "$work" 20 pulsesink 2>/dev/null
"$build/bench/bench_track_change" "$work" 20 "alsasink device=pulse" 2>/dev/null
echo "== GUI-thread block per Next, 100 Nexts"
"$build/bench/bench_track_change" "$work" 100 pulsesink next 2>/dev/null
