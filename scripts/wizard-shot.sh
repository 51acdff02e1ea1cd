#!/usr/bin/env bash
# Takes the README's pictures of the Modem Setup Wizard: a handheld device of its own with the
# wizard and the simulated AirCard (SwiCDMA) installed and the card in, the wizard started on it
# (on an Xvfb of its own when there is no DISPLAY), and pictures of its serial number page, its
# new number page and, after a tap on the dialog, its status page; then the wizard is ended.
# Usage: wizard-shot.sh BUILD [DIR]   (default docs/: wizard-serial.png, wizard-number.png,
#                                     wizard-status.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-"$source_dir/docs"}
hostctl="$build/bin/hostctl"
mkdir -p "$out"
out=$(cd "$out" && pwd)

HOST_DEVICE=$(mktemp -d)
export HOST_DEVICE
: >"$HOST_DEVICE/answers"
export HOST_ANSWERS="$HOST_DEVICE/answers"
source "$source_dir/scripts/xvfb.sh"
runner=""
cleanup() {
    if [ -n "$runner" ]; then
        # hostctl run passes SIGTERM on to the wizard and returns when it has ended.
        kill -TERM "$runner" 2>/dev/null || true
        wait "$runner" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$HOST_DEVICE"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    start_xvfb || { echo "wizard-shot: no DISPLAY and no Xvfb" >&2; exit 2; }
fi

# Waits up to twenty seconds until the command succeeds.
until_ok() {
    for _ in $(seq 1 400); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "wizard-shot: gave up waiting for: $*" >&2
    exit 1
}
# Whether control ID of the wizard is shown.
shown() {
    "$hostctl" ctl "Modem Setup Wizard" "$1" 2>/dev/null | grep -q '^state:.* visible'
}
# Enter: the default button, Next.
next() {
    xdotool windowfocus --sync "$window" >/dev/null 2>&1 || true
    xdotool key Return
}

"$hostctl" init --profile pocketpc >/dev/null
"$hostctl" install wizard
"$hostctl" install aircard
"$hostctl" aircard insert
"$hostctl" aircard set PhoneNumber 6175550100
"$hostctl" run '\Program Files\Corvex Dialer\Modem Setup Wizard.exe' 2>/dev/null &
runner=$!
until_ok shown 1007
window=$(xdotool search --name '^Modem Setup Wizard$' | head -1)
next
next
until_ok shown 1020
"$hostctl" shot "Modem Setup Wizard" "$out/wizard-serial.png"
next
until_ok shown 1005
"$hostctl" shot "Modem Setup Wizard" "$out/wizard-number.png"
# A tap in the middle of the dialog, beside the edit box.
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
until_ok shown 1024
"$hostctl" shot "Modem Setup Wizard" "$out/wizard-status.png"
