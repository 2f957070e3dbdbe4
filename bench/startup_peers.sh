#!/usr/bin/env bash
# Launch beside the peers: the floor (a bare Qt Widgets window,
# bench_bare_window --stay), the player of build-dir, the player of
# base-build-dir (another commit's build, to compare; "-" for none), Audacious
# (its GTK and its Qt face) and Qmmp (bench/setup_peers.sh installs both), run
# in turn, [runs] times each (5 by default), and every program watched the same
# way from outside (bench/windowprobe.py): start to the first map of its
# top-level window, start to the last busy moment after it, resident memory 2 s
# after the window and once quiet. Medians; "gave up" when a program had no
# window or was not quiet within 60 s.
#
# Each start has a home of its own (HOME, XDG_* folders, a runtime folder, a
# session bus of its own) and reaches a private PulseAudio server with a null
# sink. With 0 entries, two starts in the same home are measured: a new user's
# first start, then a later one (without the empty o_playlist.ini the first
# left, of which the player tells in a box before its window). With N entries, an untimed first start makes
# the home, the list is written in each program's own file (ours:
# o_playlist.ini in the folder it starts in; Audacious: its playlist file, the
# entries as it saves missing files; Qmmp: its playlist.txt), then the start
# is timed. The floor shows no list. Above 1M entries only the programs whose
# median window at 1M came within 10 s are run. Needs Xvfb (started when there
# is no display) and no window manager.
#   bench/startup_peers.sh [build-dir] [base-build-dir|-] [runs] [entries...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
base=${2:--}
[ "$base" = - ] || base=$(realpath "$base")
runs=${3:-5}
shift $(( $# > 3 ? 3 : $# ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0 1000000 10000000)
give_up_s=60

[ -x "$build/bench/bench_bare_window" ] && [ -x "$build/src/ostrel-player" ] ||
    { echo "build first: $build/bench/bench_bare_window and $build/src/ostrel-player" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$build" "$base" "$runs" "${sizes[@]}"
fi

names=(floor ours)
commands=("$build/bench/bench_bare_window --stay" "$build/src/ostrel-player")
if [ "$base" != - ]; then
    [ -x "$base/src/ostrel-player" ] || { echo "build first: $base/src/ostrel-player" >&2; exit 1; }
    names+=(ours-base); commands+=("$base/src/ostrel-player")
fi
if command -v audacious >/dev/null; then
    names+=(audacious-gtk audacious-qt); commands+=("audacious -G" "audacious -Q")
fi
command -v qmmp >/dev/null && { names+=(qmmp); commands+=(qmmp); }

work=$(mktemp -d)
sound_server_pid=
cleanup() {
    [ -z "$sound_server_pid" ] || kill "$sound_server_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
. "$here/private_sound_server.sh"
start_sound_server "$work/sound" "$work/sound/native" sink_name=bench
reach_sound_server_as_a_desktop_does "$work/sound" "$work/sound/native"
export QT_QPA_PLATFORM=xcb GDK_BACKEND=x11

# write_list NAME HOME N: the list of N entries in the program's own file.
write_list() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys, urllib.parse
name, home, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
def paths(start, end):
    return (f"/home/listener/Music/Artist {i // 1000}/Album {i // 10 % 100}/"
            f"{i % 10} - Track title number {i}.mp3" for i in range(start, end))
if name.startswith("ours"):
    target, head, line = f"{home}/o_playlist.ini", "", lambda p: p + "\n"
elif name.startswith("audacious"):
    target, head = f"{home}/.config/audacious/playlists/1000.audpl", "title=Now%20Playing\n"
    with open(f"{home}/.config/audacious/playlists/order", "w") as f:
        f.write("1000")
    line = lambda p: f"uri=file://{urllib.parse.quote(p)}\nstate=failed\n"
elif name == "qmmp":
    target, head = f"{home}/.qmmp/playlist.txt", "current_playlist=0\nplaylist=Playlist\ncurrent=0\n"
    line = lambda p: f"file={p}\n"
else:
    sys.exit(0)
with open(target, "w") as f:
    f.write(head)
    for start in range(0, n, 100000):
        f.write("".join(line(p) for p in paths(start, min(n, start + 100000))))
PY
}

# start HOME COMMAND...: one start in HOME, with its own session bus.
start() {
    local home=$1 bus_pid
    shift
    bus_pid=$(dbus-daemon --session --address="unix:path=$home/run/bus" --fork --print-pid=1)
    (cd "$home" && HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" \
        XDG_RUNTIME_DIR="$home/run" DBUS_SESSION_BUS_ADDRESS="unix:path=$home/run/bus" \
        python3 "$here/windowprobe.py" "$give_up_s" "$@")
    kill "$bus_pid" 2>/dev/null || true
}

new_home() {
    rm -rf "$1"
    mkdir -p "$1/run" "$1/.config" "$1/.local/share" "$1/.cache"
    chmod 700 "$1/run"
}

median() { # a column of the results file; "gave up" when most were -1
    awk -v c="$1" '{ print $c }' "$2" | sort -n | awk -v runs="$runs" '
        { v[NR] = $1 } END { m = v[int((NR + 1) / 2)]
        if (m < 0) print "gave_up"; else print m }'
}

declare -A window_at_1m quiet_when_empty
report() { # label
    printf '%-8s %-14s | %9s %6s | %9s | %8s %8s | %7s\n' "$1" program window_ms ×floor \
        idle_ms rss2s_MiB quiet_MiB B/entry
    local floor_window i w q
    floor_window=$(median 1 "$work/result.floor")
    for i in "${!names[@]}"; do
        [ -s "$work/result.${names[$i]}" ] || continue
        w=$(median 1 "$work/result.${names[$i]}")
        q=$(median 4 "$work/result.${names[$i]}")
        awk -v label="$1" -v name="${names[$i]}" -v w="$w" -v f="$floor_window" \
            -v idle="$(median 2 "$work/result.${names[$i]}")" \
            -v r="$(median 3 "$work/result.${names[$i]}")" -v q="$q" \
            -v empty="${quiet_when_empty[${names[$i]}]:-}" 'BEGIN {
            ratio = (w != "gave_up" && f > 0) ? sprintf("%.2f", w / f) : "-"
            per_entry = "-"
            if (label ~ /^[0-9]+$/ && name != "floor" && empty != "" && q != "gave_up")
                per_entry = sprintf("%.1f", (q - empty) * 1024 / label)
            printf "%-8s %-14s | %9s %6s | %9s | %8s %8s | %7s\n", label, name, w, ratio, idle,
                   r == "gave_up" ? r : sprintf("%.1f", r / 1024),
                   q == "gave_up" ? q : sprintf("%.1f", q / 1024), per_entry }'
        [ "$1" != 1000000 ] || window_at_1m[${names[$i]}]=$w
        [ "$1" != later ] || [ "$q" = gave_up ] || quiet_when_empty[${names[$i]}]=$q
    done
    echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
}

for n in "${sizes[@]}"; do
    rm -f "$work"/result.* "$work"/later.*
    for i in "${!names[@]}"; do
        if [ "$n" -gt 1000000 ] && [ "${names[$i]}" != floor ] && [[ "${names[$i]}" != ours* ]]; then
            w=${window_at_1m[${names[$i]}]:-gave_up}
            [ "$w" != gave_up ] && [ "$w" -lt 10000 ] || continue
        fi
        : >"$work/result.${names[$i]}"
    done
    echo "load before $n entries: $(cut -d' ' -f1-3 /proc/loadavg)"
    for _ in $(seq "$runs"); do
        for i in "${!names[@]}"; do
            [ -e "$work/result.${names[$i]}" ] || continue
            home="$work/home"
            new_home "$home"
            # shellcheck disable=SC2086 # a command and its arguments
            if [ "$n" -eq 0 ]; then
                start "$home" ${commands[$i]} >>"$work/result.${names[$i]}"
                # Our player tells of an empty list file in a box before its window.
                rm -f "$home/o_playlist.ini"
                start "$home" ${commands[$i]} >>"$work/later.${names[$i]}"
            else
                start "$home" ${commands[$i]} >/dev/null
                write_list "${names[$i]}" "$home" "$n"
                start "$home" ${commands[$i]} >>"$work/result.${names[$i]}"
            fi
        done
    done
    if [ "$n" -eq 0 ]; then
        report first
        for name in "${names[@]}"; do
            [ -e "$work/later.$name" ] && mv "$work/later.$name" "$work/result.$name"
        done
        report later
    else
        report "$n"
    fi
done
echo "window: start to the window's first map; idle: start to the last busy moment after it"
echo "(under 0.5 ms CPU in each 10 ms for 300 ms); rss2s: resident 2 s after the window;"
echo "B/entry: resident once quiet above the program's own later start with an empty list"
