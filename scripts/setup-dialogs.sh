# Sourced: the handheld installer's dialogs pressed with the display's own mouse (xdotool), for
# scripts that install the client's cabinet as a person would. $hostctl is the hostctl to use;
# the dialogs are those of the device $HOST_DEVICE names.

# Whether the device's dialog shows control ID with TEXT.
shows() {
    "$hostctl" ctl '#32770' "$1" 2>/dev/null | grep -qxF "text: $2"
}
# Clicks control ID of the device's dialog titled TITLE in its middle. The control's rectangle is
# its dialog's; the dialog is the tallest window of that name (the navigation bar shows the
# title too).
click() {
    local left top right bottom id x=0 y=0 height=0 X Y WIDTH HEIGHT WINDOW SCREEN
    read -r left top right bottom < <("$hostctl" ctl '#32770' "$2" | sed -n 's/^rect: //p')
    for id in $(xdotool search --onlyvisible --name "^$1\$"); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$HEIGHT" -gt "$height" ]; then
            x=$X y=$Y height=$HEIGHT
        fi
    done
    xdotool mousemove $((x + (left + right) / 2)) $((y + (top + bottom) / 2)) click 1
}
