#!/usr/bin/env bash
# Takes the README's picture of the dialer's status window: a desktop device of its own with the
# dialer installed, the dialer started on it (on an Xvfb of its own when there is no DISPLAY),
# a picture of its window, and the dialer ended again.
# Usage: dialer-shot.sh BUILD [FILE.png]   (default docs/dialer-status.png)
set -euo pipefail
build=${1:-build}
out=${2:-"$(dirname "$0")/../docs/dialer-status.png"}
hostctl="$(cd "$build" && pwd)/bin/hostctl"
mkdir -p "$(dirname "$out")"

HOST_DEVICE=$(mktemp -d)
export HOST_DEVICE
# Any message box is answered at once rather than waiting for a person.
printf 'OK\nOK\nOK\n' >"$HOST_DEVICE/answers"
export HOST_ANSWERS="$HOST_DEVICE/answers"
source "$(dirname "$0")/xvfb.sh"
runner=""
cleanup() {
    if [ -n "$runner" ]; then
        # hostctl run passes SIGTERM on to the dialer and returns when it has ended.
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
    start_xvfb || { echo "dialer-shot: no DISPLAY and no Xvfb" >&2; exit 2; }
fi

"$hostctl" init --profile desktop >/dev/null
"$hostctl" install dialer
"$hostctl" run 'C:\Program Files\Corvex Dialer\Corvex Dialer.exe' 2>/dev/null &
runner=$!
# The window is there once the picture can be taken.
for _ in $(seq 1 200); do
    if "$hostctl" shot "Corvex Dialer" "$out" 2>/dev/null; then
        exit 0
    fi
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.05
done
echo "dialer-shot: the status window did not appear" >&2
exit 1
