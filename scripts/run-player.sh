#!/usr/bin/env bash
# Starts the player in the current directory, where it keeps its playlist file.
set -euo pipefail
player=$(realpath "$1")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open." >&2
    echo "Start it under a virtual X server instead:" >&2
    echo "    xvfb-run -a -s '-screen 0 1024x768x24' make run" >&2
    exit 1
fi
exec "$player"
