# Sourced by the benchmarks that play into a real sound server.
#
#   start_sound_server FOLDER SOCKET [NULL-SINK ARGUMENTS...]
#
# starts a PulseAudio server of the run's own (it reads nothing of the user's:
# its home, runtime and configuration folders are FOLDER), listening on SOCKET,
# with one null sink, and waits for the socket. It sets sound_server_pid; the
# caller stops the server. The server's messages go to FOLDER/server.log.
# With SOUND_SERVER_SUSPEND_ON_IDLE=1 it also loads module-suspend-on-idle as a
# desktop's server does (Debian's default.pa, PipeWire's pulse server alike): a
# sink with no running stream and no recorder is suspended after 5 s.
# SOUND_SERVER_RESAMPLE_METHOD names the server's resampler (e.g. soxr-vhq)
# in place of its default.
start_sound_server() {
    local folder=$1 socket=$2
    shift 2
    local extra=()
    [ "${SOUND_SERVER_SUSPEND_ON_IDLE:-}" = 1 ] && extra=(-L module-suspend-on-idle)
    [ -n "${SOUND_SERVER_RESAMPLE_METHOD:-}" ] &&
        extra+=("--resample-method=$SOUND_SERVER_RESAMPLE_METHOD")
    mkdir -p "$folder" "$(dirname "$socket")"
    HOME="$folder" XDG_RUNTIME_DIR="$folder" XDG_CONFIG_HOME="$folder" PULSE_SERVER= \
        env -u DBUS_SESSION_BUS_ADDRESS pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --disallow-exit --use-pid-file=no --log-level=error \
        -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
        -L "module-null-sink $*" "${extra[@]}" >"$folder/server.log" 2>&1 &
    sound_server_pid=$!
    for _ in $(seq 100); do
        [ -S "$socket" ] && return 0
        sleep 0.05
    done
    echo "the sound server did not start (see $folder/server.log)" >&2
    return 1
}

#   reach_sound_server_as_a_desktop_does FOLDER SOCKET
#
# points this shell's children at the server on SOCKET the way a desktop
# session does: through the runtime folder that holds the socket, with
# PULSE_SERVER unset and no autospawn (its client configuration is written to
# FOLDER/client.conf).
reach_sound_server_as_a_desktop_does() {
    local folder=$1 socket=$2
    unset PULSE_SERVER
    export PULSE_RUNTIME_PATH
    PULSE_RUNTIME_PATH=$(dirname "$socket")
    printf 'autospawn = no\n' >"$folder/client.conf"
    export PULSE_CLIENTCONFIG="$folder/client.conf"
}
