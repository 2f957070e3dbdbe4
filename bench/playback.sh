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
echo "== silence heard between tracks (2 s tracks), on the samples the sink played"
"$build/bench/bench_audible_gap" "$work" 2>/dev/null

# An mpg with a 640x480 video stream beside the same sound alone: the video
# is never decoded, so both cost alike.
mpg() { # file with-video
    local video=""
    [ "$2" = yes ] && video="videotestsrc num-buffers=$(( seconds * 25 + 100 )) \
        ! video/x-raw,format=I420,width=640,height=480,framerate=25/1 ! mpeg2enc format=3 \
        ! mpegvideoparse ! mux."
    gst-launch-1.0 -q avmux_mpeg name=mux ! filesink location="$1" \
        audiotestsrc num-buffers=$(( (seconds + 4) * 100 )) samplesperbuffer=441 volume=0.3 \
        ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! avenc_mp2 ! mpegaudioparse ! mux. \
        $video
}
mpg "$work/video.mpg" yes
mpg "$work/sound.mpg" no
echo "== CPU over $seconds s, mpg with 640x480 video, then its sound alone"
"$bench" cpu "$work/video.mpg" "$seconds" 2>/dev/null
"$bench" cpu "$work/sound.mpg" "$seconds" 2>/dev/null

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
