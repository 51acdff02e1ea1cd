#!/usr/bin/env bash
# Takes the README's pictures of the dialer's nine dialogs: a desktop device of its own with the
# dialer installed, a simulated modem (tests/peers/modemsim) locked with the code 1234 whose
# lock the test device plug-in TestDevice of the build (built with the tests) asks, the entry
# "Work" for it, two calls and two alerts in the logs; the dialer started on it (on an Xvfb of
# its own when there is no DISPLAY) and worked with the display's pointer and keys: Connection
# Settings, Call History, Alert Log, the lock code asked at Connect, Device Information and its
# Hardware Lock, Diagnostics after a run, Preferences and About.
# Usage: dialer-dialogs-shot.sh BUILD [DIR]   (default docs/: dialer-settings.png,
#        dialer-call-history.png, dialer-alert-log.png, dialer-modem-lock.png,
#        dialer-device-info.png, dialer-hardware-lock.png, dialer-diagnostics.png,
#        dialer-preferences.png, dialer-about.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-"$source_dir/docs"}
if [ ! -f "$build/lib/TestDevice.so" ]; then
    echo "dialer-dialogs-shot: no $build/lib/TestDevice.so (build the tests)" >&2
    exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$source_dir/scripts/dialer-shot-common.sh"

shot() {
    "$hostctl" shot "$@"
}

root='Software\Corvex\Corvex Dialer\3.00.000'
entry="$root\\Connectoids\\1"
"$hostctl" init --profile desktop >/dev/null
"$hostctl" install dialer
"$hostctl" install ras
python3 "$source_dir/tests/peers/modemsim" --link "$HOST_DEVICE/modem" --login work:secret \
    --lock 1234 --control "$HOST_DEVICE/lock.sock" --log "$HOST_DEVICE/modem.log" &
modem=$!
until_ok test -e "$HOST_DEVICE/modem"
"$hostctl" modem add "Test Modem" COM3 "$HOST_DEVICE/modem" --login
"$hostctl" reg set HKLM "$entry" Name sz Work
"$hostctl" reg set HKLM "$entry" Device sz "Test Modem"
"$hostctl" reg set HKLM "$entry" PhoneNumber sz 5551234
"$hostctl" reg set HKLM "$entry" UserName sz work
"$hostctl" reg set HKLM "$entry" Password sz secret
"$hostctl" reg set HKLM "$root" CallLog dword 10
"$hostctl" reg set HKLM "$root" AlertLog dword 10
cp "$build/lib/TestDevice.so" "$("$hostctl" path 'C:\Windows')/TestDevice.dll"
"$hostctl" reg set HKLM "$root\\Devices\\Test Modem" DLL sz 'C:\Windows\TestDevice.dll'
"$hostctl" reg set HKLM 'Software\TestDevice' Control sz "$HOST_DEVICE/lock.sock"
dir=$("$hostctl" path 'C:\Program Files\Corvex Dialer')
logstore() {
    python3 "$source_dir/tests/peers/logstore.py" "$1" "$dir/$2" "${@:3}" >/dev/null
}
logstore create call.log ACTV 10
logstore append call.log Home 5551234 1000000000
logstore end call.log 1 1023 1024 1000000060
logstore append call.log Work 5559876 1000003600
logstore end call.log 2 5000000 204800 1000007200
logstore create alerts.log ALRT 10
logstore append alerts.log "Battery Low" Home 5551234 1000000000
logstore append alerts.log "Weak, Signal" Work 5559876 1000007200

LC_ALL=C TZ=UTC "$hostctl" run 'C:\Program Files\Corvex Dialer\Corvex Dialer.exe' 2>/dev/null &
runner=$!
until_ok shows "Corvex Dialer" 1111 'text: &Connect'

click "Corvex Dialer" 1115
until_ok shows "Connection Settings" 1023 'item 0: Work (selected)'
shot "Connection Settings" "$out/dialer-settings.png"
close "Connection Settings"

menu 1 1
until_ok shows "Call History" 1058 'item 1: '
shot "Call History" "$out/dialer-call-history.png"
close "Call History"

menu 1 4
until_ok shows "Alert Log" 1060 'item 1: '
shot "Alert Log" "$out/dialer-alert-log.png"
close "Alert Log"

# Connect asks for the lock code; the call then goes on, and is ended.
click "Corvex Dialer" 1111
until_ok shows "Wireless Modem Lock" 1120 'class: Edit'
shot "Wireless Modem Lock" "$out/dialer-modem-lock.png"
xdotool type 1234
xdotool key Return
until_ok shows "Corvex Dialer" 1049 'text: Connected'
click "Corvex Dialer" 1111
until_ok shows "Corvex Dialer" 1111 'text: &Connect'

# Device Information with the modem chosen by Down, then its Lock Code.
menu 1 3
until_ok shows "Wireless Device Information" 1107 'state: .*focused'
key "$(window_of "Wireless Device Information")" Down
until_ok shows "Wireless Device Information" 1048 'text: Manufacturer: '
until_ok shows "Wireless Device Information" 1026 'state: enabled visible'
shot "Wireless Device Information" "$out/dialer-device-info.png"
click "Wireless Device Information" 1026
until_ok shows "Hardware Lock" 1118 'class: Edit'
shot "Hardware Lock" "$out/dialer-hardware-lock.png"
close "Hardware Lock"
close "Wireless Device Information"

# Diagnostics run on the modem, chosen in the opened device list.
menu 1 2
until_ok shows "Diagnostics" 1104 'item 1: Test Modem'
click "Diagnostics" 1104
xdotool key Down Return
until_ok shows "Diagnostics" 1104 'item 1: Test Modem (selected)'
click "Diagnostics" 1014
until_ok shows "Diagnostics" 1105 'text: All Tests Passed'
shot "Diagnostics" "$out/dialer-diagnostics.png"
close "Diagnostics"

menu 1 6
until_ok shows "Preferences" 1094 'text: 10'
shot "Preferences" "$out/dialer-preferences.png"
close "Preferences"

# The About box is untitled: taken as the window that holds its OK button.
menu 2 4
until_ok "$hostctl" shot --holding 1 "$out/dialer-about.png"
sleep 0.5
shot --holding 1 "$out/dialer-about.png"
