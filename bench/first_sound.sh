#!/usr/bin/env bash
# Start of a track to its first audible sample, the player beside
# gst-play-1.0, on a private PulseAudio server whose only sink is a null sink
# and that has no other client; heard on the sink's monitor. A wav, whose
# first sample is sound, and an mp3 without an Info header, which begins with
# its codec's 25 ms of silence; the player's double-click (300 ms after the
# row was selected, as a hand takes), and its Play after a Stop (which starts
# the track again from its beginning, that silence included), and a Play in a
# window where nothing was done before (GStreamer set up by that Play).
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
gst-launch-1.0 -q audiotestsrc num-buffers=300 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$work/tone.wav"
for file in tone.wav tone.mp3; do
    echo "== $file"
    for how in player replay gst-play; do
        "$bench" "$how" "$work/$file" "$runs" quiet 2>&1 | grep -v -e QStandard -e '^run '
    done
    # A Play with nothing done before it in the window: one a process.
    for run in $(seq "$runs"); do
        "$bench" cold "$work/$file" 1 quiet 2>/dev/null | sed -n 's/.*first run \([0-9]*\) ms.*/\1/p'
    done | sort -n | awk '{ v[NR] = $1 } END { printf "cold: Play with nothing done before, median %d ms, max %d ms over %d starts\n", v[int((NR + 1) / 2)], v[NR], NR }'
done
