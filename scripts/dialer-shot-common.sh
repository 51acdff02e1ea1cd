# Sourced by the scripts that take the README's pictures of the dialer (the Windows one and the
# Windows CE one), with source_dir and build set: a device of its own (HOST_DEVICE, every message box answered at once), an
# Xvfb of its own when there is no DISPLAY, and at the end the dialer (its `hostctl run` in
# $runner), the simulated modem ($modem), the device's dial-up daemon and the Xvfb ended and the
# device removed. Gives hostctl, until_ok, key and the helpers that work the dialer's windows:
# window_of, shows, click, menu and close.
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

# The X window of the top-level window so titled (the host's window handle).
window_of() {
    xdotool search --name "^$1\$" | head -1
}
# Whether control ID of the window so titled shows TEXT at the start of a line.
shows() {
    "$hostctl" ctl "$1" "$2" 2>/dev/null | grep -q "^$3"
}
# Clicks control ID of the window so titled: at its middle, or X and Y pixels in from its top
# left corner.
click() {
    local rect x y
    rect=($("$hostctl" ctl "$1" "$2" | sed -n 's/^rect: //p'))
    x=$(((rect[0] + rect[2]) / 2))
    y=$(((rect[1] + rect[3]) / 2))
    if [ $# -ge 4 ]; then
        x=$((rect[0] + $3))
        y=$((rect[1] + $4))
    fi
    xdotool mousemove --window "$(window_of "$1")" "$x" "$y" click 1
}
# Picks an item of the main window's menu (the Windows dialer's menu bar, above the client area
# where "hostctl ctl WINDOW -3" places its titles; the Windows CE dialer's command bar menu at the
# client area's top left): a click on its first title, once the pop-up is up Right to the title
# RIGHTS further on, Down to the item DOWNS further (separators are passed over), Return. A pop-up
# opened by the click has no item chosen; one opened by Right has its first item chosen already.
menu() {
    local window rect x y downs=$2
    window=$(window_of "Corvex Dialer")
    rect=($({ "$hostctl" ctl "Corvex Dialer" -3 2>/dev/null || true; } | sed -n 's/^item 0: .*(rect \(.*\))$/\1/p'))
    [ ${#rect[@]} -eq 4 ] || rect=(0 0 16 12)
    # The client area's place on the screen (xdotool's geometry counts a framed window's offset
    # in its frame twice).
    x=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left X: *//p')
    y=$(xwininfo -id "$window" | sed -n 's/^ *Absolute upper-left Y: *//p')
    xdotool mousemove $((x + (rect[0] + rect[2]) / 2)) $((y + (rect[1] + rect[3]) / 2)) click 1
    until_ok xdotool search --onlyvisible --class "#32768"
    for _ in $(seq 1 "$1"); do xdotool key Right; done
    [ "$1" -eq 0 ] || downs=$((downs - 1))
    for _ in $(seq 1 "$downs"); do xdotool key Down; done
    xdotool key Return
}
# Closes the dialog so titled with Escape and waits until it is gone.
close() {
    key "$(window_of "$1")" Escape
    until_ok bash -c "! xdotool search --name '^$1\$'"
}
