#!/usr/bin/env bash
# Builds the open-to-playing benchmark optimised and runs it on generated
# 3-minute mp3 files: constant bit rate without a Xing header (its length is
# estimated at open) and variable bit rate with one.
#   bench/open_to_playing.sh [build-dir] [runs]   (defaults: build-bench, 20)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build-bench}"
runs="${2:-20}"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_open_to_playing -j"$(nproc)" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# 18000 buffers of 10 ms: 180 s of a 440 Hz tone.
tone="audiotestsrc num-buffers=18000 samplesperbuffer=441 volume=0.3 ! audio/x-raw,rate=44100,channels=2"
gst-launch-1.0 -q $tone ! lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink location="$work/cbr.mp3"
gst-launch-1.0 -q $tone ! lamemp3enc target=quality quality=4 ! xingmux ! filesink location="$work/vbr.mp3"

for mode in cold warm; do
    "$build/bench/bench_open_to_playing" "$work/cbr.mp3" "$runs" "fakesink sync=true" "$mode"
    "$build/bench/bench_open_to_playing" "$work/vbr.mp3" "$runs" "fakesink sync=true" "$mode"
done
