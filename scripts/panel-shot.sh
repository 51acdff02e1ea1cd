#!/usr/bin/env bash
# Takes the README's pictures of the control panel: panel-shot.sh [BUILD]. A desktop device of
# its own with the panel installed (on an Xvfb of its own when there is no DISPLAY); the sheet
# opened through the Control Panel (`control`), its dial-up and server pages without and with
# the engineering options, the status, proxy, security and mail pages and the login-server key's
# dialog; written to docs/.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$source_dir/build}" && pwd)
out="$source_dir/docs"
source "$source_dir/scripts/dialer-shot-common.sh"

client_key='SOFTWARE\Halvoran\Client\hvclient'
title="Halvoran Client Settings"

# Waits until the sheet's picture differs from $1 and holds still between two looks.
settled() {
    local end=$((SECONDS + 30)) last="$HOST_DEVICE/last.png" now="$HOST_DEVICE/now.png"
    rm -f "$last"
    while [ "$SECONDS" -lt "$end" ]; do
        "$hostctl" shot "$title" "$now" >/dev/null 2>&1 || continue
        if ! cmp -s "$now" "$1" && [ -f "$last" ] && cmp -s "$now" "$last"; then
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
# With mail optimisation the mail page comes after diagnostics.
"$hostctl" reg set HKLM "$client_key" EMailOptimizationEnabled dword 1
shoot 4 panel-mail.png
