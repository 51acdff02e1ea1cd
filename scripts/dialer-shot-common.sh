# Sourced by the scripts that take the README's pictures of the dialer (the Windows one and the
# Windows CE one), with source_dir and build set: a device of its own (HOST_DEVICE, every message box answered at once), an
# Xvfb of its own when there is no DISPLAY, and at the end the dialer (its `hostctl run` in
# $runner), the simulated modem ($modem), the device's dial-up daemon and the Xvfb ended and the
# device removed. Gives hostctl, until_ok and key.
hostctl="$build/bin/hostctl"
HOST_DEVICE=$(mktemp -d)
export HOST_DEVICE
: >"$HOST_DEVICE/answers"
export HOST_ANSWERS="$HOST_DEVICE/answers"
source "$source_dir/scripts/xvfb.sh"
runner=""
modem=""
cleanup() {
    if [ -n "$runner" ]; then
        # hostctl run passes SIGTERM on to the dialer and returns when it has ended.
        kill -TERM "$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    if [ -f "$HOST_DEVICE/run/rasd.pid" ]; then
        kill -TERM "$(cat "$HOST_DEVICE/run/rasd.pid")" 2>/dev/null || true
    fi
    if [ -n "$modem" ]; then
        kill -TERM "$modem" 2>/dev/null || true
        wait "$modem" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$HOST_DEVICE"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb || { echo "$(basename "$0"): no DISPLAY and no Xvfb" >&2; exit 2; }
fi

# Waits up to thirty seconds until the command succeeds.
until_ok() {
    local end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "$(basename "$0"): gave up waiting for: $*" >&2
    exit 1
}
# A key for the window that has the display's focus, given to WINDOW first.
key() {
    xdotool windowfocus --sync "$1" >/dev/null 2>&1 || true
    xdotool key "$2"
}
