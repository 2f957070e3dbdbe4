#!/usr/bin/env bash
# The gap between tracks and the CPU share while playing, the latter next to
# gst-play-1.0 playing the same 3-minute mp3 into the same kind of sink.
#   bench/playback.sh [build-dir] [seconds]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-30}
bench="$build/bench/bench_playback"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tone() { # file seconds
    gst-launch-1.0 -q audiotestsrc num-buffers=$(( $2 * 44100 / 1024 )) samplesperbuffer=1024 \
        ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc bitrate=192 \
        ! filesink location="$1"
}

for i in 1 2 3 4; do tone "$work/$i.mp3" 2; echo "$work/$i.mp3"; done > "$work/o_playlist.ini"
echo "== gap between tracks (2 s tracks)"
"$bench" gap "$work" 2>/dev/null

tone "$work/long.mp3" 180
echo "== CPU over $seconds s, 3-minute mp3, fake sink with real timing"
"$bench" cpu "$work/long.mp3" "$seconds" 2>/dev/null
gst-play-1.0 --no-interactive -q --audiosink="fakesink sync=true" "$work/long.mp3" \
    </dev/null >/dev/null 2>&1 &
pid=$!
sleep 1
start=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$seconds"
end=$(awk '{print $14 + $15}' "/proc/$pid/stat")
kill "$pid"
wait "$pid" || true
ticks=$(getconf CLK_TCK)
awk -v t=$((end - start)) -v hz="$ticks" -v s="$seconds" \
    'BEGIN { printf "gst-play-1.0 cpu %.2f %% of a core over %d s\n", 100 * t / hz / s, s }'
