#!/usr/bin/env bash
# The silence heard between two 2-second tones that follow each other in the
# list, measured on the samples the sink played, for each format.
#   bench/audible_gap.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
bench="$build/bench/bench_audible_gap"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 200 buffers of 10 ms: 2 s of a tone.
tone="audiotestsrc num-buffers=200 samplesperbuffer=441 volume=0.3 ! audio/x-raw,rate=44100,channels=2"

# libav's muxer writes an Info header with an empty LAME tag; LAME itself
# writes its name and the encoder's delay and padding there, which decoders
# use to cut both off.
lame_tag() { # file samples
    python3 - "$1" "$2" <<'PY'
import sys
path, samples = sys.argv[1], int(sys.argv[2])
data = bytearray(open(path, "rb").read())
info = data.find(b"Info")
tag = data.find(b"Lavf\0", info)
frames = int.from_bytes(data[info + 8:info + 12], "big")
delay, padding = 576, frames * 1152 - 576 - samples
data[tag:tag + 9] = b"LAME3.100"
data[tag + 21:tag + 24] = bytes([delay >> 4, (delay & 15) << 4 | padding >> 8, padding & 255])
open(path, "wb").write(data)
PY
}

make() { # format file freq
    local t="${tone/volume=0.3/freq=$3 volume=0.3}"
    case $1 in
    wav) gst-launch-1.0 -q $t ! audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location="$2" ;;
    mp3-info) gst-launch-1.0 -q $t ! lamemp3enc target=bitrate bitrate=128 cbr=true ! avmux_mp3 \
                  ! filesink location="$2"; lame_tag "$2" 88200 ;;
    mp3-plain) gst-launch-1.0 -q $t ! lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink location="$2" ;;
    wma) gst-launch-1.0 -q $t ! audioconvert ! avenc_wmav2 ! asfmux ! filesink location="$2" ;;
    mpg) gst-launch-1.0 -q avmux_mpeg name=mux ! filesink location="$2" $t ! audioconvert ! avenc_mp2 \
             ! mpegaudioparse ! mux. videotestsrc num-buffers=50 ! \
             video/x-raw,format=I420,width=640,height=480,framerate=25/1 ! mpeg2enc format=3 \
             ! mpegvideoparse ! mux. ;;
    esac
}

printf '%-10s %s\n' format "silence between the two tones"
for format in wav mp3-info mp3-plain wma mpg; do
    dir="$work/$format"; mkdir -p "$dir"
    ext=${format%%-*}
    make "$format" "$dir/1.$ext" 440
    make "$format" "$dir/2.$ext" 660
    printf '%s\n%s\n' "$dir/1.$ext" "$dir/2.$ext" > "$dir/o_playlist.ini"
    printf '%-10s %s\n' "$format" "$("$bench" "$dir" 2>/dev/null | tr '\n' ' ')"
done
