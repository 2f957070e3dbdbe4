#!/usr/bin/env bash
# Launch of the player with playlists of 0 to 10M entries, each beside the
# floor, a bare Qt Widgets window of the same size (bench_bare_window, which
# links Qt alone), run in turn with it: the time from the start of the
# process to the window's first paint, the time until the process went
# quiet, the resident memory then, and per entry what the player holds above
# its own empty start. Medians of [runs] (5 by default); the peak is the
# highest. Needs a display; without one it starts Xvfb. Names are like
# "3 - Track title number 1234567.mp3" (34 bytes); NAMES=short gives
# "Track 1234567.mp3" (17 bytes).
# bench/startup_peers.sh measures launch beside Audacious and Qmmp as well,
# watching every program's window from outside.
#   [NAMES=short] bench/startup.sh [build-dir] [runs] [entries...]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(0 10000 100000 1000000 10000000)
player="$build/bench/bench_startup"
bare="$build/bench/bench_bare_window"
for program in "$player" "$bare"; do
    [ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
done
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$build" "$runs" "${sizes[@]}"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }

once() { # program dir -> "window_ms idle_ms rss_kib peak_kib"
    local start out
    start=$(date +%s%N)
    out=$(cd "$2" && "$1" 2>/dev/null)
    awk -v start="$start" '
        /^painted_ns/ { painted = $2 } /^idle_ns/ { idle = $2 }
        /^rss_kib/ { rss = $2 } /^peak_rss_kib/ { peak = $2 }
        END { quiet = idle; if (quiet < painted) quiet = painted
              printf "%d %d %d %d\n", (painted - start) / 1e6, (quiet - start) / 1e6, rss, peak }' \
        <<<"$out"
}

column() { awk -v c="$1" '{ print $c }' "$2" | median; }

printf '%-9s | %9s %9s %6s | %8s %8s | %8s %8s %8s | %9s\n' entries window_ms floor_ms ratio \
    idle_ms floor_ms rss_MiB floor_MiB peak_MiB B/entry
empty_rss=
for n in "${sizes[@]}"; do
    dir="$work/$n"; mkdir -p "$dir"
    if [ "$n" -gt 0 ]; then
        python3 - "$dir/o_playlist.ini" "$n" "${NAMES:-long}" <<'PY'
import sys
path, n, names = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def name(i):
    return f"Track {i}.mp3" if names == "short" else f"{i % 10} - Track title number {i}.mp3"
with open(path, "w") as f:
    for start in range(0, n, 100000):
        f.write("".join(
            f"/home/listener/Music/Artist {i // 1000}/Album {i // 10 % 100}/{name(i)}\n"
            for i in range(start, min(n, start + 100000))))
PY
    fi
    : >"$work/player" && : >"$work/bare"
    for _ in $(seq "$runs"); do
        once "$player" "$dir" >>"$work/player"
        once "$bare" "$dir" >>"$work/bare"
    done
    pw=$(column 1 "$work/player"); bw=$(column 1 "$work/bare")
    pi=$(column 2 "$work/player"); bi=$(column 2 "$work/bare")
    pr=$(column 3 "$work/player"); br=$(column 3 "$work/bare")
    peak=$(awk '{ print $4 }' "$work/player" | sort -n | tail -1)
    [ -n "$empty_rss" ] || empty_rss=$pr
    per_entry=-
    [ "$n" -gt 0 ] && per_entry=$(awk -v r="$pr" -v e="$empty_rss" -v n="$n" \
        'BEGIN { printf "%.1f", (r - e) * 1024 / n }')
    awk -v n="$n" -v pw="$pw" -v bw="$bw" -v pi="$pi" -v bi="$bi" -v pr="$pr" -v br="$br" \
        -v peak="$peak" -v pe="$per_entry" 'BEGIN { ratio = 0; if (bw > 0) ratio = pw / bw
        printf "%-9s | %9d %9d %6.2f | %8d %8d | %8.1f %8.1f %8.1f | %9s\n", n, pw, bw,
               ratio, pi, bi, pr / 1024, br / 1024, peak / 1024, pe }'
    rm -f "$dir/o_playlist.ini"
done
echo "window: start to first paint; idle: start to the last busy moment; B/entry: resident"
echo "memory above the player's empty start, per entry (the first size given is the empty one)"
