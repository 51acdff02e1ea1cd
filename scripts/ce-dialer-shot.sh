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
mkdir -p "$out"
out=$(cd "$out" && pwd)
source "$source_dir/scripts/dialer-shot-common.sh"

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
