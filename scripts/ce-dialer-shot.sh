#!/usr/bin/env bash
# Takes the README's pictures of the Windows CE dialer: an H/PC device of its own with the dialer
# installed (hostctl install ce-dialer), the simulated AirCard in (hostctl aircard) and
# registered as the modem "AirCard 510", the entry "Work" for it, the dialer started on it (on an
# Xvfb of its own when there is no DISPLAY) and worked with the display's pointer and keys
# through its command bar's menus: its frame once it is idle on that entry, both tabs of
# Connection Settings, and Device Information on the card; then the dialer is ended.
# Usage: ce-dialer-shot.sh BUILD [DIR]   (default docs/: ce-dialer.png,
#        ce-dialer-settings.png, ce-dialer-security.png, ce-dialer-device-info.png)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out=${2:-"$source_dir/docs"}
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$source_dir/scripts/dialer-shot-common.sh"

root='Software\Corvex\Corvex Dialer\3.00.000'
entry="$root\\Connectoids\\1"
"$hostctl" init --profile hpc >/dev/null
"$hostctl" install ce-dialer
"$hostctl" aircard insert
# The card answers through its plug-in: no call is made, so no line is needed behind it.
"$hostctl" modem add "AirCard 510" COM3 /dev/null >/dev/null
"$hostctl" reg set HKLM "$entry" Name sz Work
"$hostctl" reg set HKLM "$entry" Device sz "AirCard 510"
"$hostctl" reg set HKLM "$entry" PhoneNumber sz 5551234
"$hostctl" reg set HKLM "$entry" DisplayPhone sz 555-1234
# Every field of the entry may be changed.
"$hostctl" reg set HKLM "$entry" Control dword 4294967295
"$hostctl" reg set HKLM "$entry" UserName sz work
"$hostctl" reg set HKLM "$entry" Password sz secret
"$hostctl" reg set HKLM "$entry" Optimization sz oiTOLVHV
"$hostctl" run '\Program Files\Corvex Dialer\Corvex Dialer.exe' 2>/dev/null &
runner=$!
# The frame is shown once the status window in it has opened on the entry.
until_ok "$hostctl" shot "Corvex Dialer" "$HOST_DEVICE/frame.png"
"$hostctl" shot "Corvex Dialer" "$out/ce-dialer.png"

# Functions > Settings...: the Settings tab, then a tap on it (the tab control takes the
# keys) and Right for the Security tab.
menu 1 1
until_ok shows "Connection Settings" 1300 'item 0: Work (selected)'
"$hostctl" shot "Connection Settings" "$out/ce-dialer-settings.png"
click "Connection Settings" 1001 12 8
key "$(window_of "Connection Settings")" Right
until_ok shows "Connection Settings" 1303 'state: enabled visible'
"$hostctl" shot "Connection Settings" "$out/ce-dialer-security.png"
close "Connection Settings"

# Functions > Device Info...: the card chosen by Down, its answers shown.
menu 1 4
until_ok shows "Wireless Device Information" 1373 'state: .*focused'
key "$(window_of "Wireless Device Information")" Down
until_ok shows "Wireless Device Information" 1372 'text: Manufacturer: '
"$hostctl" shot "Wireless Device Information" "$out/ce-dialer-device-info.png"
close "Wireless Device Information"
