#!/usr/bin/env bash
# Launch-to-first-paint time and peak RSS of the player with playlists of
# 0, 10k, 100k and 1M entries, each beside a bare Qt window of the same size
# measured in the same run. Needs a display; without one it starts Xvfb.
#   bench/startup.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
bench="$build/bench/bench_startup"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() { # mode dir -> "ms rss_mib" medians over $runs
    local mode=$1 dir=$2 times=() rss=()
    for _ in $(seq "$runs"); do
        local start out
        start=$(date +%s%N)
        out=$(cd "$dir" && "$bench" "$mode" 2>/dev/null)
        local painted peak
        painted=$(awk '/painted_ns/{print $2}' <<<"$out")
        peak=$(awk '/peak_rss_kib/{print $2}' <<<"$out")
        times+=($(( (painted - start) / 1000000 )))
        rss+=($(( peak / 1024 )))
    done
    printf '%s %s\n' "$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p")" \
        "$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)"
}

printf '%-10s %12s %10s %14s %10s\n' entries player_ms rss_MiB bare_window_ms rss_MiB
for n in 0 10000 100000 1000000; do
    dir="$work/$n"; mkdir -p "$dir"
    if [ "$n" -gt 0 ]; then
        python3 - "$dir/o_playlist.ini" "$n" <<'PY'
import sys
path, n = sys.argv[1], int(sys.argv[2])
with open(path, "w") as f:
    for i in range(n):
        f.write(f"/home/listener/Music/Artist {i // 1000}/Album {i // 10 % 100}/{i % 10} - Track title number {i}.mp3\n")
PY
    fi
    read -r pms prss < <(measure player "$dir")
    read -r bms brss < <(measure bare "$dir")
    printf '%-10s %12s %10s %14s %10s\n' "$n" "$pms" "$prss" "$bms" "$brss"
    rm -f "$dir/o_playlist.ini"
done
