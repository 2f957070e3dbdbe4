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
HOME="$work/home" XDG_RUNTIME_DIR="$work/home" XDG_CONFIG_HOME="$work/home" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-level=error \
    -L "module-native-protocol-unix socket=$work/native auth-anonymous=1" \
    -L "module-null-sink sink_name=quiet" &
server=$!
for _ in $(seq 100); do [ -S "$work/native" ] && break; sleep 0.05; done
export PULSE_SERVER="unix:$work/native"

gst-launch-1.0 -q audiotestsrc num-buffers=300 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! lamemp3enc target=bitrate bitrate=128 cbr=true \
    ! filesink location="$work/tone.mp3"
"$bench" player "$work/tone.mp3" "$runs" quiet 2>&1 | grep -v QStandard
"$bench" gst-play "$work/tone.mp3" "$runs" quiet 2>&1 | grep -v QStandard
