#!/usr/bin/env bash
# Takes the README's pictures of the dialer: a desktop device of its own with the dialer
# installed, a simulated modem (tests/peers/modemsim) whose battery is low and the entry "Work"
# for it, the dialer started on it (on an Xvfb of its own when there is no DISPLAY), and
# pictures of its status window idle, with the low-battery warning and connected, and of the
# optimisation notice; then the dialer, the modem and the device's dial-up daemon are ended.
# The notice needs the test plug-in TestOpt of the build (built with the tests); without it that
# picture is left out.
# Usage: dialer-shot.sh BUILD [DIR]   (default docs/: dialer-idle.png, dialer-warning.png,
#                                     dialer-notice.png, dialer-connected.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-"$source_dir/docs"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$source_dir/scripts/dialer-shot-common.sh"

# Whether control ID of the status window shows TEXT at the start of its text.
shows() {
    "$hostctl" ctl "Corvex Dialer" "$1" 2>/dev/null | grep -q "^text: $2"
}
# Presses Connect with the space bar, moving the focus to it with Tab first.
press_connect() {
    for _ in $(seq 1 12); do
        if "$hostctl" ctl "Corvex Dialer" 1111 | grep -q '^state:.* focused'; then
            key "$window" space
            return 0
        fi
        key "$window" Tab
    done
    echo "dialer-shot: Connect does not take the focus" >&2
    exit 1
}

root='Software\Corvex\Corvex Dialer\3.00.000'
entry="$root\\Connectoids\\1"
"$hostctl" init --profile desktop >/dev/null
"$hostctl" install dialer
python3 "$source_dir/tests/peers/modemsim" --link "$HOST_DEVICE/modem" --login work:secret \
    --answer '+CBC?=+CBC: 0,10' --log "$HOST_DEVICE/modem.log" &
modem=$!
until_ok test -e "$HOST_DEVICE/modem"
"$hostctl" modem add "Test Modem" COM3 "$HOST_DEVICE/modem" --login
"$hostctl" reg set HKLM "$root\\Devices\\Test Modem" rTiming dword 125
"$hostctl" reg set HKLM "$entry" Name sz Work
"$hostctl" reg set HKLM "$entry" Device sz "Test Modem"
"$hostctl" reg set HKLM "$entry" PhoneNumber sz 5551234
"$hostctl" reg set HKLM "$entry" UserName sz work
"$hostctl" reg set HKLM "$entry" Password sz secret
notice=0
if [ -f "$build/lib/TestOpt.so" ]; then
    cp "$build/lib/TestOpt.so" "$("$hostctl" path 'C:\Program Files\Corvex Dialer')/TestOpt.so"
    "$hostctl" reg set HKLM "$entry" Optimization sz TestOpt
    "$hostctl" reg set HKLM "$root\\Optimization\\TestOpt" DLL sz \
        'C:\Program Files\Corvex Dialer\TestOpt.dll'
    # The plug-in says that the optimisation software is not installed.
    "$hostctl" reg set HKLM "$root\\Optimization\\TestOpt" StartResult dword 0xFFFFFF9E
    notice=1
fi

"$hostctl" run 'C:\Program Files\Corvex Dialer\Corvex Dialer.exe' 2>/dev/null &
runner=$!
until_ok shows 1111 '&Connect'
window=$(xdotool search --name '^Corvex Dialer$' | head -1)
"$hostctl" shot "Corvex Dialer" "$out/dialer-idle.png"

# The first Connect stops at the low battery.
press_connect
until_ok shows 1049 'Battery power is low.'
"$hostctl" shot "Corvex Dialer" "$out/dialer-warning.png"

# The second dials; the plug-in's notice comes first.
press_connect
if [ "$notice" = 1 ]; then
    until_ok "$hostctl" ctl "Corvex Vantelle " 1084
    "$hostctl" shot "Corvex Vantelle " "$out/dialer-notice.png"
    key "$(xdotool search --name '^Corvex Vantelle $' | head -1)" Return
fi
until_ok shows 1049 'Connected'
# Some traffic for the counters.
head -c 30000 /dev/urandom | "$hostctl" ras pipe Work | head -c 30000 >/dev/null
until_ok shows 1032 '29.3kB'
"$hostctl" shot "Corvex Dialer" "$out/dialer-connected.png"
