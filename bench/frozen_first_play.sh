#!/usr/bin/env bash
# The first Play while the sound server is stopped (SIGSTOP): how long the
# window is held and when the player says the output does not answer. A
# private PulseAudio server with one null sink, a fresh one for each run.
#   bench/frozen_first_play.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-3}
bench="$build/bench/bench_frozen_first_play"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() {
    [ -n "$server" ] && { kill -CONT "$server"; kill "$server"; } 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/private_sound_server.sh"
gst-launch-1.0 -q audiotestsrc num-buffers=1000 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$work/tone.wav"
for run in $(seq "$runs"); do
    rm -rf "$work/home" "$work/native"
    mkdir -p "$work/home"
    start_sound_server "$work/home" "$work/native" sink_name=quiet || exit 1
    server=$sound_server_pid
    PULSE_SERVER="unix:$work/native" "$bench" "$work/tone.wav" "$server" 2>/dev/null
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null || true
    server=""
done
