#!/usr/bin/env bash
# How often the player's threads wake, idle, playing, paused and stopped: the
# context switches of all its threads per second over a span in each state
# (as powertop counts wake-ups; threads that end during a span are left out), beside gst-play-1.0 and
# Audacious (where installed) playing the same file; playing by thread too. The player runs as a user starts it, on a private PulseAudio with
# a null sink and a session bus of its own, and is driven over MPRIS.
# Paused is measured twice, each thread named: on that server, whose null sink
# never suspends (libpulse then asks for timing updates of the corked stream),
# and on one that suspends idle sinks after 5 s as a desktop's server does
# (module-suspend-on-idle), the span starting once the sink is suspended. On
# both, a Play after the pause is timed to its first sound on the sink's monitor
# (parec at 5 ms latency, started 300 ms before the Play) and, with nobody recording, to
# the first MPRIS Position past the paused one (each read a gdbus call).
#   bench/wakeups.sh [build-dir] [seconds]
set -euo pipefail
build=$(realpath "${1:-build}")
seconds=${2:-10}
player="$build/src/ostrel-player"
[ -x "$player" ] || { echo "build first: $player is missing" >&2; exit 1; }
[ -x "$build/bench/bench_paused_wakeups" ] || { echo "build first: bench_paused_wakeups is missing" >&2; exit 1; }
command -v pulseaudio >/dev/null || { echo "pulseaudio is missing" >&2; exit 1; }
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || [ -z "${WAKEUPS_OWN_BUS:-}" ]; then
    exec env WAKEUPS_OWN_BUS=1 dbus-run-session -- "$0" "$@"
fi
work=$(mktemp -d)
server="" suspending="" pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null
    [ -n "$suspending" ] && kill "$suspending" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/server" "$work/pulse/native" || exit 1
server=$sound_server_pid
SOUND_SERVER_SUSPEND_ON_IDLE=1 start_sound_server "$work/server2" "$work/pulse2/native" || exit 1
suspending=$sound_server_pid
export PULSE_SERVER="unix:$work/pulse/native"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

gst-launch-1.0 -q audiotestsrc num-buffers=$(( (6 * seconds + 20) * 100 )) samplesperbuffer=441 \
    volume=0.3 ! audio/x-raw,rate=44100,channels=2 ! wavenc ! filesink location="$work/long.wav"
mkdir -p "$work/home"
echo "$work/long.wav" > "$work/home/o_playlist.ini"

# "tid switches name voluntary" for every thread of a process: all its
# context switches, and those where it went to sleep by itself (the rest are
# preemptions, which grow with the machine's load).
switches() {
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" -v name="$(tr ' ' _ <"$task/comm" 2>/dev/null)" \
            '/^voluntary_ctxt_switches/ { v = $2 } /ctxt_switches/ { s += $2 }
             END { print tid, s + 0, name, v + 0 }' "$task/status" \
            2>/dev/null || true
    done
}
# Wake-ups per second over the span: each thread's switches since the span
# began (all of them for a thread that began during it); a thread that ended
# during the span is not counted, so this is a lower bound. Each thread's own
# figure is kept in $work/threads, the voluntary ones per second in
# $work/voluntary.
rate() { # pid
    switches "$1" >"$work/before"
    sleep "$seconds"
    switches "$1" >"$work/after"
    awk -v s="$seconds" -v threads="$work/threads" -v voluntary="$work/voluntary" \
        'NR == FNR { before[$1] = $2; beforeVoluntary[$1] = $4; next }
        { n = $2 - ($1 in before ? before[$1] : 0); total += n
          v = $4 - ($1 in beforeVoluntary ? beforeVoluntary[$1] : 0); totalVoluntary += v
          printf "%-16s %6d %8.1f\n", $3, $1, n / s > threads }
        END { printf "%.1f", total / s; printf "%.1f", totalVoluntary / s > voluntary }' \
        "$work/before" "$work/after"
}
# The threads of the last span that woke, busiest first.
threadRates() {
    sort -k3,3nr "$work/threads" | awk '$3 > 0 { printf "  %s\n", $0 }'
}
mpris() {
    gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 --method "org.mpris.MediaPlayer2.Player.$1" >/dev/null
}

