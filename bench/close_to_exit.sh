#!/usr/bin/env bash
# Time from the window closing (the answer to the bus's Quit) to the end of
# the player's process, while a track plays into a private sound server, for
# a short playlist and one of a million entries. Medians over the runs.
#   bench/close_to_exit.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
player="$build/src/ostrel-player"
[ -x "$player" ] || { echo "build first: $player is missing" >&2; exit 1; }
for tool in pulseaudio dbus-run-session gdbus gst-launch-1.0; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
work=$(mktemp -d)
server_pid=
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A sound server of this run's own, with a sink that plays into nothing.
. "$(dirname "$0")/private_sound_server.sh"
start_sound_server "$work/server" "$work/server/native" || exit 1
server_pid=$sound_server_pid
export PULSE_SERVER="unix:$work/server/native"
export QT_QPA_PLATFORM=offscreen

gst-launch-1.0 -q audiotestsrc num-buffers=2000 ! audioconvert ! lamemp3enc \
    ! filesink location="$work/tone.mp3"

# One run in its own session bus: play, quit, print the milliseconds.
cat >"$work/once.sh" <<'ONCE'
#!/usr/bin/env bash
set -euo pipefail
"$1" >/dev/null 2>&1 &
pid=$!
call() {
    gdbus call --session --dest org.mpris.MediaPlayer2.ostrelplayer \
        --object-path /org/mpris/MediaPlayer2 --method "$@" >/dev/null 2>&1
}
for _ in $(seq 200); do call org.freedesktop.DBus.Peer.Ping && break; sleep 0.05; done
sleep 0.5
call org.mpris.MediaPlayer2.Player.Play
sleep 1
call org.mpris.MediaPlayer2.Quit
closed=$(date +%s%N)
wait "$pid" || true
echo $(( ($(date +%s%N) - closed) / 1000000 ))
ONCE
chmod +x "$work/once.sh"

printf '%-10s %20s\n' entries close_to_exit_ms
for n in 2 1000000; do
    dir="$work/list-$n"
    mkdir -p "$dir"
    python3 - "$dir/o_playlist.ini" "$n" "$work/tone.mp3" <<'PY'
import sys
path, n, tone = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(path, "w") as f:
    f.write(tone + "\n")
    for i in range(n - 1):
        f.write(f"/home/listener/Music/Artist {i // 1000}/Album {i // 10 % 100}/{i % 10} - Track {i}.mp3\n")
PY
    times=()
    for _ in $(seq "$runs"); do
        times+=("$(cd "$dir" && dbus-run-session -- "$work/once.sh" "$player" 2>/dev/null)")
    done
    printf '%-10s %20s\n' "$n" \
        "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")"
done
