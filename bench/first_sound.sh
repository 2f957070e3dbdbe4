#!/usr/bin/env bash
# Start of a track to its first audible sample, the player beside
# gst-play-1.0, on a private PulseAudio server whose only sink is a null sink
# and that has no other client; heard on the sink's monitor.
#   bench/first_sound.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-10}
bench="$build/bench/bench_first_sound"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

mkdir -p "$work/home"
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/home" "$work/native" sink_name=quiet || exit 1
server=$sound_server_pid
export PULSE_SERVER="unix:$work/native"

gst-launch-1.0 -q audiotestsrc num-buffers=300 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=bitrate bitrate=128 cbr=true \
    ! filesink location="$work/tone.mp3"
"$bench" player "$work/tone.mp3" "$runs" quiet 2>&1 | grep -v QStandard
"$bench" gst-play "$work/tone.mp3" "$runs" quiet 2>&1 | grep -v QStandard
