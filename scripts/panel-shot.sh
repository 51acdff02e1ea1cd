#!/usr/bin/env bash
# Takes the README's pictures of the control panel: panel-shot.sh [BUILD]. A desktop device of
# its own with the panel installed (on an Xvfb of its own when there is no DISPLAY); the sheet
# opened through the Control Panel (`control`), its dial-up and server pages without and with
# the engineering options, every other page, the login-server key's dialog, the dial-up page's
# modem choice and its "no modem" dialog (a simulated modem, tests/peers/modemsim) and the data
# log window; written to docs/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out="$source_dir/docs"
source "$source_dir/scripts/dialer-shot-common.sh"

client_key='SOFTWARE\Halvoran\Client\hvclient'
title="Halvoran Client Settings"

# Waits until the sheet's picture differs from $1 and holds still between two looks.
settled() {
    settled_window "$title" "$1"
}
# Waits until the picture of window $1 differs from $2 and holds still between two looks.
settled_window() {
    local end=$((SECONDS + 30)) last="$HOST_DEVICE/last.png" now="$HOST_DEVICE/now.png"
    rm -f "$last"
    while [ "$SECONDS" -lt "$end" ]; do
        "$hostctl" shot "$1" "$now" >/dev/null 2>&1 || continue
        if ! cmp -s "$now" "$2" && [ -f "$last" ] && cmp -s "$now" "$last"; then
            return 0
        fi
        mv "$now" "$last"
        sleep 0.2
    done
    echo "panel-shot: the page never settled" >&2
    exit 1
}

# Opens the sheet (its window in $window) and shows the tab STEPS to the right of the first (the
# tab row has the keyboard at the start); returns once the page is drawn.
open_tab() {
    local steps=$1 i
    "$hostctl" run 'C:\Windows\control.exe' HVPANEL.cpl >/dev/null 2>&1 &
    runner=$!
    until_ok xdotool search --onlyvisible --name "^$title\$"
    window=$(xdotool search --onlyvisible --name "^$title\$" | head -1)
    until_ok "$hostctl" shot "$title" "$HOST_DEVICE/first.png"
    for ((i = 0; i < steps; i++)); do
        key "$window" Right
    done
    # The first page is the one already shown: its picture need only hold still.
    if [ "$steps" -eq 0 ]; then settled "$HOST_DEVICE/none.png"; else settled "$HOST_DEVICE/first.png"; fi
}

# Writes the sheet's picture with the tab STEPS to the right of the first shown to FILE; then
# Escape closes it.
shoot() {
    local steps=$1 file=$2 window
    open_tab "$steps"
    "$hostctl" shot "$title" "$out/$file"
    key "$window" Escape
    wait "$runner" 2>/dev/null || true
    runner=""
    echo "panel-shot: $out/$file"
}

# Clicks, with the display's pointer, the visible button that reads TEXT.
click_button() {
    local button x y w h
    until_ok xdotool search --onlyvisible --name "^$1\$"
    button=$(xdotool search --onlyvisible --name "^$1\$" | head -1)
    read -r x y w h < <(xwininfo -id "$button" | awk '/Absolute upper-left X/ { x = $NF }
        /Absolute upper-left Y/ { y = $NF } /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { print x, y, w, h }')
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
}

# Writes the picture of the top-level window DIALOG that the button reading TEXT on the tab STEPS
# to the right of the first opens to FILE; then the sheet's run is ended.
shoot_opened() {
    local steps=$1 text=$2 dialog=$3 file=$4 window
    open_tab "$steps"
    click_button "$text"
    until_ok "$hostctl" shot "$dialog" "$HOST_DEVICE/opened.png"
    settled_window "$dialog" "$HOST_DEVICE/none.png"
    "$hostctl" shot "$dialog" "$out/$file"
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    runner=""
    echo "panel-shot: $out/$file"
}

# The key dialog over the security page, STEPS tabs to the right of the first: Tab twice goes from
# the tab row through the key's edit to the button that opens it.
shoot_key_dialog() {
    local steps=$1 file=$2 window dialog="Login Server Key"
    open_tab "$steps"
    key "$window" Tab
    key "$window" Tab
    key "$window" space
    until_ok xdotool search --onlyvisible --name "^$dialog\$"
    until_ok "$hostctl" shot "$dialog" "$out/$file"
    key "$(xdotool search --onlyvisible --name "^$dialog\$" | head -1)" Escape
    # The sheet does not take keys once the dialog is gone: its run is ended instead.
    kill "$runner" 2>/dev/null || true
    wait "$runner" 2>/dev/null || true
    runner=""
    echo "panel-shot: $out/$file"
}

"$hostctl" init --profile desktop >/dev/null
"$hostctl" install panel >/dev/null
"$hostctl" reg set HKLM "$client_key" EMailOptimizationEnabled dword 0
shoot 0 panel-dialup.png
shoot 1 panel-server.png
"$hostctl" reg set HKLM "$client_key" EngineeringOptionsActive dword 128
"$hostctl" reg set HKLM 'SOFTWARE\Halvoran\Client\Dialup' EntryName sz Halvoran
shoot 0 panel-dialup-engineering.png
shoot 1 panel-server-engineering.png
# With the engineering options: dial-up, server, About, diagnostics, then the status page.
shoot 4 panel-status.png
# Then proxy, configuration and security.
shoot 5 panel-proxy.png
shoot 7 panel-security.png
shoot_key_dialog 7 panel-key-dialog.png
# About, diagnostics, configuration, trace and the data and network logs; the security page is
# left only with a good key.
"$hostctl" reg set HKLM "$client_key" LoginServerKey sz 0123.4567.89ab.cdef.0123.4567.89ab.cdef
shoot 2 panel-about.png
shoot 3 panel-diagnostics.png
shoot 6 panel-config.png
shoot 8 panel-trace.png
"$hostctl" reg set HKLM "$client_key" DataLogEnabled dword 1
"$hostctl" reg set HKLM "$client_key" DataLogToFile dword 1
shoot 9 panel-data-log.png
shoot 10 panel-network-log.png
# The data log page's button opens the data log window.
shoot_opened 9 "&Set Now" "Data Log" panel-data-log-window.png
# The dial-up page's button: without a modem, then with the simulated one to choose.
shoot_opened 0 "&Apply" "Dial-up" panel-no-modem.png
python3 "$source_dir/tests/peers/modemsim" --link "$HOST_DEVICE/modem" \
    --log "$HOST_DEVICE/modem.log" &
modem=$!
until_ok test -e "$HOST_DEVICE/modem"
"$hostctl" modem add "Test Modem" COM3 "$HOST_DEVICE/modem" >/dev/null
shoot_opened 0 "&Apply" "Choose a Modem" panel-modem-choice.png
# With mail optimisation the mail page comes after diagnostics.
"$hostctl" reg set HKLM "$client_key" EMailOptimizationEnabled dword 1
shoot 4 panel-mail.png
