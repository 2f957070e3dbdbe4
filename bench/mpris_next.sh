#!/usr/bin/env bash
# The real player in a session bus of its own, playing a list of twenty short
# mp3s into a private PulseAudio server with a null sink: a burst of bus Next
# calls, then one of Previous calls, sent without waiting. Prints for each the
# time to the last reply, the longest wait of a second caller asking for the
# Position every 50 ms meanwhile, and the player's memory before and 2 s after.
#   bench/mpris_next.sh [build-dir] [calls]
set -euo pipefail
calls=${2:-1000}
. "$(dirname "$0")/bus_bench.sh"
start_bus_bench "${1:-build}"

gst-launch-1.0 -q audiotestsrc num-buffers=3000 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc bitrate=128 \
    ! filesink location="$work/thirty-seconds.mp3"
for n in $(seq 20); do
    cp "$work/thirty-seconds.mp3" "$work/list/$n.mp3"
    echo "$work/list/$n.mp3" >>"$work/list/o_playlist.ini"
done

cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
set -euo pipefail
player=$1 client=$2 calls=$3
"$player" >/dev/null 2>&1 &
pid=$!
call() {
    gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 --method "$@" 2>/dev/null
}
for _ in $(seq 200); do call org.freedesktop.DBus.Peer.Ping >/dev/null && break; sleep 0.05; done
sleep 0.5
call org.mpris.MediaPlayer2.Player.Play >/dev/null
sleep 2
for method in Next Previous; do
    echo "== $calls $method calls on a list of 20 entries"
    "$client" "$pid" "$calls" "$method" || echo "(the burst had errors)"
done
call org.mpris.MediaPlayer2.Quit >/dev/null || true
wait "$pid" || true
RUN
chmod +x "$work/run.sh"
(cd "$work/list" && dbus-run-session -- "$work/run.sh" "$player" "$client" "$calls")
