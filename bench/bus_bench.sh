# Sourced by the benchmarks that drive the real player over its bus while it
# plays into a private sound server (mpris_seek.sh, mpris_next.sh).
#
#   start_bus_bench BUILD-DIR
#
# checks that the player and bench_mpris_seek are built and that the tools are
# there, makes the run's folder (with home/ and list/ in it; removed at exit,
# the server stopped), starts the server and points the player at it as a
# desktop session does. It sets build, player, client, work and server; the
# caller clears server once it has stopped the server itself.
. "$(dirname "${BASH_SOURCE[0]}")/private_sound_server.sh"

stop_bus_bench() {
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}

start_bus_bench() {
    build=$(realpath "${1:-build}")
    player="$build/src/ostrel-player"
    client="$build/bench/bench_mpris_seek"
    for exe in "$player" "$client"; do
        [ -x "$exe" ] || { echo "build first: $exe is missing" >&2; exit 1; }
    done
    for tool in pulseaudio dbus-run-session gdbus gst-launch-1.0; do
        command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
    done
    work=$(mktemp -d)
    server=
    trap stop_bus_bench EXIT
    mkdir -p "$work/home" "$work/list"
    start_sound_server "$work/server" "$work/pulse/native" || exit 1
    server=$sound_server_pid
    reach_sound_server_as_a_desktop_does "$work" "$work/pulse/native"
    export QT_QPA_PLATFORM=offscreen HOME="$work/home" XDG_CONFIG_HOME="$work/home"
}
