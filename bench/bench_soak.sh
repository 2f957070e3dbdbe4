#!/usr/bin/env bash
# Soak: 500 (or the given number of) tracks of 0.2 s, mp3 and wav, played end
# to end through the window and the GStreamer device into a fake sink; prints
# resident memory and open descriptors as the tracks go by.
#   bench/bench_soak.sh [build-dir] [tracks]
set -euo pipefail
build=$(realpath "${1:-build}")
tracks=${2:-500}
bench="$build/bench/bench_soak"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Ten different tones (five mp3 without a Xing header, five wav); the tracks
# are copies of them, each its own file.
tone() { # file frequency encoder...
    local file=$1 freq=$2
    shift 2
    gst-launch-1.0 -q audiotestsrc num-buffers=20 samplesperbuffer=441 freq="$freq" volume=0.3 \
        ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! "$@" ! filesink location="$file"
}
for i in 0 1 2 3 4; do
    tone "$work/tone$i.mp3" $((300 + 100 * i)) lamemp3enc target=bitrate bitrate=128 cbr=true
    tone "$work/tone$i.wav" $((350 + 100 * i)) audio/x-raw,format=S16LE ! wavenc
done
mkdir "$work/tracks"
for ((n = 0; n < tracks; n++)); do
    if ((n % 2)); then ext=wav; else ext=mp3; fi
    name=$(printf '%s/tracks/%04d track.%s' "$work" "$n" "$ext")
    cp "$work/tone$((n / 2 % 5)).$ext" "$name"
    echo "$name"
done > "$work/o_playlist.ini"

QT_QPA_PLATFORM=offscreen "$bench" "$work"