startPlayer() {
    (cd "$work/home" && exec "$player" >/dev/null 2>&1) &
    pid=$!
    for _ in $(seq 100); do
        gdbus introspect --session --dest org.mpris.MediaPlayer2.ostrelplayer \
            --object-path /org/mpris/MediaPlayer2 >/dev/null 2>&1 && break
        sleep 0.1
    done
}
stopPlayer() {
    kill "$pid"; wait "$pid" 2>/dev/null || true
    pid=""
}
sinkState() {
    pactl list sinks short | awk '{ print $NF; exit }'
}
# Waits up to 10 s for the sink to be suspended; says how long it took.
awaitSuspended() {
    local start=$SECONDS
    for _ in $(seq 100); do
        [ "$(sinkState)" = SUSPENDED ] && { echo "$((SECONDS - start)) s"; return; }
        sleep 0.1
    done
    echo "not within 10 s"
}
# Plays on from the pause and prints the milliseconds from the Play call to
# "heard": the first sample above 1 % of full scale on the sink's monitor, or
# "moving": the first Position read past the paused one.
resume() { # heard|moving
    python3 - "$1" "$(pactl list sinks short | awk '{ print $2; exit }').monitor" <<'EOF_PY'
import re, select, subprocess, sys, time
call = ['gdbus', 'call', '--session', '--dest', 'org.mpris.MediaPlayer2.ostrelplayer',
        '--object-path', '/org/mpris/MediaPlayer2', '--method']
play = call + ['org.mpris.MediaPlayer2.Player.Play']
def position():
    out = subprocess.run(call + ['org.freedesktop.DBus.Properties.Get',
                                 'org.mpris.MediaPlayer2.Player', 'Position'],
                         capture_output=True, text=True).stdout
    return int(re.search(r'int64 (-?\d+)', out).group(1))
def heard():
    rec = subprocess.Popen(['parec', '-d', sys.argv[2], '--latency-msec=5', '--format=s16le',
                            '--channels=1', '--rate=48000', '--raw'], stdout=subprocess.PIPE,
                           bufsize=0)
    # The recorder needs about 90 ms to deliver its first data: it starts
    # 300 ms ahead (which wakes the sink, as the stream's own uncork would).
    ahead = time.monotonic()
    while time.monotonic() - ahead < 0.3:
        if select.select([rec.stdout], [], [], 0.05)[0]:
            rec.stdout.read(4096)
    start = time.monotonic()
    subprocess.Popen(play, stdout=subprocess.DEVNULL)
    first, sound = None, 0
    try:
        while time.monotonic() - start < 5 and (first is None or time.monotonic() - first < 1):
            if not select.select([rec.stdout], [], [], 0.5)[0]:
                continue
            block = rec.stdout.read(4096)
            arrived = time.monotonic()
            loud = sum(abs(int.from_bytes(block[i:i + 2], 'little', signed=True)) > 328
                       for i in range(0, len(block) - 1, 2))
            if loud and first is None:
                first = arrived
            if first is not None and arrived - first < 1:
                sound += loud
    finally:
        rec.kill()
    if first is None:
        return 'none in 5 s'
    return '%.0f (then %.0f ms of sound in 1 s)' % ((first - start) * 1000, sound / 48)
def moving():
    paused = position()
    start = time.monotonic()
    subprocess.run(play, stdout=subprocess.DEVNULL)
    while time.monotonic() - start < 5:
        now = position()
        if now > paused:
            taken = time.monotonic() - start
            ran = (now - paused) / 1000
            ahead = ' (but the position ran %.0f ms ahead)' % ran if ran > taken * 1000 + 250 else ''
            return '%.0f%s' % (taken * 1000, ahead)
    return 'none in 5 s (paused at %d us, now %d us)' % (paused, position())
print(heard() if sys.argv[1] == 'heard' else moving())
EOF_PY
}

