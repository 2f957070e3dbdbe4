#!/usr/bin/env bash
# The real player in a session bus of its own, playing a 10-minute mp3 into a
# private PulseAudio server with a null sink:
#  - a burst of bus Seek calls (±1 s, sent without waiting): time to the last
#    reply, the longest wait of a second caller asking for the Position every
#    50 ms meanwhile, and the player's memory before and 2 s after;
#  - then the sound server is killed: the player's state, its CPU over 5 s,
#    and how long the bus's Quit then takes to end the process.
#   bench/mpris_seek.sh [build-dir] [calls]
set -euo pipefail
calls=${2:-10000}
. "$(dirname "$0")/bus_bench.sh"
start_bus_bench "${1:-build}"

gst-launch-1.0 -q audiotestsrc num-buffers=60000 samplesperbuffer=441 volume=0.3 \
    ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! lamemp3enc bitrate=128 \
    ! filesink location="$work/list/ten-minutes.mp3"
echo "$work/list/ten-minutes.mp3" >"$work/list/o_playlist.ini"

cat >"$work/run.sh" <<'RUN'
#!/usr/bin/env bash
set -euo pipefail
player=$1 client=$2 calls=$3 server=$4
"$player" >/dev/null 2>&1 &
pid=$!
call() {
    gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 --method "$@" 2>/dev/null
}
status() {
    call org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus |
        tr -dc 'A-Za-z'
}
for _ in $(seq 200); do call org.freedesktop.DBus.Peer.Ping >/dev/null && break; sleep 0.05; done
sleep 0.5
call org.mpris.MediaPlayer2.Player.Play >/dev/null
sleep 3
echo "== $calls Seek calls (±1 s) on a 10-minute track, status $(status)"
"$client" "$pid" "$calls" || echo "(the burst had errors)"

echo "== the sound server is killed while playing"
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
kill "$server"
sleep 2
t0=$(ticks "$pid")
sleep 5
t1=$(ticks "$pid")
awk -v t=$((t1 - t0)) -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "player CPU over 5 s after      %.2f %% of a core\n", 100 * t / hz / 5 }'
echo "status afterwards               $(status)"
call org.mpris.MediaPlayer2.Quit >/dev/null || true
quit=$(date +%s%N)
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then
    echo "process end after Quit          still running after 10 s (killed)"
    kill "$pid"
else
    echo "process end after Quit          $(( ($(date +%s%N) - quit) / 1000000 )) ms"
fi
wait "$pid" || true
RUN
chmod +x "$work/run.sh"
(cd "$work/list" && dbus-run-session -- "$work/run.sh" "$player" "$client" "$calls" "$server")
server=
