#!/usr/bin/env bash
# How faithfully each player's sound reaches the server: a private PulseAudio
# whose null sink runs in the format a case names, its monitor recorded as
# float (parec), the recording measured by bench_thdn. Side by side: ours
# (bench_play_file, volume 100 %), gst-play-1.0, mpv and Audacious (headless),
# each at its defaults, where installed (bench/setup_peers.sh installs them).
#  - THD+N (up to 20 kHz, relative to a 1 kHz tone at -6 dBFS, in dB) of a
#    48 kHz and a 96 kHz 24-bit flac and a 44.1 kHz 16-bit wav, each into a
#    float sink at its own rate, and of the 48 kHz flac into a 44.1 kHz s16 sink;
#    (again with the server's resampler set to soxr-vhq: the server resamples);
#  - a 5.1 flac (FL 500, FR 700, FC 1100, LFE 1300, BL 1700, BR 1900 Hz) into a
#    5.1 sink and a stereo one: the tones found in each channel (dBFS);
#  - the format of the player's stream as the server shows it.
#   bench/sound_fidelity.sh [build-dir]   (SOUND_FIDELITY_PLAYERS="ours mpv": only those)
set -euo pipefail
build=$(realpath "${1:-build}")
for bench in bench_play_file bench_thdn; do
    [ -x "$build/bench/$bench" ] || { echo "build first: $build/bench/$bench is missing" >&2; exit 1; }
done
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing" >&2; exit 1; }
work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
. "$(dirname "$0")/private_sound_server.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

# tone FILE RATE CODEC-ARGUMENTS: 5 s of 1 kHz at -6 dBFS in both channels.
tone() {
    ffmpeg -nostdin -loglevel error -f lavfi \
        -i "aevalsrc=0.5*sin(2*PI*1000*t)|0.5*sin(2*PI*1000*t):s=$2:d=5:c=stereo" $3 -y "$1"
}
tone "$work/t48.flac" 48000 "-c:a flac -sample_fmt s32"
tone "$work/t96.flac" 96000 "-c:a flac -sample_fmt s32"
tone "$work/t44.wav" 44100 "-c:a pcm_s16le"
ffmpeg -nostdin -loglevel error -f lavfi \
    -i "aevalsrc=0.25*sin(2*PI*500*t)|0.25*sin(2*PI*700*t)|0.25*sin(2*PI*1100*t)|0.25*sin(2*PI*1300*t)|0.25*sin(2*PI*1700*t)|0.25*sin(2*PI*1900*t):s=48000:d=5:c=5.1" \
    -c:a flac -sample_fmt s32 -y "$work/six.flac"
surround=front-left,front-right,front-center,lfe,rear-left,rear-right

# play PLAYER FILE: plays the file to its end.
play() {
    case $1 in
    ours) "$build/bench/bench_play_file" "$2" 1000 ;;
    gst-play-1.0) gst-play-1.0 --no-interactive -q --audiosink=pulsesink "$2" ;;
    mpv) mpv --no-config --really-quiet --no-video --ao=pulse "$2" ;;
    audacious)
        mkdir -p "$work/audacious"
        HOME="$work/audacious" XDG_CONFIG_HOME="$work/audacious" audacious -H -q "$2" ;;
    esac </dev/null >/dev/null 2>&1
}

# record PLAYER FILE SINK-ARGUMENTS RATE CHANNEL-MAP: the monitor's recording
# in $work/rec.raw, the stream's format in $format.
record() {
    rm -rf "$work/server"
    start_sound_server "$work/server" "$work/server/native" $3 sink_name=out || exit 1
    server=$sound_server_pid
    local address="unix:$work/server/native" channels
    channels=$(($(tr -cd , <<<"$5" | wc -c) + 1))
    PULSE_SERVER=$address parec --latency-msec=20 -d out.monitor --format=float32le --rate="$4" \
        --channels="$channels" --channel-map="$5" --raw "$work/rec.raw" 2>/dev/null &
    local recorder=$!
    sleep 0.3
    PULSE_SERVER=$address play "$1" "$2" &
    local player=$!
    sleep 1.5
    format=$(PULSE_SERVER=$address pactl list sink-inputs 2>/dev/null |
        sed -n 's/^\s*Sample Specification: //p' | head -1)
    wait "$player" || true
    sleep 0.3
    kill "$recorder" "$server" 2>/dev/null || true
    wait "$recorder" "$server" 2>/dev/null || true
    server=""
}

players=(ours gst-play-1.0)
for peer in mpv audacious; do command -v "$peer" >/dev/null && players+=("$peer"); done
# SOUND_FIDELITY_PLAYERS="ours" measures only those.
[ -n "${SOUND_FIDELITY_PLAYERS:-}" ] && read -r -a players <<<"$SOUND_FIDELITY_PLAYERS"

thdnCase() { # TITLE FILE SINK-ARGUMENTS RATE
    echo "== $1"
    for player in "${players[@]}"; do
        record "$player" "$2" "$3" "$4" front-left,front-right
        printf '%-13s %7s dB   stream %s\n' "$player" \
            "$("$build/bench/bench_thdn" thdn "$work/rec.raw" "$4" 2 0 1000 2>/dev/null || echo -)" \
            "${format:--}"
    done
}
thdnCase "48 kHz 24-bit flac -> 48 kHz float sink" "$work/t48.flac" \
    "rate=48000 format=float32le channels=2" 48000
thdnCase "96 kHz 24-bit flac -> 96 kHz float sink" "$work/t96.flac" \
    "rate=96000 format=float32le channels=2" 96000
thdnCase "44.1 kHz 16-bit wav -> 44.1 kHz float sink" "$work/t44.wav" \
    "rate=44100 format=float32le channels=2" 44100
thdnCase "48 kHz 24-bit flac -> 44.1 kHz s16 sink" "$work/t48.flac" \
    "rate=44100 format=s16le channels=2" 44100
SOUND_SERVER_RESAMPLE_METHOD=soxr-vhq thdnCase \
    "48 kHz 24-bit flac -> 44.1 kHz s16 sink, the server resampling with soxr-vhq" \
    "$work/t48.flac" "rate=44100 format=s16le channels=2" 44100

tonesCase() { # TITLE SINK-ARGUMENTS CHANNEL-MAP CHANNELS
    echo "== $1 (dBFS per tone; - below -60)"
    for player in "${players[@]}"; do
        record "$player" "$work/six.flac" "$2" 48000 "$3"
        echo "$player, stream ${format:--}:"
        "$build/bench/bench_thdn" tones "$work/rec.raw" 48000 "$4" 500,700,1100,1300,1700,1900 |
            sed 's/^/    /' || echo "    -"
    done
}
tonesCase "5.1 flac -> 5.1 float sink" "rate=48000 format=float32le channels=6 channel_map=$surround" \
    "$surround" 6
tonesCase "5.1 flac -> stereo float sink" "rate=48000 format=float32le channels=2" \
    front-left,front-right 2
