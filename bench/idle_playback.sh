#!/usr/bin/env bash
# How long after its window is shown the player keeps working with nothing
# played (GStreamer prepared in the background), and the memory it then
# holds, beside a bare Qt window. Needs a display; without one it starts Xvfb.
#   bench/idle_playback.sh [build-dir] [runs]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${2:-5}
bench="$build/bench/bench_idle_playback"
[ -x "$bench" ] || { echo "build first: $bench is missing" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
for _ in $(seq "$runs"); do
    "$bench" player 2>/dev/null
    "$bench" bare 2>/dev/null
done
