#!/usr/bin/env bash
# Soak: 500 (or the given number of) tracks of 0.2 s, mp3 and wav, played end
# to end through the window and the GStreamer device into a fake sink; prints
# resident memory and open descriptors as the tracks go by.
#   bench/bench_soak.sh [build-dir] [tracks]
# With --bus, the real player instead, on a session bus and a PulseAudio
# server of the run's own, over 40 tracks of 8 s in every format the import
# offers (the tagged ones with covers of their own): Next every next-ms (3000
# by default) for the given minutes (20), its properties asked for 20 times a
# second meanwhile; its memory must stay within 2 MiB of what it was after the
# first minute.
#   bench/bench_soak.sh --bus [build-dir] [minutes] [next-ms]
set -euo pipefail

# Tracks of 8 s, one file each, in turn mp3, FLAC, Ogg Vorbis, Opus, M4A,
# WMA, wav and mpg; the mp3, FLAC and M4A carry a cover of their own colour.
make_bus_tracks() { # folder
    local folder=$1 i file tone tags cover
    local kinds=(mp3 flac ogg opus m4a wma wav mpg)
    for ((i = 0; i < 40; i++)); do
        file="$folder/$i.${kinds[i % 8]}"
        tone=(-f lavfi -i "sine=frequency=$((300 + 7 * i)):duration=8")
        tags=(-metadata "title=Title $i" -metadata "artist=Artist $i"
              -metadata "album=Album $((i / 4))")
        cover=(-f lavfi -i "color=c=0x$(printf %06x $((i * 409573 % 16777216))):s=64x64:d=1"
               -frames:v 1 -map 0:a -map 1:v -c:v png -disposition:v attached_pic)
        case $((i % 8)) in
        0) ffmpeg -nostdin -v error "${tone[@]}" "${cover[@]}" "${tags[@]}" -ac 2 \
               -c:a libmp3lame "$file" ;;
        1) ffmpeg -nostdin -v error "${tone[@]}" "${cover[@]}" "${tags[@]}" -ac 2 "$file" ;;
        2) ffmpeg -nostdin -v error "${tone[@]}" "${tags[@]}" -ac 2 -c:a libvorbis "$file" ;;
        3) ffmpeg -nostdin -v error "${tone[@]}" "${tags[@]}" -ac 2 -c:a libopus "$file" ;;
        4) ffmpeg -nostdin -v error "${tone[@]}" "${cover[@]}" "${tags[@]}" -ac 2 -c:a aac \
               "$file" ;;
        5) ffmpeg -nostdin -v error "${tone[@]}" "${tags[@]}" -ac 2 -c:a wmav2 "$file" ;;
        6) ffmpeg -nostdin -v error "${tone[@]}" -ac 2 "$file" ;;
        7) ffmpeg -nostdin -v error "${tone[@]}" -f lavfi -i color=black:s=64x64:d=8 \
               -c:v mpeg2video -c:a mp2 -ac 2 -f mpeg "$file" ;;
        esac
        echo "$file"
    done >"$folder/o_playlist.ini"
}

bus_soak() { # [build-dir] [minutes] [next-ms]
    local build player client minutes next
    build=$(realpath "${1:-build}")
    minutes=${2:-20}
    next=${3:-3000}
    player="$build/src/ostrel-player"
    client="$build/bench/bench_soak_bus"
    for exe in "$player" "$client"; do
        [ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
    done
    for tool in pulseaudio dbus-run-session ffmpeg; do
        command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
    done
    work=$(mktemp -d)
    server=
    trap '[ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
    mkdir -p "$work/home" "$work/list"
    make_bus_tracks "$work/list"
    . "$(dirname "$0")/private_sound_server.sh"
    start_sound_server "$work/server" "$work/pulse/native" || exit 1
    server=$sound_server_pid
    reach_sound_server_as_a_desktop_does "$work" "$work/pulse/native"
    export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home" \
        XDG_CACHE_HOME="$work/home/cache"
    echo "== Next every $next ms for $minutes min, properties asked for 20 times a second"
    (cd "$work/list" && dbus-run-session -- bash -c '
        "$1" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 200); do
            gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
                --object-path /org/mpris/MediaPlayer2 \
                --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && break
            sleep 0.05
        done
        status=0
        "$2" "$pid" "$3" "$4" || status=$?
        kill "$pid"
        wait "$pid" || true
        exit $status' soak "$player" "$client" $((minutes * 60)) "$next")
}

if [ "${1:-}" = --bus ]; then
    shift
    bus_soak "$@"
    exit
fi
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
