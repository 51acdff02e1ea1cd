#!/usr/bin/env bash
# Takes the README's picture of the Windows CE dialer: an H/PC device of its own with the dialer
# installed (hostctl install ce-dialer), a modem registered and the entry "Work" for it, the
# dialer started on it (on an Xvfb of its own when there is no DISPLAY) and a picture of its
# frame once it is idle on that entry; then the dialer is ended.
# Usage: ce-dialer-shot.sh BUILD [DIR]   (default docs/: ce-dialer.png)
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
    start_xvfb || { echo "ce-dialer-shot: no DISPLAY and no Xvfb" >&2; exit 2; }
fi

# Waits up to twenty seconds until the command succeeds.
until_ok() {
    for _ in $(seq 1 400); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "ce-dialer-shot: gave up waiting for: $*" >&2
    exit 1
}

root='Software\Corvex\Corvex Dialer\3.00.000'
entry="$root\\Connectoids\\1"
"$hostctl" init --profile hpc >/dev/null
"$hostctl" install ce-dialer
# The modem is only listed: no call is made, so no line is needed behind it.
"$hostctl" modem add "Test Modem" COM3 /dev/null >/dev/null
"$hostctl" reg set HKLM "$root\\Devices\\Test Modem" rTiming dword 125
"$hostctl" reg set HKLM "$entry" Name sz Work
"$hostctl" reg set HKLM "$entry" Device sz "Test Modem"
"$hostctl" reg set HKLM "$entry" PhoneNumber sz 5551234
"$hostctl" reg set HKLM "$entry" Optimization sz oiTOLVHV
"$hostctl" run '\Program Files\Corvex Dialer\Corvex Dialer.exe' 2>/dev/null &
runner=$!
# The frame is shown once the status window in it has opened on the entry.
until_ok "$hostctl" shot "Corvex Dialer" "$HOST_DEVICE/frame.png"
"$hostctl" shot "Corvex Dialer" "$out/ce-dialer.png"
