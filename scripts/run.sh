#!/usr/bin/env bash
# Prepares the default device, installs the handheld client into it and runs the client in the
# foreground until Ctrl-C, which the client takes as a request to end in its own order.
# Usage: run.sh BUILD [CLIENT-ARGUMENTS...]
set -euo pipefail
build=${1:-build}
shift || true
hostctl="$build/bin/hostctl"
"$hostctl" init
"$hostctl" install handheld

source "$(dirname "$0")/xvfb.sh"
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
    command -v Xvfb >/dev/null || { echo "run: no DISPLAY and no Xvfb" >&2; exit 2; }
    start_xvfb || true
    [ -n "$xvfb_pid" ] || { echo "run: cannot start Xvfb" >&2; exit 2; }
    echo "run: Xvfb on $DISPLAY"
fi

# Ctrl-C reaches the client and hostctl alike; the shell waits for hostctl, which returns once
# the client has ended.
trap ':' INT
status=0
"$hostctl" run '\Program Files\Halvoran\Halvoran PPC.exe' "$@" || status=$?
echo "run: the client ended with $status"
exit $status
