#!/usr/bin/env bash
# The silence heard between two 2-second tones that follow each other in the
# list, for each format, measured twice:
#   fakesink   on the samples a clock-synchronised fakesink played (1 ms steps);
#   server     on a recording of a private PulseAudio server's null sink monitor
#              (5 ms latency), to the sample;
# and beside them, as the floor, the same two files decoded and joined into one
# wav by ffmpeg, played as one entry to the same sink. Then the same for joins
# of two formats (flac → ogg, ogg → opus, opus → m4a, m4a → mp3, m4a → m4a, and
# mp3 without an Info header).
#   bench/audible_gap.sh [build-dir]
set -euo pipefail
build=$(realpath "${1:-build}")
bench="$build/bench/bench_audible_gap"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
for tool in gst-launch-1.0 ffmpeg pulseaudio parec python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
server_pid=
cleanup() {
    [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A sound server of our own with one null sink, reading nothing of the user's.
socket="$work/server/native"
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/server" "$socket" sink_name=null rate=44100 || exit 1
server_pid=$sound_server_pid
export PULSE_SERVER="unix:$socket"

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

# What ffmpeg makes as people's files are made: the same 2 s sine.
ff() { # file freq codec-and-format...
    local file=$1 freq=$2
    shift 2
    ffmpeg -nostdin -loglevel error -f lavfi \
        -i "aevalsrc=0.3*sin(2*PI*$freq*t)|0.3*sin(2*PI*$freq*t):s=44100:d=2" "$@" -y "$file"
}

make() { # format file freq
    local t="${tone/volume=0.3/freq=$3 volume=0.3}"
    case $1 in
    wav) gst-launch-1.0 -q $t ! audioconvert ! audio/x-raw,format=S16LE ! wavenc ! filesink location="$2" ;;
    mp3-lame) gst-launch-1.0 -q $t ! lamemp3enc target=bitrate bitrate=128 cbr=true ! avmux_mp3 \
                  ! filesink location="$2"; lame_tag "$2" 88200 ;;
    mp3-ffmpeg) ff "$2" "$3" -c:a libmp3lame -b:a 192k -f mp3 ;;
    mp3-plain) gst-launch-1.0 -q $t ! lamemp3enc target=bitrate bitrate=128 cbr=true ! filesink location="$2" ;;
    wma) gst-launch-1.0 -q $t ! audioconvert ! avenc_wmav2 ! asfmux ! filesink location="$2" ;;
    mpg) gst-launch-1.0 -q avmux_mpeg name=mux ! filesink location="$2" $t ! audioconvert ! avenc_mp2 \
             ! mpegaudioparse ! mux. videotestsrc num-buffers=50 ! \
             video/x-raw,format=I420,width=640,height=480,framerate=25/1 ! mpeg2enc format=3 \
             ! mpegvideoparse ! mux. ;;
    flac) ff "$2" "$3" -c:a flac ;;
    vorbis) ff "$2" "$3" -c:a libvorbis -q:a 4 -f ogg ;;
    opus) ff "$2" "$3" -c:a libopus -b:a 96k -f opus ;;
    m4a) ff "$2" "$3" -c:a aac -b:a 128k -f ipod ;;
    esac
}

# The longest silence between the first and the last audible sample of a raw
# float32 stereo recording at 44.1 kHz, in ms.
longest_silence() { # recording
    python3 - "$1" <<'PY'
import array, sys
samples = array.array("f")
with open(sys.argv[1], "rb") as f:
    samples.frombytes(f.read())
samples = samples[: len(samples) // 2 * 2]
# Below about -40 dB of full scale counts as silence.
audible = [i for i in range(0, len(samples), 2)
           if abs(samples[i]) >= 0.01 or abs(samples[i + 1]) >= 0.01]
gaps = [b - a - 1 for a, b in zip(audible, audible[1:])] if len(audible) > 1 else [0]
print("%.3f ms" % (max(gaps) / 2 / 44.1))
PY
}

recorded() { # dir: plays its list to the server and measures the recording
    parec --latency-msec=5 -d null.monitor --format=float32le --rate=44100 --channels=2 \
        --raw >"$1/monitor.raw" 2>/dev/null &
    local recorder=$!
    sleep 0.5
    "$bench" "$1" --sound-server 2>/dev/null
    sleep 0.3
    kill "$recorder"
    wait "$recorder" 2>/dev/null || true
    longest_silence "$1/monitor.raw"
}

printf '%-11s %-10s %-11s %s\n' format fakesink server "floor (one file)"
for format in wav mp3-lame mp3-ffmpeg mp3-plain wma mpg flac vorbis opus m4a; do
    dir="$work/$format"; mkdir -p "$dir/floor"
    case $format in
    mp3-*) ext=mp3 ;;
    vorbis) ext=ogg ;;
    *) ext=$format ;;
    esac
    make "$format" "$dir/1.$ext" 440
    make "$format" "$dir/2.$ext" 660
    printf '%s\n%s\n' "$dir/1.$ext" "$dir/2.$ext" > "$dir/o_playlist.ini"
    ffmpeg -nostdin -loglevel fatal -i "$dir/1.$ext" -i "$dir/2.$ext" \
        -filter_complex "[0:a][1:a]concat=n=2:v=0:a=1" -c:a pcm_s16le -y "$dir/floor/joined.wav"
    printf '%s\n' "$dir/floor/joined.wav" > "$dir/floor/o_playlist.ini"
    printf '%-11s %-10s %-11s %s\n' "$format" "$("$bench" "$dir" 2>/dev/null)" \
        "$(recorded "$dir")" "$(recorded "$dir/floor")"
done

# Joins between formats, one entry of each: the output keeps one fixed format,
# so a change of rate or sample format opens no new stream. The floor is the
# two files decoded and joined into one wav, as above.
echo
printf '%-18s %-10s %-11s %s\n' join fakesink server "floor (one file)"
for pair in flac:vorbis vorbis:opus opus:m4a m4a:mp3-ffmpeg m4a:m4a mp3-plain:mp3-plain; do
    first=${pair%%:*} second=${pair##*:}
    dir="$work/join-$first-$second"; mkdir -p "$dir/floor"
    suffix() {
        case $1 in
        mp3-*) echo mp3 ;;
        vorbis) echo ogg ;;
        *) echo "$1" ;;
        esac
    }
    make "$first" "$dir/1.$(suffix "$first")" 440
    make "$second" "$dir/2.$(suffix "$second")" 660
    printf '%s\n%s\n' "$dir/1.$(suffix "$first")" "$dir/2.$(suffix "$second")" > "$dir/o_playlist.ini"
    ffmpeg -nostdin -loglevel fatal -i "$dir/1.$(suffix "$first")" -i "$dir/2.$(suffix "$second")" \
        -filter_complex "[0:a][1:a]concat=n=2:v=0:a=1" -c:a pcm_s16le -y "$dir/floor/joined.wav"
    printf '%s\n' "$dir/floor/joined.wav" > "$dir/floor/o_playlist.ini"
    printf '%-18s %-10s %-11s %s\n' "$first → $second" "$("$bench" "$dir" 2>/dev/null)" \
        "$(recorded "$dir")" "$(recorded "$dir/floor")"
done