# Each Play after a pause is timed on a player started again, whose track
# played 2 s from its start.
pauseAfresh() {
    stopPlayer; startPlayer
    mpris Play; sleep 2; mpris Pause
}

startPlayer
sleep 2
idle=$(rate "$pid")
mpris Play; sleep 2
playing=$(rate "$pid"); playingThreads=$(threadRates); playingVoluntary=$(cat "$work/voluntary")
mpris Pause; sleep 1
paused=$(rate "$pid"); pausedThreads=$(threadRates)
heardPlain=$(resume heard)
pauseAfresh; sleep 1
movingPlain=$(resume moving)
mpris Stop; sleep 1
stopped=$(rate "$pid")
stopPlayer

# gst-play-1.0 playing the same file into the same server.
gst-play-1.0 --no-interactive -q --audiosink=pulsesink "$work/long.wav" </dev/null >/dev/null 2>&1 &
pid=$!
sleep 2
gstPlaying=$(rate "$pid"); gstVoluntary=$(cat "$work/voluntary")
kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
pid=""

# Audacious (headless, its own settings folder) playing the same file, where
# installed (bench/setup_peers.sh installs it).
audaciousPlaying=- audaciousVoluntary=-
if command -v audacious >/dev/null; then
    mkdir -p "$work/audacious"
    HOME="$work/audacious" XDG_CONFIG_HOME="$work/audacious" audacious -H "$work/long.wav" \
        </dev/null >/dev/null 2>&1 &
    pid=$!
    sleep 2
    audaciousPlaying=$(rate "$pid"); audaciousVoluntary=$(cat "$work/voluntary")
    kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
    pid=""
fi

# The window's thread paused after a slider seek, in the bench's own window.
seekPaused=$("$build/bench/bench_paused_wakeups" "$work/long.wav" "$seconds" 2>/dev/null)

# Paused on the server that suspends idle sinks, once the sink is suspended.
export PULSE_SERVER="unix:$work/pulse2/native"
startPlayer
mpris Play; sleep 2
mpris Pause
suspendedAfter=$(awaitSuspended)
sleep 1
pausedSuspended=$(rate "$pid"); suspendedThreads=$(threadRates)
stateAfterSpan=$(sinkState)
heardSuspended=$(resume heard)
pauseAfresh
awaitSuspended >/dev/null
movingSuspended=$(resume moving)
stopPlayer

echo "== wake-ups per second over $seconds s (context switches of all threads)"
printf '%-14s %8s %8s %8s %8s\n' "" idle playing paused stopped
printf '%-14s %8s %8s %8s %8s\n' player "$idle" "$playing" "$paused" "$stopped"
printf '%-14s %8s %8s %8s %8s\n' gst-play-1.0 - "$gstPlaying" - -
printf '%-14s %8s %8s %8s %8s\n' Audacious - "$audaciousPlaying" - -
echo "== playing: the voluntary ones alone (each thread went to sleep by itself; the rest were preempted)"
echo "player $playingVoluntary, gst-play-1.0 $gstVoluntary, Audacious $audaciousVoluntary"
echo "== playing, by thread (name, id, wake-ups/s)"
echo "$playingThreads"
echo "== paused, by thread (name, id, wake-ups/s); threads that never woke are left out"
echo "paused on the bench's server (null sink never suspended; the corked stream stays live): $paused"
echo "$pausedThreads"
echo "paused on a server that suspends idle sinks (module-suspend-on-idle, as a desktop's; sink suspended ${suspendedAfter} after Pause, $stateAfterSpan at the span's end): $pausedSuspended"
echo "$suspendedThreads"
echo "$seekPaused"
echo "== Play after a pause, ms from the Play call (goal 50): first sound on the monitor / first Position past the paused one"
echo "bench's server (heard after $((seconds + 1)) s paused, moving after 1 s): heard $heardPlain / moving $movingPlain"
echo "suspending server, sink suspended: heard $heardSuspended / moving $movingSuspended"
