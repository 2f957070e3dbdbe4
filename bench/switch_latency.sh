#!/usr/bin/env bash
# Switching to another entry while one plays, on a private PulseAudio whose
# null sink nobody records (its latency grows to 2 s when no stream asks for
# less): how long the window's thread is held, and how late the new entry's
# position moves. Three 20 s wav files, Next after Next; with "mixed", the
# second is a 48 kHz flac, so that every Next opens the output in another format.
#   bench/switch_latency.sh [build-dir] [switches] [mixed]
set -euo pipefail
build=$(realpath "${1:-build}")
switches=${2:-30}
mixed=${3:-}
bench="$build/bench/bench_switch_latency"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/server" "$work/pulse/native" || exit 1
server=$sound_server_pid
export PULSE_SERVER="unix:$work/pulse/native"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$work/list"
for i in 1 2 3; do
    if [ "$mixed" = mixed ] && [ "$i" = 2 ]; then
        gst-launch-1.0 -q audiotestsrc num-buffers=2000 samplesperbuffer=480 freq=$((300 * i)) \
            volume=0.3 ! audio/x-raw,rate=48000,channels=2 ! audioconvert \
            ! audio/x-raw,format=S24_32LE ! flacenc ! filesink location="$work/list/$i.flac"
        echo "$work/list/$i.flac" >> "$work/list/o_playlist.ini"
        continue
    fi
    gst-launch-1.0 -q audiotestsrc num-buffers=2000 samplesperbuffer=441 freq=$((300 * i)) volume=0.3 \
        ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$work/list/$i.wav"
    echo "$work/list/$i.wav" >> "$work/list/o_playlist.ini"
done
"$bench" "$work/list" "$switches" 2>/dev/null
